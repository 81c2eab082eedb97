#pragma once
// What every pesagem-bench* program shares: timing a step, printing one line per measure and pass,
//
//     BENCH <name> fase=<vazio|ano> rodada=<n> measure_ms=<x> floor_ms=<y> ratio=<x/y>
//
// where the floor is the bare server work the step cannot avoid, as a plain Qt program does it
// (the same statements through Qt's SQL driver, without the module's layers; the module's own
// layer runs on libpq's calls and may beat it: docs/benchmarks.md); and the passes every
// program makes: in each round one on its throw-away database as the demonstration leaves it
// ("vazio") and one on a copy of it into which a year of slaughter has been loaded ("ano",
// bench/historico_abate.sql), in turns (executa). ./bench.sh runs every such program of the
// release build and lays the lines out as a table: per measure and database the medians over
// the rounds, both databases side by side.
#include "platform/db/Database.h"
#include "platform/db/DatabaseName.h"
#include "tools/ServidorDescartavel.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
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

/// One pass of a program: the database it measures, the round it belongs to, and the connection
/// to that database, to which "Data_Base" is attached for the pass.
struct Passagem {
    Fase fase;
    int rodada; ///< from 0
    QString banco;
    QSqlDatabase db;
};

/// Prints the line of one measure beside its floor.
inline void imprime(const char *nome, const Passagem &passagem, double medidaMs, double pisoMs)
{
    std::printf("BENCH %s fase=%s rodada=%d measure_ms=%.3f floor_ms=%.3f ratio=%.2f\n", nome,
                nomeFase(passagem.fase), passagem.rodada, medidaMs, pisoMs,
                pisoMs > 0 ? medidaMs / pisoMs : 0.0);
    std::fflush(stdout);
}

/// Prints the line of a memory measure beside its limit.
inline void imprimeMemoria(const char *nome, const Passagem &passagem, double medidaMib, double limiteMib)
{
    std::printf("BENCH %s fase=%s rodada=%d measure_mib=%.1f limit_mib=%.0f ratio=%.2f\n", nome,
                nomeFase(passagem.fase), passagem.rodada, medidaMib, limiteMib, medidaMib / limiteMib);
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

/// The rounds asked for on the command line (--rodadas=N); 5 unless said. Throws
/// std::runtime_error when N is not a whole number of at least 1.
inline int rodadas(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--rodadas=", 10) == 0) {
            bool ok = false;
            const int n = QByteArray(argv[i] + 10).toInt(&ok);
            if (!ok || n < 1)
                throw std::runtime_error(std::string("--rodadas: ") + (argv[i] + 10) +
                                         " is not a number of rounds (1 or more)");
            return n;
        }
    return 5;
}

/// The database each pass measures: "pesagem" as the demonstration (and the program's own
/// rows) leave it, and "pesagem_ano", a copy of it into which a year of slaughter is loaded.
inline QString nomeBanco(Fase fase)
{
    return fase == Fase::Vazio ? QStringLiteral("pesagem") : QStringLiteral("pesagem_ano");
}

/// The program's connection to the database of `fase`.
inline QString nomeConexao(Fase fase)
{
    return QStringLiteral("bench_") + QLatin1String(nomeFase(fase));
}

/// Copies "pesagem" into "pesagem_ano" and loads the year of slaughter (bench/historico_abate.sql,
/// at its full size) into the copy; says on stderr how long it took. No connection may be open on
/// "pesagem" yet (a template is copied alone).
inline void carregaAno(tools::ServidorDescartavel &servidor, const char *programa)
{
    QElapsedTimer relogio;
    relogio.start();
    const QString ano = nomeBanco(Fase::Ano);
    servidor.server().createDatabase(ano, nomeBanco(Fase::Vazio));
    servidor.server().runSqlFile(ano, QStringLiteral(PESAGEM_BENCH_DIR "/historico_abate.sql"));
    // The year's pages written out, as a server that has held them for a year has them: a
    // measure then does not share the machine with the flush of a bulk load.
    servidor.server().runSql(ano, QStringLiteral("checkpoint"));
    std::fprintf(stderr, "%s: um ano de abate carregado em %.0f s\n", programa,
                 double(relogio.elapsed()) / 1000);
}

/// A bench program's run. A throw-away private database "pesagem" gets the demonstration data
/// and `prepara` (the program's own rows; may be empty); when the year is asked for, a copy of it,
/// "pesagem_ano", gets the year (carregaAno). Then `mede` runs once per pass: in each round
/// (rodadas) once on each database asked for (fases), the order turned round every other round
/// (empty, year; year, empty; ...), so that the two databases are measured minutes, not a whole
/// program, apart, while this machine's speed drifts. Each pass gets its connection (opened by
/// ServidorDescartavel::conecta: the operator, company 1) with "Data_Base" attached to it; before
/// it the system's written files go to disk (sync): the throw-away server runs without fsync and
/// the kernel keeps written pages for minutes, which would otherwise be written back in the
/// middle of a pass, on the same two cores. A failure is printed as "<programa>: <text>" and
/// fails the run (1); the server stops however the run ends. Returns the program's exit code.
inline int executa(const char *programa, int argc, char **argv,
                   const std::function<void(tools::ServidorDescartavel &)> &prepara,
                   const std::function<void(tools::ServidorDescartavel &, const Passagem &)> &mede)
{
    tools::ServidorDescartavel servidor(QString::fromLatin1(programa));
    const std::vector<Fase> pedidas = fases(argc, argv);
    int codigo = 0;
    try {
        const int n = rodadas(argc, argv);
        servidor.prepara();
        if (prepara)
            prepara(servidor);
        if (std::find(pedidas.begin(), pedidas.end(), Fase::Ano) != pedidas.end())
            carregaAno(servidor, programa);
        for (const Fase fase : pedidas)
            servidor.conecta(nomeConexao(fase), nomeBanco(fase));
        db::Database database(db::kDataBase);
        for (int rodada = 0; rodada < n; ++rodada) {
            std::vector<Fase> ordem = pedidas;
            if (rodada % 2 == 1)
                std::reverse(ordem.begin(), ordem.end());
            for (const Fase fase : ordem) {
                database.attach(nomeConexao(fase));
                const auto solta = qScopeGuard([&database] { database.detach(); });
                ::sync();
                mede(servidor,
                     Passagem{fase, rodada, nomeBanco(fase), QSqlDatabase::database(nomeConexao(fase))});
            }
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s: %s\n", programa, e.what());
        codigo = 1;
    }
    for (const Fase fase : pedidas) {
        QSqlDatabase::database(nomeConexao(fase), false).close();
        QSqlDatabase::removeDatabase(nomeConexao(fase));
    }
    try {
        servidor.server().stop();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s: %s\n", programa, e.what());
    }
    return codigo;
}

} // namespace pesagem::bench
