#pragma once
/// The frame of a subcommand that works through the module without a window (`pesagem import`,
/// `pesagem report`): the session opened as for the window (DatabaseSession), the company
/// checked, the handover rows written, the module loaded and synchronised, then the command's
/// own export, then LibExit and the session's end.
///
///     return runModuleCommand("pesagem import", options, [&](ModuleLibrary &module) {
///         const auto importar = module.symbol<ImportarArquivoFunction>("CarcacaPesagemImportarArquivo");
///         return importar(...);                     // the exit code
///     });
///
/// A failure ends with one sentence on stderr, "<command>: <sentence>", and its exit code.

#include "launcher/ModuleLibrary.h"
#include "launcher/Options.h"

#include <QString>

#include <functional>

namespace pesagem::launcher {

/// One failure sentence of `command` on stderr; returns `code`.
int failCommand(const char *command, const QString &message, int code);

/// Runs `body` inside the frame above; its result is the exit code when nothing fails first.
int runModuleCommand(const char *command, const Options &session,
                     const std::function<int(ModuleLibrary &)> &body);

/// Keeps Qt's own notes (the offscreen platform's, the driver's) off stderr, which carries the
/// command's messages one per line; PESAGEM_QT_MESSAGES shows them. Critical and fatal always pass.
void quietQtMessages();

} // namespace pesagem::launcher
