#pragma once
// What every pesagem-bench* program shares: timing a step, printing one line per measure,
//
//     BENCH <name> fase=<vazio|ano> measure_ms=<x> floor_ms=<y> ratio=<x/y>
//
// where the floor is the bare server work the step cannot avoid, as a plain Qt program does it
// (the same statements through Qt's SQL driver, without the module's layers; the module's own
// layer runs on libpq's calls and may beat it: docs/benchmarks.md); and the two
// passes every program makes, on its throw-away database as the demonstration leaves it
// ("vazio") and again after a year of slaughter has been loaded into it ("ano",
// bench/historico_abate.sql). ./bench.sh runs every such program of the release build and
// lays the lines out as a table, both passes side by side.
#include "platform/db/Database.h"
#include "platform/db/DatabaseName.h"
#include "tools/ServidorDescartavel.h"

#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include <unistd.h>

namespace pesagem::bench {

/// The pass a measure belongs to.
enum class Fase { Vazio, Ano };

inline const char *nomeFase(Fase fase)
{
    return fase == Fase::Vazio ? "vazio" : "ano";
}

/// The median time of `vezes` runs of `passo`, in milliseconds, after one run to warm up.
inline double medianaMs(int vezes, const std::function<void()> &passo)
{
    passo();
    std::vector<double> tempos;
    tempos.reserve(vezes);
    for (int i = 0; i < vezes; ++i) {
        QElapsedTimer relogio;
        relogio.start();
        passo();
        tempos.push_back(double(relogio.nsecsElapsed()) / 1e6);
    }
    std::sort(tempos.begin(), tempos.end());
    return tempos[tempos.size() / 2];
}

/// The medians of `vezes` runs of `medida` and of `piso`, in milliseconds, run alternately
/// after one run of each to warm up, so that both see the same load of the machine.
inline std::pair<double, double> medianasMs(int vezes, const std::function<void()> &medida,
                                            const std::function<void()> &piso)
{
    medida();
    piso();
    std::vector<double> medidas, pisos;
    for (int i = 0; i < vezes; ++i)
        for (auto [passo, tempos] : {std::pair{&medida, &medidas}, std::pair{&piso, &pisos}}) {
            QElapsedTimer relogio;
            relogio.start();
            (*passo)();
            tempos->push_back(double(relogio.nsecsElapsed()) / 1e6);
        }
    std::sort(medidas.begin(), medidas.end());
    std::sort(pisos.begin(), pisos.end());
    return {medidas[medidas.size() / 2], pisos[pisos.size() / 2]};
}

/// Prints the line of one measure beside its floor.
inline void imprime(const char *nome, Fase fase, double medidaMs, double pisoMs)
{
    std::printf("BENCH %s fase=%s measure_ms=%.3f floor_ms=%.3f ratio=%.2f\n", nome, nomeFase(fase), medidaMs,
                pisoMs, pisoMs > 0 ? medidaMs / pisoMs : 0.0);
    std::fflush(stdout);
}

/// Prints the line of a memory measure beside its limit.
inline void imprimeMemoria(const char *nome, Fase fase, double medidaMib, double limiteMib)
{
    std::printf("BENCH %s fase=%s measure_mib=%.1f limit_mib=%.0f ratio=%.2f\n", nome, nomeFase(fase),
                medidaMib, limiteMib, medidaMib / limiteMib);
    std::fflush(stdout);
}

/// The passes asked for on the command line: both, unless --so-vazio (the empty database
/// alone, for a quick look) or --so-ano.
inline std::vector<Fase> fases(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--so-vazio") == 0)
            return {Fase::Vazio};
        if (std::strcmp(argv[i], "--so-ano") == 0)
            return {Fase::Ano};
    }
    return {Fase::Vazio, Fase::Ano};
}

/// Loads the year of slaughter (bench/historico_abate.sql, at its full size) into the
/// throw-away database "pesagem" and says on stderr how long it took.
inline void carregaAno(tools::ServidorDescartavel &servidor, const char *programa)
{
    QElapsedTimer relogio;
    relogio.start();
    servidor.server().runSqlFile(QStringLiteral("pesagem"),
                                 QStringLiteral(PESAGEM_BENCH_DIR "/historico_abate.sql"));
    // The year's pages written out, as a server that has held them for a year has them: a
    // measure then does not share the machine with the flush of a bulk load.
    servidor.server().runSql(QStringLiteral("pesagem"), QStringLiteral("checkpoint"));
    std::fprintf(stderr, "%s: um ano de abate carregado em %.0f s\n", programa,
                 double(relogio.elapsed()) / 1000);
}

/// Each pass asked for on the command line, in order: `mede` on the database as the
/// demonstration leaves it, then again after the year has been loaded into it (carregaAno).
/// Before each pass the system's written files go to disk (sync): the throw-away server runs
/// without fsync and the kernel keeps written pages for minutes, so that the year's load (and an
/// earlier program's server) would otherwise be written back in the middle of a later pass, on
/// the same two cores.
inline void paraCadaFase(tools::ServidorDescartavel &servidor, const char *programa, int argc, char **argv,
                         const std::function<void(Fase)> &mede)
{
    for (const Fase fase : fases(argc, argv)) {
        if (fase == Fase::Ano)
            carregaAno(servidor, programa);
        ::sync();
        mede(fase);
    }
}

/// A bench program's run: a throw-away private database "pesagem" with the demonstration data,
/// `prepara` on it (the program's own rows; may be empty), then `corpo` with the connection
/// "bench" (ServidorDescartavel::conecta: the operator, company 1) and "Data_Base" attached to
/// it. A failure is printed as "<programa>: <text>" and fails the run (1); the server stops
/// however the run ends. Returns the program's exit code.
inline int executa(const char *programa, const std::function<void(tools::ServidorDescartavel &)> &prepara,
                   const std::function<void(tools::ServidorDescartavel &, QSqlDatabase &)> &corpo)
{
    tools::ServidorDescartavel servidor(QString::fromLatin1(programa));
    int codigo = 0;
    try {
        servidor.prepara();
        if (prepara)
            prepara(servidor);
        {
            QSqlDatabase db = servidor.conecta(QStringLiteral("bench"));
            {
                db::Database database(db::kDataBase);
                database.attach(QStringLiteral("bench"));
                corpo(servidor, db);
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("bench"));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s: %s\n", programa, e.what());
        codigo = 1;
    }
    try {
        servidor.server().stop();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s: %s\n", programa, e.what());
    }
    return codigo;
}

} // namespace pesagem::bench
