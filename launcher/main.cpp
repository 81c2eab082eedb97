// pesagem: the host program of the carcass-weighing module. It starts the private database
// (or uses a configured server), opens its connection, hands the session over to the module
// and opens the weighing window.
#include "launcher/HostSession.h"
#include "launcher/ImportCommand.h"
#include "launcher/Options.h"
#include "launcher/ReportCommand.h"
#include "platform/pgserver/PrivateServer.h"

#include <QApplication>
#include <QSqlDatabase>

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

using namespace pesagem::launcher;
using pesagem::pgserver::PrivateServer;
using pesagem::pgserver::ServerError;

namespace {

int fail(const QString &message, int code)
{
    std::fprintf(stderr, "pesagem: %s\n", qPrintable(message));
    return code;
}

/// Name of the operator's database in the private cluster, and the account used there.
constexpr const char *kPrivateDatabase = "pesagem";
constexpr const char *kPrivateUser = "operador";

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], "report") == 0)
        return runReportCommand(argc, argv);
    if (argc > 1 && QByteArray(argv[1]) == "import")
        return runImport(argc, argv);
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    Options options;
    try {
        options = parseOptions(args);
    } catch (const UsageError &e) {
        return fail(e.message + QStringLiteral(" Veja pesagem --help."), kUsage);
    }
    if (options.help) {
        std::fputs(qPrintable(usage()), stdout);
        return kOk;
    }
    if (options.version) {
        std::fputs(qPrintable(versionText()), stdout);
        return kOk;
    }

    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return fail(QStringLiteral("Não há tela gráfica (DISPLAY nem WAYLAND_DISPLAY); para rodar sem tela, "
                                   "defina QT_QPA_PLATFORM=offscreen."),
                    kNoDisplay);

    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("pesagem"));

    std::optional<PrivateServer> server;
    struct StopServer {
        std::optional<PrivateServer> &server;
        ~StopServer()
        {
            // Our own connection goes first, whatever ended the run.
            if (QSqlDatabase::contains(QLatin1String(kHostConnection))) {
                QSqlDatabase::database(QLatin1String(kHostConnection), false).close();
                QSqlDatabase::removeDatabase(QLatin1String(kHostConnection));
            }
            // Only a server this run started is stopped, and only when no other pesagem still
            // works on it.
            if (server && server->startedHere()) {
                try {
                    if (server->otherSessions() == 0)
                        server->stop();
                } catch (const ServerError &e) {
                    std::fprintf(stderr, "pesagem: %s\n", e.what());
                }
            }
        }
    } stopServer{server};

    try {
        ConnInfo info;
        if (options.db.isEmpty()) {
            server.emplace(options.dataDir, PrivateServer::Mode::Operator);
            server->start();
            if (!server->databaseExists(QLatin1String(kPrivateDatabase)))
                server->createEnterpriseDatabase(QLatin1String(kPrivateDatabase), true);
            info =
                parseConnInfo(server->connInfo(QLatin1String(kPrivateDatabase), QLatin1String(kPrivateUser)));
        } else {
            info = parseConnInfo(options.db);
        }
        {
            QSqlDatabase db = openHostConnection(info, options.company);
            writeHandoverRows(db, info, options);
            runModule(db, options);
            db.close();
        }
        QSqlDatabase::removeDatabase(QLatin1String(kHostConnection));
        return kOk;
    } catch (const ServerError &e) {
        return fail(QString::fromUtf8(e.what()), kServerFailed);
    } catch (const ConnInfoError &e) {
        return fail(e.message, kConnectionFailed);
    } catch (const HostError &e) {
        return fail(e.message, e.code);
    } catch (const std::exception &e) {
        return fail(QString::fromUtf8(e.what()), kUnexpected);
    }
}
