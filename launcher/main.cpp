// pesagem: the host program of the carcass-weighing module. It starts the private database
// (or uses a configured server), opens its connection, hands the session over to the module
// and opens the weighing window.
//
// Subcommands: the first argument may name one (`pesagem import ...`); each lives in a file
// of its own with an entry `int runX(const QStringList &args)`, dispatched below, and opens
// its database through DatabaseSession like the window does.
#include "launcher/DatabaseSession.h"
#include "launcher/ExitCodes.h"
#include "launcher/HostSession.h"
#include "launcher/ImportCommand.h"
#include "launcher/ModuleCommand.h"
#include "launcher/Options.h"
#include "launcher/ReportCommand.h"
#include "launcher/RuntimeDir.h"
#include "launcher/Signals.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <memory>

using namespace pesagem::launcher;

namespace {

int fail(const QString &message, int code)
{
    return failCommand("pesagem", message, code);
}

int endedBySignal(int sig)
{
    return fail(QStringLiteral(
                    "encerrado pelo sinal %1; as janelas foram fechadas sem gravar o que estava pela metade.")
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
    try {
        DatabaseSession session(options);
        open = &session;
        if (const int sig = SignalWatch::received()) {
            session.close();
            return endedBySignal(sig);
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
        return fail(e.message, e.code);
    } catch (const std::exception &e) {
        open = nullptr;
        return fail(QString::fromUtf8(e.what()), kUnexpected);
    }
}

} // namespace

int main(int argc, char **argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);

    // Subcommands are dispatched here, before the window's options are read.
    if (argc > 1 && QByteArray(argv[1]) == "import")
        return runImport(argc, argv);
    if (argc > 1 && QByteArray(argv[1]) == "report")
        return runReportCommand(argc, argv);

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

    ensureRuntimeDir();
    quietQtMessages();
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("pesagem"));
    return runWindow(options);
}
