#include "launcher/ModuleCommand.h"

#include "host/Exports.h"
#include "launcher/Command.h"
#include "launcher/DatabaseSession.h"
#include "launcher/HostSession.h"
#include "launcher/Signals.h"

#include <QCoreApplication>
#include <QEvent>
#include <QScopeGuard>

#include <cstdio>
#include <exception>
#include <optional>

namespace pesagem::launcher {

int runModuleCommand(const char *command, const Options &session, double lot,
                     const std::function<int(ModuleLibrary &)> &body,
                     const std::function<QString(bool done)> &afterSignal)
{
    CommandSignals watch(command);
    const auto endedBySignal = [&](bool done) {
        const int sig = CommandSignals::received();
        return fail(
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
        return fail(command, e.message, e.code);
    } catch (const std::exception &e) {
        if (CommandSignals::received())
            return endedBySignal(false);
        return fail(command, QString::fromUtf8(e.what()), kUnexpected);
    }
}

} // namespace pesagem::launcher
