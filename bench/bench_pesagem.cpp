// pesagem-bench: how quick the weighing window feels on a big lot. A throw-away private
// PostgreSQL with the demonstration data gets a lot of 2,000 animals (lot 2); the window then
// reloads that lot (what every refresh does), saves one corrected weight (what the operator
// does all day), moves to another row (which rereads the totals) and looks the lot up (F3 in
// the lot edit). Each measure is printed beside its floor: the same statements run bare
// through Qt's SQL driver, forward only (the reload also beside its statement bare on libpq). Last, another
// station corrects a weight of the lot and commits: the time until the window's grid shows it, beside the
// bare NOTIFY round trip between two connections. Everything is measured on the demonstration data and
// on a copy of it after a year of slaughter, in turns, each pass in a window of its own (bench/Bench.h).
#include "bench/Bench.h"
#include "bench/BenchJanela.h"
#include "framework/C_NumEdit.h"
#include "framework/C_PesquisaGlobal5.h"
#include "framework/PesquisaCompartilhada.h"
#include "platform/db/Database.h"
#include "platform/db/DatabaseName.h"
#include "platform/db/PgConnection.h"
#include "platform/db/Query.h"
#include "platform/pgserver/PrivateServer.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Guard.h"
#include "platform/ui/Modal.h"
#include "tools/ServidorDescartavel.h"
#include "weighing/lot/ConsultasPesagem.h"
#include "weighing/window/U_CarcacaPesagem.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QKeyEvent>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTimer>

#include <libpq-fe.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

using pesagem::pgserver::PrivateServer;
namespace consultas = pesagem::weighing::consultas;

namespace {

constexpr int kAnimais = 2000;
constexpr double kLote = pesagem::bench::kLoteDaJanela;

using Valores = std::vector<std::pair<QString, QVariant>>;

/// Runs `sql` bare through the driver with `valores` bound (a statement without values is run as
/// it is, without preparing it, as the module runs one) and reads every value of every row,
/// forward only: the least that any dataset over the same statement has to do.
void buscaCrua(const QSqlDatabase &db, const QString &sql, const Valores &valores)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (valores.empty()) {
        if (!q.exec(sql))
            throw std::runtime_error(q.lastError().text().toStdString());
    } else {
        if (!q.prepare(sql))
            throw std::runtime_error(q.lastError().text().toStdString());
        for (const auto &[nome, valor] : valores)
            q.bindValue(QLatin1Char(':') + nome, valor);
        if (!q.exec())
            throw std::runtime_error(q.lastError().text().toStdString());
    }
    static volatile qsizetype sumidouro = 0;
    const int colunas = q.record().count();
    while (q.next())
        for (int i = 0; i < colunas; ++i)
            sumidouro = sumidouro + q.value(i).isValid();
}

/// Runs the rows' statement `sql` (one parameter, the lot) bare on libpq in one round trip, its
/// value apart from the text, and touches the text of every value of every row: the server's
/// work and the transfer, without the driver and without reading a value into any type.
void buscaLibpq(const QSqlDatabase &db, const QString &sql, double lote)
{
    PGconn *conn = pesagem::db::pgConnection(db);
    if (!conn)
        throw std::runtime_error("a conexão não é do PostgreSQL");
    QString texto = sql;
    texto.replace(QLatin1Char(':') + consultas::param::IdLoteAbate, QStringLiteral("$1"),
                  Qt::CaseInsensitive);
    const QByteArray valor = QByteArray::number(lote);
    const char *valores[] = {valor.constData()};
    PGresult *r = PQexecParams(conn, texto.toUtf8().constData(), 1, nullptr, valores, nullptr, nullptr, 0);
    const auto limpa = qScopeGuard([r] { PQclear(r); });
    if (PQresultStatus(r) != PGRES_TUPLES_OK)
        throw std::runtime_error(PQresultErrorMessage(r));
    static volatile qsizetype sumidouro = 0;
    const int linhas = PQntuples(r);
    const int colunas = PQnfields(r);
    for (int l = 0; l < linhas; ++l)
        for (int c = 0; c < colunas; ++c)
            sumidouro =
                sumidouro + (PQgetisnull(r, l, c) ? 0 : PQgetvalue(r, l, c)[0] + PQgetlength(r, l, c));
}

void mede(const pesagem::bench::Passagem &passagem, pesagem::weighing::TF_CarcacaPesagem &janela)
{
    const QSqlDatabase &db = passagem.db;
    using pesagem::bench::imprime;
    using pesagem::bench::medianasMs;
    pesagem::db::Query &linhas = janela.linhas();

    // Reloading the lot: rows, totals, lot and layout (the pass's window has loaded it). Floor:
    // the rows' statement alone.
    if (linhas.recordCount() != kAnimais)
        throw std::runtime_error("o lote não tem as linhas esperadas");
    const QString sqlLinhas = linhas.text();
    const auto [recarga, recargaPiso] = medianasMs(
        9, [&] { janela.Atualizar(); },
        [&] {
            buscaCrua(db, sqlLinhas, {{consultas::param::IdLoteAbate, kLote}});
        });
    imprime("recarregaLote", passagem, recarga, recargaPiso);

    // The same reload beside the rows' statement bare on libpq, the path the module's own layer
    // takes (the floor above goes through Qt's driver, as a plain Qt program reads): what the
    // layer, the window and the three small statements add to the server's work and the
    // transfer. No target; printed so that the floor above is not taken for the least.
    const auto [recargaLibpq, pisoLibpq] = medianasMs(
        9, [&] { janela.Atualizar(); }, [&] { buscaLibpq(db, sqlLinhas, kLote); });
    imprime("recarregaLote_libpq", passagem, recargaLibpq, pisoLibpq);

    // Saving one corrected weight: the class lookup and the update. Floor: those two statements,
    // the weight changed each time as well.
    linhas.moveTo(kAnimais / 2);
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
    double peso = 100;
    double pesoPiso = 102;
    const auto [grava, gravaPiso] = medianasMs(
        24,
        [&] {
            linhas.edit();
            linhas.fieldByName(consultas::campo::Peso1).setAsFloat(peso);
            pesagem::ui::guard([&] { linhas.post(); });
            peso = peso == 100 ? 101 : 100;
        },
        [&] {
            buscaCrua(db, sqlClasse, classe);
            atualizacao[1].second = pesoPiso;
            buscaCrua(db, sqlAtualiza, atualizacao);
            pesoPiso = pesoPiso == 102 ? 103 : 102;
        });
    if (linhas.state() != pesagem::db::Query::State::Browse)
        throw std::runtime_error("a gravação do peso foi recusada");
    imprime("gravaPeso", passagem, grava, gravaPiso);

    // Moving to another row rereads the totals. Floor: the totals' statement.
    int linha = 0;
    const QString sqlTotal = consultas::total().join(u'\n');
    const auto [move, movePiso] = medianasMs(
        60,
        [&] {
            linhas.moveTo(linha);
            linha = (linha + 1) % kAnimais;
        },
        [&] {
            buscaCrua(db, sqlTotal, {{consultas::param::IdLoteAbate, kLote}});
        });
    imprime("moveLinha", passagem, move, movePiso);

    // The lot lookup: F3 in the lot edit lists the lots of the window's date and company, until
    // the list is on screen (then cancelled). Floor: the lookup's statement fetched bare.
    auto *lote = janela.findChild<pesagem::framework::TNumEdit *>(QStringLiteral("NumEdit1"));
    if (!lote)
        throw std::runtime_error("a janela não tem o campo do lote");
    QString sqlPesquisa;
    int listados = 0;
    pesagem::ui::ScopedModalRunner lista([&](QWidget *dialogo) {
        dialogo->show();
        dialogo->repaint();
        auto *query = dialogo->findChild<pesagem::db::Query *>(QStringLiteral("Query"));
        if (query) {
            sqlPesquisa = query->sql().join(u'\n');
            listados = query->recordCount();
        }
        dialogo->hide();
    });
    const auto f3 = [&] {
        lote->setFocus();
        QKeyEvent aperta(QEvent::KeyPress, Qt::Key_F3, Qt::NoModifier);
        QKeyEvent solta(QEvent::KeyRelease, Qt::Key_F3, Qt::NoModifier);
        QApplication::sendEvent(lote, &aperta);
        QApplication::sendEvent(lote, &solta);
    };
    f3();
    if (sqlPesquisa.isEmpty() || listados == 0)
        throw std::runtime_error("F3 não listou os lotes");
    const auto [pesquisa, pesquisaPiso] = medianasMs(9, f3, [&] { buscaCrua(db, sqlPesquisa, {}); });
    imprime("pesquisaLote", passagem, pesquisa, pesquisaPiso);
}

/// Runs the event loop for `ms` milliseconds.
void ociosa(int ms)
{
    QEventLoop laco;
    QTimer::singleShot(ms, &laco, &QEventLoop::quit);
    laco.exec();
}

/// Runs the event loop until `pronto`; throws after 10 s.
void esperaAte(const std::function<bool()> &pronto)
{
    const QDeadlineTimer prazo(10'000);
    while (!pronto()) {
        if (prazo.hasExpired())
            throw std::runtime_error("a janela não mostrou a alteração da outra estação em 10 s");
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
}

/// The median of `vezes` times of `passo`, each after a quiet spell of the event loop (another
/// station's changes come now and then; a burst is folded into one reload).
double medianaAposPausa(int vezes, const std::function<void()> &passo)
{
    std::vector<double> tempos;
    for (int i = 0; i <= vezes; ++i) {
        ociosa(400);
        QElapsedTimer relogio;
        relogio.start();
        passo();
        if (i > 0) // the first one warms up
            tempos.push_back(double(relogio.nsecsElapsed()) / 1e6);
    }
    std::sort(tempos.begin(), tempos.end());
    return tempos[tempos.size() / 2];
}

/// Another station corrects a weight of the lot and commits; measured until the window's grid
/// shows the new weight. Floor: one connection sends a NOTIFY (committed at once), the other
/// hears it through the same driver's notification signal.
void medeOutraEstacao(pesagem::tools::ServidorDescartavel &servidor, const pesagem::bench::Passagem &passagem,
                      pesagem::weighing::TF_CarcacaPesagem &janela)
{
    using pesagem::bench::imprime;
    auto *grade = janela.findChild<pesagem::ui::DataGrid *>(QStringLiteral("DBGrid1"));
    if (!grade)
        throw std::runtime_error("a janela não tem a grade");
    pesagem::db::Query &linhas = janela.linhas();
    linhas.moveTo(0);
    const int linha = kAnimais / 4;
    const double id =
        linhas.valueAt(linha, linhas.fieldByName(consultas::campo::IdCarcacaPesagem).index()).toDouble();
    constexpr int kColunaPeso1 = 2;
    // The statements go before their connections close.
    const auto medeComConexoes = [&](QSqlDatabase &outra, QSqlDatabase &ouvinte) {
        QSqlQuery atualiza(outra);
        if (!atualiza.prepare(QStringLiteral(
                "update novra_pec.carcaca_pesagem set peso1 = :peso where id_carcaca_pesagem = :id")))
            throw std::runtime_error(atualiza.lastError().text().toStdString());
        double peso = 130;
        const double medida = medianaAposPausa(9, [&] {
            peso = peso == 130 ? 131 : 130;
            atualiza.bindValue(QStringLiteral(":peso"), peso);
            atualiza.bindValue(QStringLiteral(":id"), id);
            if (!atualiza.exec())
                throw std::runtime_error(atualiza.lastError().text().toStdString());
            const QString esperado = QStringLiteral("%1,00").arg(peso, 0, 'f', 0);
            esperaAte(
                [&] { return grade->model()->index(linha, kColunaPeso1).data().toString() == esperado; });
        });

        QSqlDriver *driver = ouvinte.driver();
        if (!driver->subscribeToNotification(QStringLiteral("bench_piso")))
            throw std::runtime_error(driver->lastError().text().toStdString());
        bool ouviu = false;
        const QMetaObject::Connection conexao = QObject::connect(
            driver, &QSqlDriver::notification,
            [&](const QString &, QSqlDriver::NotificationSource, const QVariant &) { ouviu = true; });
        QSqlQuery notifica(outra);
        if (!notifica.prepare(QStringLiteral("select pg_notify('bench_piso', :lote)")))
            throw std::runtime_error(notifica.lastError().text().toStdString());
        const double piso = medianaAposPausa(9, [&] {
            ouviu = false;
            notifica.bindValue(QStringLiteral(":lote"), QStringLiteral("2"));
            if (!notifica.exec())
                throw std::runtime_error(notifica.lastError().text().toStdString());
            esperaAte([&] { return ouviu; });
        });
        QObject::disconnect(conexao);
        driver->unsubscribeFromNotification(QStringLiteral("bench_piso"));
        imprime("outraEstacao", passagem, medida, piso);
        if (medida > 1000)
            std::fprintf(stderr, "pesagem-bench: outraEstacao levou %.0f ms (meta: 1 s)\n", medida);
    };
    // Removed however the measure ends (after the handles below are gone).
    const auto remove = qScopeGuard([] {
        QSqlDatabase::removeDatabase(QStringLiteral("bench_outra"));
        QSqlDatabase::removeDatabase(QStringLiteral("bench_ouvinte"));
    });
    QSqlDatabase outra = servidor.conecta(QStringLiteral("bench_outra"), passagem.banco);
    QSqlDatabase ouvinte = servidor.conecta(QStringLiteral("bench_ouvinte"), passagem.banco);
    medeComConexoes(outra, ouvinte);
    outra.close();
    ouvinte.close();
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return pesagem::bench::executaNaJanela("pesagem-bench", argc, argv, kAnimais, {}, {},
                                           [](pesagem::tools::ServidorDescartavel &servidor,
                                              const pesagem::bench::Passagem &passagem,
                                              pesagem::weighing::TF_CarcacaPesagem &janela) {
                                               mede(passagem, janela);
                                               medeOutraEstacao(servidor, passagem, janela);
                                           });
}
