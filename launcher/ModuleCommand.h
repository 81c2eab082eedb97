#pragma once
/// The frame of a subcommand that works through the module without a window (`pesagem import`,
/// `pesagem report`) on one lot: the session opened as for the window (DatabaseSession), the
/// companies checked, the handover rows written, the module loaded and synchronised, then the
/// command's own export, then LibExit and the session's end.
///
///     return runModuleCommand("pesagem import", options, lote, [&](ModuleLibrary &module) {
///         const auto importar = module.symbol<ImportarArquivoFunction>("CarcacaPesagemImportarArquivo");
///         return importar(...);                     // the exit code
///     }, [](bool done) { return done ? "..." : "nada foi gravado."; });
///
/// A lot belongs to a company: the user must be allowed to work for it (exit 8, naming the
/// company), and without --company the session works for it. A failure ends with one sentence
/// on stderr, "<command>: <sentence>", and its exit code; a failure the command's export has
/// said in its own sentence is not followed by another (a session that cannot end after it, on
/// a lost connection, says nothing more). An export that returns kConnectionFailed leaves the
/// sentence of the lost connection to the frame.
///
/// SIGTERM, SIGINT and SIGHUP, noted from the program's first instruction on, end the command
/// between its steps (the module's import at its next line or batch) with one sentence, whose
/// end `afterSignal` gives, and 128 + the signal's number unless it names a code of its own:
/// told whether the command's work was done (its export returned 0) and, when it was not,
/// undoing what it left.

#include "launcher/ModuleLibrary.h"
#include "launcher/Options.h"

#include <QString>

#include <functional>

namespace pesagem::launcher {

/// How a command ended by a signal ends: the end of its sentence, and its exit code when not
/// 128 + the signal's number (0).
struct AfterSignal {
    AfterSignal(QString sentence, int code = 0) : sentence(std::move(sentence)), code(code) {}
    QString sentence;
    int code = 0;
};

/// Runs `body` inside the frame above; its result is the exit code when nothing fails first.
/// `session.company` 0: the lot's own company (1 when the lot does not exist; the module then
/// says so).
int runModuleCommand(const char *command, const Options &session, double lot,
                     const std::function<int(ModuleLibrary &)> &body,
                     const std::function<AfterSignal(bool done)> &afterSignal);

} // namespace pesagem::launcher
