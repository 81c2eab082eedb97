#include "launcher/DatabaseSession.h"

#include "launcher/ExitCodes.h"
#include "launcher/HostSession.h"
#include "platform/pgserver/PrivateServer.h"

#include <optional>

namespace pesagem::launcher {

using pgserver::PrivateServer;
using pgserver::ServerError;

DatabaseSession::DatabaseSession(const Options &options)
{
    try {
        if (options.db.isEmpty()) {
            m_server = std::make_unique<PrivateServer>(options.dataDir, PrivateServer::Mode::Operator);
            // Under the folder's lock, so that two first runs do not both load the database.
            m_server->attach([](PrivateServer &server) {
                if (!server.databaseExists(QLatin1String(kPrivateDatabase)))
                    server.createEnterpriseDatabase(QLatin1String(kPrivateDatabase), true);
            });
            m_info = parseConnInfo(
                m_server->connInfo(QLatin1String(kPrivateDatabase), QLatin1String(kPrivateUser)));
        } else {
            m_info = parseConnInfo(options.db);
        }
        m_db = openHostConnection(m_info, options.company);
        m_open = true;
    } catch (const ServerError &e) {
        closeConnection(true);
        abandon();
        throw HostError{QString::fromUtf8(e.what()), kServerFailed};
    } catch (const ConnInfoError &e) {
        closeConnection(true);
        abandon();
        throw HostError{e.message, kConnectionFailed};
    } catch (...) {
        closeConnection(true);
        abandon();
        throw;
    }
}

DatabaseSession::~DatabaseSession()
{
    try {
        close();
    } catch (...) {
        // the run's first failure is the one reported
    }
}

void DatabaseSession::closeConnection(bool forget)
{
    m_open = false;
    if (m_db.isValid())
        m_db.close();
    m_db = QSqlDatabase();
    // Given up in the middle of the module's work, its component still holds the connection:
    // closed is enough, the process is ending.
    if (forget && QSqlDatabase::contains(QLatin1String(kHostConnection)))
        QSqlDatabase::removeDatabase(QLatin1String(kHostConnection));
}

void DatabaseSession::close()
{
    // Every step runs; the first failure is the one reported.
    std::optional<HostError> failure;
    if (m_open) {
        try {
            removeHandoverRows(m_db);
        } catch (const HostError &e) {
            failure = e;
        }
    }
    closeConnection(true);
    if (m_server) {
        try {
            m_server->detach();
        } catch (const ServerError &e) {
            if (!failure)
                failure = HostError{QString::fromUtf8(e.what()), kServerFailed};
        }
        m_server.reset();
    }
    if (failure)
        throw *failure;
}

void DatabaseSession::abandon() noexcept
{
    closeConnection(false);
    if (m_server) {
        try {
            m_server->detach();
        } catch (...) {
            // a failure while giving up is not the run's failure
        }
        m_server.reset();
    }
}

} // namespace pesagem::launcher
