#include "launcher/ModuleCommand.h"

#include "launcher/DatabaseSession.h"
#include "launcher/HostSession.h"

#include <QCoreApplication>
#include <QEvent>

#include <cstdio>
#include <exception>

namespace pesagem::launcher {

namespace {

QtMessageHandler g_qtHandler = nullptr;

void commandMessages(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type != QtCriticalMsg && type != QtFatalMsg && qEnvironmentVariableIsEmpty("PESAGEM_QT_MESSAGES"))
        return;
    if (g_qtHandler)
        g_qtHandler(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

} // namespace

int failCommand(const char *command, const QString &message, int code)
{
    std::fprintf(stderr, "%s: %s\n", command, qPrintable(message));
    return code;
}

void quietQtMessages()
{
    g_qtHandler = qInstallMessageHandler(commandMessages);
}

int runModuleCommand(const char *command, const Options &session,
                     const std::function<int(ModuleLibrary &)> &body)
{
    try {
        DatabaseSession database(session);
        checkCompany(database.db(), session.company);
        writeHandoverRows(database.db(), database.connInfo(), session);
        int result = kUnexpected;
        {
            ModuleLibrary module;
            module.dbSync(database.db());
            result = body(module);
            // Windows and queries the module released late go before it is unloaded.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            module.libExit();
        }
        database.close();
        return result;
    } catch (const HostError &e) {
        return failCommand(command, e.message, e.code);
    } catch (const std::exception &e) {
        return failCommand(command, QString::fromUtf8(e.what()), kUnexpected);
    }
}

} // namespace pesagem::launcher
