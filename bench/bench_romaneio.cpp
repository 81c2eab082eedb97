// pesagem-bench-romaneio: how long the lot's weighing report of 2,000 animals takes, from
// reading the lot to the PDF written. A throw-away private PostgreSQL with the demonstration
// data gets 2,000 animals in lot 2.
//
//   BENCH report_2000 fase=<vazio|ano> rodada=<n>
//         measure_ms=<read + paint + write the PDF> floor_ms=<read only> ...
//
// The floor is reading the same report (lot, head counts, every row with its descriptions,
// the window's totals) through the same data-access layer and driver, without painting: what
// no report of the lot can do without. The target is 3 s for the measure. Measured on the
// demonstration data and on a copy of it after a year of slaughter, in turns (bench/Bench.h).
#include "bench/Bench.h"
#include "platform/db/Database.h"
#include "platform/pgserver/PrivateServer.h"
#include "tools/ServidorDescartavel.h"
#include "weighing/report/RomaneioAbate.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using pesagem::pgserver::PrivateServer;

namespace {

constexpr int kAnimais = 2000;
constexpr int kRepeticoes = 5;

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const char *programa = "pesagem-bench-romaneio";
    return pesagem::bench::executa(
        programa, argc, argv,
        [](pesagem::tools::ServidorDescartavel &servidor) {
            // Lot 2 gets kAnimais rows, BOI and VACA alternately, totals spread over some 90 kg.
            servidor.server().runSql(
                QStringLiteral("pesagem"),
                QStringLiteral(
                    "insert into novra_pec.carcaca_pesagem (id_lote_abate, carcaca1, carcaca2, peso1, peso2, "
                    "id_especie_gado, id_classificacao_pesagem, id_qualidade_carcaca, id_tipificacao_gado, "
                    "origem) "
                    "select 2, 2 * n - 1, 2 * n, 100 + n % 50, 98.5 + n % 37, 1 + n % 2, 13 + 10 * (n % 2), "
                    "1, 1, 'M' from generate_series(1, %1) n")
                    .arg(kAnimais));
        },
        [](pesagem::tools::ServidorDescartavel &servidor, const pesagem::bench::Passagem &passagem) {
            const QString pdf = servidor.arquivo(QStringLiteral("romaneio.pdf"));
            int paginas = 0;
            const auto [measure, floor] = pesagem::bench::medianasMs(
                kRepeticoes,
                [&] { paginas = pesagem::weighing::gravaRomaneioPdf(pesagem::weighing::leRomaneio(2), pdf); },
                [] { (void)pesagem::weighing::leRomaneio(2); });
            pesagem::bench::imprime("report_2000", passagem, measure, floor);
            if (passagem.rodada == 0)
                std::fprintf(stderr, "pesagem-bench-romaneio: %d animals, %d pages, %lld bytes\n", kAnimais,
                             paginas, QFile(pdf).size());
        });
}
