// pesagem-bench: how quick the weighing window feels on a big lot. A throw-away private
// PostgreSQL with the demonstration data gets a lot of 2,000 animals (lot 2); the window then
// reloads that lot (what every refresh does), saves one corrected weight (what the operator
// does all day) and moves to another row (which rereads the totals). Each measure is printed
// beside its floor: the same statements run bare through the same driver, forward only.
#include "bench/Bench.h"
#include "framework/C_NumEdit.h"
#include "framework/C_PesquisaGlobal5.h"
#include "framework/PesquisaCompartilhada.h"
#include "platform/db/Database.h"
#include "platform/db/DatabaseName.h"
#include "platform/db/Query.h"
#include "platform/pgserver/PrivateServer.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Guard.h"
#include "tools/ServidorDescartavel.h"
#include "weighing/ConsultasPesagem.h"
#include "weighing/U_CarcacaPesagem.h"

#include <QApplication>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

using pesagem::pgserver::PrivateServer;
namespace consultas = pesagem::weighing::consultas;

namespace {

constexpr int kAnimais = 2000;
constexpr double kLote = 2;

using Valores = std::vector<std::pair<QString, QVariant>>;

/// Runs `sql` bare through the driver with `valores` bound and reads every value of every row,
/// forward only: the least that any dataset over the same statement has to do.
void buscaCrua(const QSqlDatabase &db, const QString &sql, const Valores &valores)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        throw std::runtime_error(q.lastError().text().toStdString());
    for (const auto &[nome, valor] : valores)
        q.bindValue(QLatin1Char(':') + nome, valor);
    if (!q.exec())
        throw std::runtime_error(q.lastError().text().toStdString());
    static volatile qsizetype sumidouro = 0;
    const int colunas = q.record().count();
    while (q.next())
        for (int i = 0; i < colunas; ++i)
            sumidouro = sumidouro + q.value(i).toString().size();
}

void mede(const QSqlDatabase &db, pesagem::weighing::TF_CarcacaPesagem &janela)
{
    using pesagem::bench::imprime;
    using pesagem::bench::medianaMs;
    pesagem::db::Query &linhas = janela.linhas();

    // Reloading the lot: rows, totals, lot and layout. Floor: the rows' statement alone.
    const double recarga = medianaMs(15, [&] { janela.Atualizar(); });
    if (linhas.recordCount() != kAnimais)
        throw std::runtime_error("o lote não tem as linhas esperadas");
    const QString sqlLinhas = linhas.text();
    const double recargaPiso = medianaMs(15, [&] {
        buscaCrua(db, sqlLinhas, {{consultas::param::IdLoteAbate, kLote}});
    });
    imprime("recarregaLote", recarga, recargaPiso);

    // Saving one corrected weight: the class lookup and the update. Floor: those two statements.
    linhas.moveTo(kAnimais / 2);
    double peso = 100;
    const double grava = medianaMs(40, [&] {
        linhas.edit();
        linhas.fieldByName(consultas::campo::Peso1).setAsFloat(peso);
        pesagem::ui::guard([&] { linhas.post(); });
        peso = peso == 100 ? 101 : 100;
    });
    if (linhas.state() != pesagem::db::Query::State::Browse)
        throw std::runtime_error("a gravação do peso foi recusada");
    Valores atualizacao;
    for (const char *campo :
         {"CARCACA1", "PESO1", "CARCACA2", "PESO2", "ID_CLASSIFICACAO_PESAGEM", "ID_QUALIDADE_CARCACA",
          "ID_TIPIFICACAO_GADO", "ID_LOTE_ABATE", "ID_ESPECIE_GADO", "PERCENTUAL_DESCONTO_PESO"})
        atualizacao.emplace_back(QString::fromLatin1(campo),
                                 linhas.fieldByName(QString::fromLatin1(campo)).value());
    atualizacao.emplace_back(QStringLiteral("OLD_ID_CARCACA_PESAGEM"),
                             linhas.fieldByName(consultas::campo::IdCarcacaPesagem).value());
    const QString sqlClasse = consultas::classificacaoPesagem().join(u'\n');
    const QString sqlAtualiza = consultas::updMainTableModify().join(u'\n');
    const Valores classe{{consultas::param::IdEspecieGado, 1.0},
                         {consultas::param::Peso, linhas.fieldByName(consultas::campo::Total).asFloat()},
                         {consultas::param::CodigoEmpresa, 1.0}};
    const double gravaPiso = medianaMs(40, [&] {
        buscaCrua(db, sqlClasse, classe);
        buscaCrua(db, sqlAtualiza, atualizacao);
    });
    imprime("gravaPeso", grava, gravaPiso);

    // Moving to another row rereads the totals. Floor: the totals' statement.
    int linha = 0;
    const double move = medianaMs(100, [&] {
        linhas.moveTo(linha);
        linha = (linha + 1) % kAnimais;
    });
    const QString sqlTotal = consultas::total().join(u'\n');
    const double movePiso = medianaMs(100, [&] {
        buscaCrua(db, sqlTotal, {{consultas::param::IdLoteAbate, kLote}});
    });
    imprime("moveLinha", move, movePiso);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Nothing may wait for an answer: a message or an error ends the run as a failure.
    bool falhou = false;
    pesagem::ui::setErrorHandler([&](const QString &m) {
        std::fprintf(stderr, "pesagem-bench: %s\n", qPrintable(m));
        falhou = true;
    });
    pesagem::ui::DialogSeam::install([&](const pesagem::ui::DialogRecord &r) {
        std::fprintf(stderr, "pesagem-bench: %s\n", qPrintable(r.text));
        falhou = true;
        return pesagem::ui::Button::Ok;
    });

    pesagem::tools::ServidorDescartavel servidor(QStringLiteral("pesagem-bench"));
    PrivateServer &server = servidor.server();
    int rc = 0;
    try {
        servidor.prepara();
        // Lot 2 gets kAnimais rows of species 1, class of 200 to 300 kg, quality 1, destination 1.
        server.runSql(QStringLiteral("pesagem"), QStringLiteral(R"(
insert into novra_pec.carcaca_pesagem (id_lote_abate, carcaca1, carcaca2, peso1, peso2, id_especie_gado,
                                       id_classificacao_pesagem, id_qualidade_carcaca, id_tipificacao_gado, origem)
select 2, 2 * n - 1, 2 * n, 120, 118, 1,
       (select id_classificacao_pesagem from novra_pec.classificacao_pesagem
         where id_especie_gado = 1 and codigo_empresa = 1 and 238 between peso_inicial and peso_final limit 1),
       1, 1, 'M'
  from generate_series(1, %1) n)")
                                                     .arg(kAnimais));
        {
            QSqlDatabase db = servidor.conecta(QStringLiteral("bench"));
            {
                pesagem::db::Database database(pesagem::db::kDataBase);
                database.attach(QStringLiteral("bench"));
                pesagem::framework::TF_PesquisaGlobal5 pesquisa;
                pesagem::framework::DefinePesquisaCompartilhada(&pesquisa);
                {
                    pesagem::weighing::TF_CarcacaPesagem janela;
                    janela.show();
                    auto *lote = janela.findChild<pesagem::framework::TNumEdit *>(QStringLiteral("NumEdit1"));
                    if (!lote)
                        throw std::runtime_error("a janela não tem o campo do lote");
                    lote->setValue(kLote);
                    mede(db, janela);
                }
                pesagem::framework::DefinePesquisaCompartilhada(nullptr);
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("bench"));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "pesagem-bench: %s\n", e.what());
        rc = 1;
    }
    try {
        server.stop();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "pesagem-bench: %s\n", e.what());
    }
    pesagem::ui::DialogSeam::uninstall();
    pesagem::ui::setErrorHandler(nullptr);
    return falhou ? 1 : rc;
}
