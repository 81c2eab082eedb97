#pragma once
// What every pesagem-bench* program shares: timing a step and printing one line per measure,
//
//     BENCH <name> measure_ms=<x> floor_ms=<y> ratio=<x/y>
//
// where the floor is the least the step could cost: the bare server work it cannot avoid
// (the same statements through the same driver, without the module's layers). ./bench.sh runs
// every such program of the release build and lays the lines out as a table.
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace pesagem::bench {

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

/// Prints the line of one measure beside its floor.
inline void imprime(const char *nome, double medidaMs, double pisoMs)
{
    std::printf("BENCH %s measure_ms=%.3f floor_ms=%.3f ratio=%.2f\n", nome, medidaMs, pisoMs,
                pisoMs > 0 ? medidaMs / pisoMs : 0.0);
    std::fflush(stdout);
}

} // namespace pesagem::bench
