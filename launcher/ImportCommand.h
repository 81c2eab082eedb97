#pragma once
/// `pesagem import FILE --lot ID [--company N] [--db CONNINFO] [--data-dir DIR]`: the scale-file
/// import without a window. The launcher opens the session as for the window, hands it to the
/// module and lets the module's import run (CarcacaPesagemImportarArquivo).

#include "launcher/Options.h"

#include <QString>
#include <QStringList>

namespace pesagem::launcher {

struct ImportOptions {
    Options session = sessionOfLot(); ///< database and data folder; company 0: the lot's own
    QString file;                     ///< the scale file
    double lot = 0;                   ///< ID_LOTE_ABATE
    bool help = false;
};

/// Text of `pesagem import --help`, with the exit codes.
QString importUsage();

/// Parses the arguments after "import"; throws UsageError with one sentence.
ImportOptions parseImportOptions(const QStringList &args);

/// Runs `pesagem import`; `argv` is the program's whole argument vector (argv[1] is "import").
/// Returns the exit code.
int runImport(int argc, char **argv);

} // namespace pesagem::launcher
