// pesagem: the host program of the carcass-weighing module. It starts the private database
// (or uses a configured server), opens its connection, hands the session over to the module
// and opens the weighing window.
//
// Subcommands: the first argument may name one (`pesagem import ...`); each lives in a file
// of its own with an entry `int runX(int argc, char **argv)`, dispatched below, and runs in the
// same frame as the window (launcher/Command.h), opening its database through DatabaseSession.
#include "launcher/Command.h"
#include "launcher/DatabaseSession.h"
#include "launcher/ExitCodes.h"
#include "launcher/HostSession.h"
#include "launcher/ImportCommand.h"
#include "launcher/ModuleCommand.h"
#include "launcher/Options.h"
#include "launcher/ReportCommand.h"
#include "launcher/Signals.h"
#include "launcher/VerifyCommand.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

using namespace pesagem::launcher;

namespace {

constexpr char kCommand[] = "pesagem";

int endedBySignal(int sig)
{
    return fail(kCommand,
                QStringLiteral(
                    "encerrado pelo sinal %1; as janelas foram fechadas sem gravar o que estava pela metade.")
                    .arg(SignalWatch::name(sig)),
                kSignalBase + sig);
}

/// A signal before the window opened: the run never reached the module.
int endedBySignalBeforeTheWindow(int sig)
{
    return fail(kCommand,
                QStringLiteral("encerrado pelo sinal %1 antes de abrir a janela; nada foi gravado.")
                    .arg(SignalWatch::name(sig)),
                kSignalBase + sig);
}

/// The weighing window: session, company check, handover, the module's exports, the end.
int runWindow(const Options &options)
{
    DatabaseSession *open = nullptr;
    // Windows that will not close after a signal: the session is given up and the run ends.
    SignalWatch watch([&open](int sig) {
        if (open)
            open->abandon();
        std::_Exit(endedBySignal(sig));
    });
    // A signal that came before the run began (it is noted from the program's start).
    if (const int sig = SignalWatch::received())
        return endedBySignalBeforeTheWindow(sig);
    try {
        DatabaseSession session(options);
        open = &session;
        if (const int sig = SignalWatch::received()) {
            session.close();
            return endedBySignalBeforeTheWindow(sig);
        }
        checkCompany(session.db(), options.company);
        writeHandoverRows(session.db(), session.connInfo(), options);
        runModule(session.db(), options);
        session.close();
        open = nullptr;
        if (const int sig = SignalWatch::received())
            return endedBySignal(sig);
        return kOk;
    } catch (const HostError &e) {
        open = nullptr;
        // The session has ended (its destructor ran) before the one sentence is written.
        return fail(kCommand, e.message, e.code);
    } catch (const std::exception &e) {
        open = nullptr;
        return fail(kCommand, QString::fromUtf8(e.what()), kUnexpected);
    }
}

} // namespace

int main(int argc, char **argv)
{
    // First of all: a signal from now on is noted, never fatal, and the run ends with its one
    // sentence at its next step (a watch of the window or of the subcommand takes over).
    noteSignalsFromTheStart();

    // Subcommands are dispatched here, before the window's options are read.
    if (argc > 1 && QByteArray(argv[1]) == "import")
        return runImport(argc, argv);
    if (argc > 1 && QByteArray(argv[1]) == "report")
        return runReport(argc, argv);
    if (argc > 1 && QByteArray(argv[1]) == "verify")
        return runVerify(argc, argv);

    return runCommand(kCommand, argc, argv, 1, parseOptions, usage, [&](const Options &options) {
        if (options.version) {
            std::fputs(qPrintable(versionText()), stdout);
            return int(kOk);
        }
        if (noDisplayNamed())
            return fail(
                kCommand,
                QStringLiteral("Não há tela gráfica (DISPLAY nem WAYLAND_DISPLAY); para rodar sem tela, "
                               "defina QT_QPA_PLATFORM=offscreen."),
                kNoDisplay);
        return runInApplication(argc, argv, [&] { return runWindow(options); });
    });
}
