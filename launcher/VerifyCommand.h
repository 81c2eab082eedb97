#pragma once
/// `pesagem verify --lot N`: the lot's weighing record checked without a window, for an
/// inspector or an auditor. The module (its export CarcacaPesagemVerificar, after DBSync) prints
/// the lot's records in the order of their chain, walks the chain's hashes, and compares every
/// stored weight with the last record of its side, naming each row that differs and each broken
/// link.
///
/// Exit codes: those of pesagem (0 the record is whole and every weight agrees, 2 bad options,
/// 3 private database, 4 connection, 5 module missing, 6 the module could not check (an unknown
/// lot), 8 company refused, 9 differences found; 1 anything else).

#include "launcher/Options.h"

#include <QString>
#include <QStringList>

namespace pesagem::launcher {

struct VerifyOptions {
    Options session = sessionOfLot(); ///< database and data folder; company 0: the lot's own
    double lot = 0;                   ///< ID_LOTE_ABATE
    bool help = false;
};

/// Text of `pesagem verify --help`.
QString verifyUsage();

/// Parses the arguments after "verify". Throws UsageError (launcher/Options.h) with one
/// sentence naming the faulty option.
VerifyOptions parseVerifyOptions(const QStringList &args);

/// The whole subcommand: argv as given to main, with argv[1] == "verify". Returns the exit code;
/// the report goes to stdout, a failure's sentence to stderr.
int runVerify(int argc, char **argv);

} // namespace pesagem::launcher
