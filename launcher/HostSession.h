#pragma once
/// What pesagem does as the module's host: opens the database connection, checks the company,
/// writes and removes the session handover rows, loads libcarcacapesagem.so and calls its
/// exports in order.

#include "launcher/ConnInfo.h"
#include "launcher/ExitCodes.h"
#include "launcher/Options.h"

#include <QSqlDatabase>
#include <QString>

#include <optional>

namespace pesagem::launcher {

/// Name of the host's connection.
inline constexpr const char *kHostConnection = "pesagem_host";

/// Opens the host's QPSQL connection from a libpq connection string, sets the date style and
/// the session's company. Every value reaches libpq as written (quoted by libpq's rules);
/// connect_timeout is 10 s unless the string names one. Throws HostError(kConnectionFailed).
QSqlDatabase openHostConnection(const ConnInfo &info, int company);

/// Refuses (HostError kCompanyRefused) a company that does not exist or that the connected
/// user may not work for.
void checkCompany(QSqlDatabase &db, int company);

/// The company a lot belongs to (its purchase order's).
struct LotCompany {
    int code = 0;
    QString name;
};

/// Refuses (HostError kCompanyRefused, naming the company) a lot whose company the connected
/// user may not work for; returns that company, or nullopt when the lot does not exist.
std::optional<LotCompany> checkLotCompany(QSqlDatabase &db, double lot);

/// Makes `company` the session's current company (novra.pkg_novra_set_empresa).
void setSessionCompany(QSqlDatabase &db, int company);

/// Writes the "*BDE*" handover rows: the connection's parameters, LANGUAGE and DEFAULT COMPANY.
/// The values go as out-of-line parameters (the password among them), never in the text.
void writeHandoverRows(QSqlDatabase &db, const ConnInfo &info, const Options &options);

/// Removes the handover rows this session wrote and the module did not take.
void removeHandoverRows(QSqlDatabase &db);

/// Loads the module from beside this executable and runs DBSync, Ex_F_CarcacaPesagem
/// (event loop until the last window closes when modeless) and LibExit, then unloads it.
void runModule(QSqlDatabase &db, const Options &options);

/// The sentence for a connection that the server ended or lost.
QString lostConnectionMessage();

} // namespace pesagem::launcher
