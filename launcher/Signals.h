#pragma once
/// SIGTERM, SIGINT and SIGHUP end a run cleanly. The program notes them from its first
/// instruction (noteSignalsFromTheStart): one that comes before a watch exists is kept, the
/// watch's received() gives it, and the run ends at its next step with its one sentence instead
/// of being killed. A signal the program found ignored (nohup) stays ignored.
///
/// While a SignalWatch lives, such a signal closes every window of the module (open dialogs are
/// rejected first, so a question is answered "no"; a row being typed is cancelled, never
/// half-written), and keeps closing them until the run leaves the module; the run then ends its
/// session as after a normal close and exits with 128 + the signal's number. When the windows
/// will not close within a few seconds, or a second signal arrives, `giveUp` is called: it must
/// end the process at once.
///
///     SignalWatch watch([&](int sig) { session.abandon(); std::_Exit(128 + sig); });
///     ... run the module ...
///     if (int sig = SignalWatch::received()) ...

#include <QObject>
#include <QTimer>

#include <functional>

#include <signal.h>

class QSocketNotifier;

namespace pesagem::launcher {

/// The program's first instruction: from here on the three signals are noted (the first one
/// kept for received()), not fatal, and none is held back by a mask the parent left. A watch
/// gives them back to this noting when it ends.
void noteSignalsFromTheStart();

class SignalWatch : public QObject {
    Q_OBJECT
public:
    explicit SignalWatch(std::function<void(int)> giveUp = {});
    /// Restores the handling the three signals had before.
    ~SignalWatch() override;

    /// The first signal the run received (before the watch, too), or 0.
    static int received();
    /// "SIGTERM", "SIGINT", "SIGHUP".
    static QString name(int signal);
    /// Replaces what happens when the windows will not close (the run's session, once open).
    void setGiveUp(std::function<void(int)> giveUp) { m_giveUp = std::move(giveUp); }

private:
    void onSignal();
    void closeWindows();

    struct sigaction m_previous[3] = {};
    QSocketNotifier *m_notifier = nullptr;
    QTimer m_closer;
    int m_attempts = 0;
    std::function<void(int)> m_giveUp;
};

/// SIGTERM, SIGINT and SIGHUP during a subcommand without a window (import, report), which runs
/// no event loop. While a CommandSignals lives, the first such signal is noted and passed on to
/// the function given to forwardTo (the module's CarcacaPesagemInterromper, while the module is
/// loaded); the command checks received() between its steps and then ends its session and exits
/// with 128 + the signal's number and one sentence. A second signal ends the process at once,
/// with one sentence, leaving the session to the server (which rolls back an open transaction).
///
///     CommandSignals signals("pesagem import");
///     ... open the session ...
///     if (int sig = CommandSignals::received()) ...
class CommandSignals {
public:
    explicit CommandSignals(const char *command);
    /// Restores the handling the three signals had before.
    ~CommandSignals();
    CommandSignals(const CommandSignals &) = delete;
    CommandSignals &operator=(const CommandSignals &) = delete;

    /// The first signal the run received (before the watch, too), or 0.
    static int received();
    /// Who else hears of the first signal (called from the signal handler), or nullptr. A signal
    /// that came before is passed on at once.
    static void forwardTo(void (*interrupt)(int));

private:
    struct sigaction m_previous[3] = {};
};

} // namespace pesagem::launcher
