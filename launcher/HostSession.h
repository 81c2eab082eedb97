#pragma once
/// What pesagem does as the module's host: opens the database connection, writes the session
/// handover rows, loads libcarcacapesagem.so and calls its exports in order.

#include "launcher/ConnInfo.h"
#include "launcher/Options.h"

#include <QSqlDatabase>
#include <QString>

namespace pesagem::launcher {

/// Exit codes of pesagem.
enum ExitCode {
    kOk = 0,
    kUnexpected = 1,
    kUsage = 2,
    kServerFailed = 3,     ///< the private PostgreSQL could not be found, created or started
    kConnectionFailed = 4, ///< bad connection string, or the database refused the connection
    kLibraryFailed = 5,    ///< libcarcacapesagem.so missing or without its exports
    kModuleFailed = 6,     ///< the module reported a failure (DBSync refused the session)
    kNoDisplay = 7,        ///< no graphical display to open the window on
};

/// A failure with the sentence shown to the user and the exit code.
struct HostError {
    QString message;
    ExitCode code;
};

/// Name of the host's connection.
inline constexpr const char *kHostConnection = "pesagem_host";

/// Opens the host's QPSQL connection from a libpq connection string, sets the date style and
/// the session's company. Throws HostError(kConnectionFailed).
QSqlDatabase openHostConnection(const ConnInfo &info, int company);

/// Writes the "*BDE*" handover rows: the connection's parameters, LANGUAGE and DEFAULT COMPANY.
void writeHandoverRows(QSqlDatabase &db, const ConnInfo &info, const Options &options);

/// Loads the module from beside this executable and runs DBSync, Ex_F_CarcacaPesagem
/// (event loop until the last window closes when modeless) and LibExit, then unloads it.
void runModule(QSqlDatabase &db, const Options &options);

/// Path of libcarcacapesagem.so: in $PESAGEM_MODULE_DIR when set; else beside the program (a
/// build) or in ../lib/pesagem from it (the installed package).
QString modulePath();

} // namespace pesagem::launcher
