#pragma once
/// Exit codes of pesagem and the failure that carries one. Every failure ends the run with
/// one sentence on stderr and its code; 0 is never given with a failure sentence.

#include <QString>

namespace pesagem::launcher {

enum ExitCode {
    kOk = 0,
    kUnexpected = 1,
    kUsage = 2,
    kServerFailed = 3,     ///< the private PostgreSQL could not be found, created or started, or
                           ///< its folder is neither empty nor ours
    kConnectionFailed = 4, ///< bad connection string, the database refused or lost the connection
    kLibraryFailed = 5,    ///< libcarcacapesagem.so missing or without its exports
    kModuleFailed = 6,     ///< the module reported a failure (DBSync refused the session)
    kNoDisplay = 7,        ///< no graphical display to open the window on
    kCompanyRefused = 8,   ///< --company names no company, or one the user may not work for
    kRecordDiffers = 9,    ///< verify: a stored weight differs from its record, or a link is broken
    // 9 to 12 of `pesagem import` are the module's import's (host/ImportacaoSemJanela.h).
    kSignalAfterImport = 13, ///< import: ended by a signal after the lot was written and its file
                             ///< archived (the import is whole; nothing was undone)
    kSignalBase = 128,       ///< ended by a signal: 128 + its number (SIGHUP 129, SIGINT 130, SIGTERM 143)
};

/// A failure with the sentence shown to the user and the exit code.
struct HostError {
    QString message;
    ExitCode code;
};

} // namespace pesagem::launcher
