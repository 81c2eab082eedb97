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
                     const std::function<AfterSignal(bool done)> &afterSignal)
{
    CommandSignals watch(command);
    int result = kUnexpected;
    bool ran = false;
    const auto endedBySignal = [&] {
        const int sig = CommandSignals::received();
        const AfterSignal end = afterSignal(ran && result == kOk);
        return fail(command,
                    QStringLiteral("encerrado pelo sinal %1; %2").arg(SignalWatch::name(sig), end.sentence),
                    end.code != 0 ? end.code : kSignalBase + sig);
    };
    // A signal that came before the command began (the program notes them from its start).
    if (CommandSignals::received())
        return endedBySignal();
    try {
        Options options = session;
        Options opened = session;
        if (opened.company <= 0)
            opened.company = 1;
        DatabaseSession database(opened);
        if (CommandSignals::received())
            return endedBySignal();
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
        std::optional<HostError> ending;
        try {
            database.close();
        } catch (const HostError &e) {
            ending = e;
        }
        if (const int sig = CommandSignals::received()) {
            // The module stopped on it (128 + its number) or finished first; any other failure
            // was said by the module in its own sentence.
            if (!ran || result == kOk || result == kSignalBase + sig)
                return endedBySignal();
        }
        // The module leaves a lost connection to the frame, which says it once.
        if (ran && result == kConnectionFailed)
            return fail(command, lostConnectionMessage(), kConnectionFailed);
        // The module said why it failed; the session's end failing after it (a lost connection
        // again) is not said a second time.
        if (ran && result != kOk)
            return result;
        if (ending)
            return fail(command, ending->message, ending->code);
        return result;
    } catch (const HostError &e) {
        if (CommandSignals::received())
            return endedBySignal();
        return fail(command, e.message, e.code);
    } catch (const std::exception &e) {
        if (CommandSignals::received())
            return endedBySignal();
        return fail(command, QString::fromUtf8(e.what()), kUnexpected);
    }
}

} // namespace pesagem::launcher
