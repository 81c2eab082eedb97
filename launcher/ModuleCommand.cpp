#include "launcher/ModuleCommand.h"

#include "host/Exports.h"
#include "launcher/DatabaseSession.h"
#include "launcher/HostSession.h"
#include "launcher/Signals.h"

#include <QCoreApplication>
#include <QEvent>
#include <QRegularExpression>
#include <QScopeGuard>

#include <cstdio>
#include <exception>
#include <optional>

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
    // One line, whatever the message holds (a server's error may bring its DETAIL lines).
    static const QRegularExpression breaks(QStringLiteral("\\s*[\\r\\n]+\\s*"));
    const QString sentence = QString(message).replace(breaks, QStringLiteral(" ")).trimmed();
    std::fprintf(stderr, "%s: %s\n", command, qPrintable(sentence));
    return code;
}

void quietQtMessages()
{
    g_qtHandler = qInstallMessageHandler(commandMessages);
}

int runModuleCommand(const char *command, const Options &session, double lot,
                     const std::function<int(ModuleLibrary &)> &body,
                     const std::function<QString(bool done)> &afterSignal)
{
    CommandSignals watch(command);
    const auto endedBySignal = [&](bool done) {
        const int sig = CommandSignals::received();
        return failCommand(
            command,
            QStringLiteral("encerrado pelo sinal %1; %2").arg(SignalWatch::name(sig), afterSignal(done)),
            kSignalBase + sig);
    };
    try {
        Options options = session;
        Options opened = session;
        if (opened.company <= 0)
            opened.company = 1;
        DatabaseSession database(opened);
        if (CommandSignals::received())
            return endedBySignal(false);
        if (options.company > 0)
            checkCompany(database.db(), options.company);
        // The lot's company decides: the user must work for it, and by default so does the session.
        if (lot > 0) {
            const std::optional<LotCompany> owner = checkLotCompany(database.db(), lot);
            if (owner && options.company <= 0)
                options.company = owner->code;
        }
        if (options.company <= 0) {
            options.company = 1;
            checkCompany(database.db(), options.company);
        }
        if (options.company != opened.company)
            setSessionCompany(database.db(), options.company);
        writeHandoverRows(database.db(), database.connInfo(), options);
        int result = kUnexpected;
        bool ran = false;
        {
            ModuleLibrary module;
            module.dbSync(database.db());
            const auto interrupt = module.symbol<InterromperFunction>("CarcacaPesagemInterromper");
            {
                // Never past the module's unloading: the handler would call into nothing.
                const auto forwarding = qScopeGuard([] { CommandSignals::forwardTo(nullptr); });
                CommandSignals::forwardTo(interrupt);
                if (!CommandSignals::received()) {
                    result = body(module);
                    ran = true;
                }
            }
            // Windows and queries the module released late go before it is unloaded.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            module.libExit();
        }
        database.close();
        if (const int sig = CommandSignals::received()) {
            // The module stopped on it (128 + its number) or finished first; any other failure
            // was said by the module in its own sentence.
            if (!ran || result == kOk || result == kSignalBase + sig)
                return endedBySignal(ran && result == kOk);
        }
        return result;
    } catch (const HostError &e) {
        if (CommandSignals::received())
            return endedBySignal(false);
        return failCommand(command, e.message, e.code);
    } catch (const std::exception &e) {
        if (CommandSignals::received())
            return endedBySignal(false);
        return failCommand(command, QString::fromUtf8(e.what()), kUnexpected);
    }
}

} // namespace pesagem::launcher
