#pragma once
/// `pesagem report --lot ID -o FILE.pdf`: the lot's weighing report written as PDF without a
/// window (for e-mailing it at the end of the shift). The report is written by the module
/// (its export CarcacaPesagemRomaneio, after DBSync), on the private database or on the
/// server given with --db, as the window would show it.
///
/// Exit codes: those of pesagem (0 done, 2 bad options, 3 private database, 4 connection,
/// 5 module missing, 6 the module refused the session or could not write the report: an
/// unknown lot, a file that cannot be written; 1 anything else). Without a display the
/// report is drawn offscreen.

#include "launcher/Options.h"

#include <QString>
#include <QStringList>

namespace pesagem::launcher {

struct ReportOptions {
    Options session = sessionOfLot(); ///< database and data folder; company 0: the lot's own
    double lot = 0;                   ///< ID_LOTE_ABATE
    QString output;                   ///< the PDF file
    bool help = false;
};

/// Text of `pesagem report --help`.
QString reportUsage();

/// Parses the arguments after "report". Throws UsageError (launcher/Options.h) with one
/// sentence naming the faulty option.
ReportOptions parseReportOptions(const QStringList &args);

/// The whole subcommand: argv as given to main, with argv[1] == "report". Returns the exit
/// code; messages go to stderr, the written file's name to stdout.
int runReport(int argc, char **argv);

} // namespace pesagem::launcher
