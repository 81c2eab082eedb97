// pesagem-bench-balanca: how quick the scale link feels in the weighing window. A throw-away
// private PostgreSQL with the demonstration data; company 1's station reads a pseudo-terminal
// (the serial port's path) that this program writes as the indicator. Two measures, each beside
// its floor, on the demonstration data and on a copy of it after a year of slaughter, in turns:
//   leituraNaTela  from the write of a frame's last byte to the weight painted on the window's
//                  live reading; floor: cutting and reading that frame alone (no I/O);
//   capturaGrava   from the F5 key on a row's Peso2, with a settled reading, to the row saved and
//                  the grid on the next row (capture, class lookup, the weighing record and the
//                  update in one transaction, totals); floor: the save alone, Enter on a weight
//                  typed into Peso2 at the same station (class lookup, update, totals; a weight
//                  typed at a scale station is recorded too). pesagem-bench's gravaPeso sets that
//                  save, at a station without a scale, beside its bare statements.
//   verificaLote_1000  the check of `pesagem verify` on a lot of 1,000 captured weights (500
//                  animals), against its budget of one second.
#include "bench/Bench.h"
#include "bench/BenchJanela.h"
#include "framework/C_NumEdit.h"
#include "framework/C_PesquisaGlobal5.h"
#include "framework/PesquisaCompartilhada.h"
#include "platform/db/Database.h"
#include "platform/db/DatabaseName.h"
#include "platform/db/Format.h"
#include "platform/db/Query.h"
#include "platform/pgserver/PrivateServer.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Guard.h"
#include "tools/ServidorDescartavel.h"
#include "weighing/lot/ConsultasPesagem.h"
#include "weighing/record/VerificacaoRegistro.h"
#include "weighing/scale/LeituraBalanca.h"
#include "weighing/window/U_CarcacaPesagem.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <vector>

using pesagem::pgserver::PrivateServer;
namespace balanca = pesagem::balanca;
namespace consultas = pesagem::weighing::consultas;

namespace {

constexpr int kAnimais = 120;
constexpr int kColunaPeso2 = 4;

/// The indicator's side of a pseudo-terminal; the station opens the other side as its port.
class Indicador {
public:
    Indicador()
    {
        char nome[128] = {};
        if (openpty(&m_mestre, &m_escravo, nome, nullptr, nullptr) != 0)
            throw std::runtime_error("openpty falhou");
        termios t{};
        tcgetattr(m_escravo, &t);
        cfmakeraw(&t);
        tcsetattr(m_escravo, TCSANOW, &t);
        m_caminho = QString::fromLocal8Bit(nome);
    }
    ~Indicador()
    {
        ::close(m_mestre);
        ::close(m_escravo);
    }
    QString caminho() const { return m_caminho; }
    void envia(double peso, bool estavel, int vezes = 1)
    {
        balanca::Leitura l;
        l.peso = peso;
        l.unidade = QStringLiteral("kg");
        l.estavel = estavel;
        const QByteArray quadros = balanca::escreverQuadro(balanca::Formato::Csv, l, 2).repeated(vezes);
        if (::write(m_mestre, quadros.constData(), size_t(quadros.size())) != quadros.size())
            throw std::runtime_error("o pseudoterminal recusou o quadro");
    }

private:
    int m_mestre = -1;
    int m_escravo = -1;
    QString m_caminho;
};

/// Notes when `alvo` paints while showing the text waited for.
class Pintura : public QObject {
public:
    explicit Pintura(QLabel *alvo) : m_alvo(alvo) { alvo->installEventFilter(this); }
    QString esperado;
    bool pintou = false;

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (o == m_alvo && e->type() == QEvent::Paint && m_alvo->text() == esperado)
            pintou = true;
        return false;
    }

private:
    QLabel *m_alvo;
};

/// Runs the event loop until `pronto`; throws after 10 s with `oQue`.
void esperaAte(const std::function<bool()> &pronto, const char *oQue)
{
    const QDeadlineTimer prazo(10'000);
    while (!pronto()) {
        if (prazo.hasExpired())
            throw std::runtime_error(oQue);
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
}

double mediana(std::vector<double> tempos)
{
    std::sort(tempos.begin(), tempos.end());
    return tempos[tempos.size() / 2];
}

void medeLeitura(Indicador &indicador, QLabel *peso, const pesagem::bench::Passagem &passagem)
{
    using pesagem::bench::imprime;
    Pintura pintura(peso);
    std::vector<double> tempos;
    for (int i = 0; i <= 36; ++i) {
        const double kg = 100 + (i % 2) * 0.25;
        pintura.esperado =
            pesagem::fmt::formatFloat(QStringLiteral("##,###,##0.00"), kg) + QStringLiteral(" kg");
        pintura.pintou = false;
        QElapsedTimer relogio;
        relogio.start();
        indicador.envia(kg, false);
        esperaAte([&] { return pintura.pintou; }, "a leitura não apareceu na janela em 10 s");
        if (i > 0) // the first one warms up
            tempos.push_back(double(relogio.nsecsElapsed()) / 1e6);
    }
    balanca::Leitura l;
    l.peso = 100.25;
    l.unidade = QStringLiteral("kg");
    const QByteArray quadro = balanca::escreverQuadro(balanca::Formato::Csv, l, 2);
    balanca::Decodificador decodificador(balanca::Formato::Csv);
    const double piso = pesagem::bench::medianaMs(2000, [&] {
        if (decodificador.alimentar(quadro).size() != 1)
            throw std::runtime_error("o quadro não foi lido");
    });
    imprime("leituraNaTela", passagem, mediana(tempos), piso);
}

void medeCaptura(Indicador &indicador, pesagem::weighing::TF_CarcacaPesagem &janela, QLabel *peso,
                 QLabel *marca, const pesagem::bench::Passagem &passagem)
{
    using pesagem::bench::imprime;
    auto *grade = janela.findChild<pesagem::ui::DataGrid *>(QStringLiteral("DBGrid1"));
    if (!grade)
        throw std::runtime_error("a janela não tem a grade");
    // The half carcasses are weighed for the first time, as at the scale: no saved weight to
    // replace (which would ask first).
    QSqlQuery zera(passagem.db);
    if (!zera.exec(QStringLiteral("update novra_pec.carcaca_pesagem set peso2 = 0 where id_lote_abate = %1")
                       .arg(pesagem::bench::kLoteDaJanela)))
        throw std::runtime_error(zera.lastError().text().toStdString());
    janela.Atualizar();
    pesagem::db::Query &linhas = janela.linhas();
    linhas.moveTo(0);
    grade->setFocus();
    // The capture and its floor take turns, row by row, so that both see the same load of the
    // machine. Floor: the save alone, as Enter saves a weight typed into Peso2 (the field set,
    // the key moves on to the next row, which saves this one): the same path without the capture.
    std::vector<double> tempos, pisos;
    for (int i = 0; i + 1 < kAnimais; ++i) {
        // A new half carcass settles before either (not timed): motion, then three equal stable
        // readings.
        const double kg = 118 + (i / 2 % 2) * 0.5;
        indicador.envia(0, true, 3); // the hook emptied since the last capture
        indicador.envia(60, false);
        indicador.envia(kg, true, 3);
        const QString texto =
            pesagem::fmt::formatFloat(QStringLiteral("##,###,##0.00"), kg) + QStringLiteral(" kg");
        esperaAte([&] { return peso->text() == texto && marca->text() == QStringLiteral("ESTÁVEL"); },
                  "a balança não estabilizou em 10 s");
        grade->setSelectedIndex(kColunaPeso2);
        const int linha = linhas.currentRow();
        const bool captura = i % 2 == 0;
        if (!captura) {
            linhas.edit();
            linhas.fieldByName(consultas::campo::Peso2).setAsFloat(119 + (i / 2 % 2) * 0.5);
        }
        QWidget *foco = QApplication::focusWidget();
        if (!foco)
            throw std::runtime_error("nada tem o foco");
        QKeyEvent tecla(QEvent::KeyPress, captura ? Qt::Key_F5 : Qt::Key_Return, Qt::NoModifier);
        QElapsedTimer relogio;
        relogio.start();
        QApplication::sendEvent(foco, &tecla);
        const double ms = double(relogio.nsecsElapsed()) / 1e6;
        if (linhas.currentRow() != linha + 1 || linhas.state() != pesagem::db::Query::State::Browse)
            throw std::runtime_error(captura ? "a captura não gravou a linha" : "Enter não gravou a linha");
        if (i > 1) // the first of each warms up
            (captura ? tempos : pisos).push_back(ms);
    }
    const double piso = mediana(pisos);
    imprime("capturaGrava", passagem, mediana(tempos), piso);
}

/// Lot 4 gets 500 animals whose two weights were captured (1,000 records in its chain), once per
/// database; then the check of the lot is timed against its one-second budget.
void medeVerificacao(const pesagem::bench::Passagem &passagem)
{
    using pesagem::bench::imprime;
    constexpr int kLote = 4;
    QSqlQuery q(passagem.db);
    if (!q.exec(QStringLiteral("select count(*) from novra_pec.captura_peso where id_lote_abate = %1")
                    .arg(kLote)) ||
        !q.next())
        throw std::runtime_error(q.lastError().text().toStdString());
    if (q.value(0).toInt() < 1000) {
        const QString carga = QStringLiteral(R"(
do $carga$
declare
    r record;
begin
    insert into novra_pec.carcaca_pesagem (id_lote_abate, carcaca1, carcaca2, peso1, peso2, id_especie_gado,
                                           id_classificacao_pesagem, id_qualidade_carcaca, id_tipificacao_gado, origem)
    select %1, 2000 + 2 * n - 1, 2000 + 2 * n, 0, 0, 1,
           (select id_classificacao_pesagem from novra_pec.classificacao_pesagem
             where id_especie_gado = 1 and codigo_empresa = 1 and 238 between peso_inicial and peso_final limit 1),
           1, 1, 'M'
      from generate_series(1, 500) n;
    for r in select id_carcaca_pesagem id from novra_pec.carcaca_pesagem
              where id_lote_abate = %1 and carcaca1 > 2000 order by 1 loop
        perform novra_pec.pkg_captura_peso_registra(r.id, 1, 'C', 120.50, 'kg', 2, 0.01, 0, null,
                convert_to('ST,GS,+0120.50kg', 'UTF8'), 'BENCH', 'tcp:127.0.0.1:4001', 1, null);
        perform novra_pec.pkg_captura_peso_registra(r.id, 2, 'C', 118.25, 'kg', 2, 0.01, 0, null,
                convert_to('ST,GS,+0118.25kg', 'UTF8'), 'BENCH', 'tcp:127.0.0.1:4001', 2, null);
        update novra_pec.carcaca_pesagem set peso1 = 120.5, peso2 = 118.25 where id_carcaca_pesagem = r.id;
    end loop;
end
$carga$)")
                                  .arg(kLote);
        if (!q.exec(carga))
            throw std::runtime_error(q.lastError().text().toStdString());
    }
    std::vector<double> tempos;
    for (int i = 0; i < 4; ++i) {
        QElapsedTimer relogio;
        relogio.start();
        const pesagem::weighing::registro::Verificacao v = pesagem::weighing::registro::verifica(kLote);
        const double ms = double(relogio.nsecsElapsed()) / 1e6;
        if (v.registros.size() < 1000 || !v.falhas.isEmpty())
            throw std::runtime_error("a verificação do lote 4 não deu 1.000 registros íntegros");
        if (i > 0) // the first warms up
            tempos.push_back(ms);
    }
    imprime("verificaLote_1000", passagem, mediana(tempos), 1000.0);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    try {
        Indicador indicador;
        QLabel *peso = nullptr;
        QLabel *marca = nullptr;
        return pesagem::bench::executaNaJanela(
            "pesagem-bench-balanca", argc, argv, kAnimais,
            [&indicador](const QSqlDatabase &db) {
                // Company 1's station reads the pseudo-terminal this program writes.
                QSqlQuery liga(db);
                if (!liga.prepare(QStringLiteral("update novra_pcp.parametro_balanca set balanca_ligacao = ? "
                                                 "where codigo_empresa = 1")))
                    throw std::runtime_error(liga.lastError().text().toStdString());
                liga.addBindValue(indicador.caminho());
                if (!liga.exec())
                    throw std::runtime_error(liga.lastError().text().toStdString());
            },
            [&](pesagem::weighing::TF_CarcacaPesagem &janela) {
                peso = janela.findChild<QLabel *>(QStringLiteral("lblPesoBalanca"));
                marca = janela.findChild<QLabel *>(QStringLiteral("lblEstabilidade"));
                if (!peso || !marca)
                    throw std::runtime_error("a janela não tem a leitura da balança");
                esperaAte([&] { return peso->isVisible(); }, "a janela não mostra a leitura da balança");
            },
            [&](pesagem::tools::ServidorDescartavel &, const pesagem::bench::Passagem &passagem,
                pesagem::weighing::TF_CarcacaPesagem &janela) {
                medeLeitura(indicador, peso, passagem);
                medeCaptura(indicador, janela, peso, marca, passagem);
                medeVerificacao(passagem);
            });
    } catch (const std::exception &e) {
        std::fprintf(stderr, "pesagem-bench-balanca: %s\n", e.what());
        return 1;
    }
}
