#include "launcher/Signals.h"

#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>
#include <QWidget>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace pesagem::launcher {

namespace {

int g_pipe[2] = {-1, -1};
/// The first of the three signals that the run received, whoever noted it: the handler of the
/// program's start, a SignalWatch's or a CommandSignals'.
volatile std::sig_atomic_t g_first = 0;

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
/// The signals that the program found ignored at its start (nohup, a shell's background job):
/// they stay ignored.
bool g_ignored[3] = {false, false, false};
/// Closing is tried every 100 ms; after this many tries the run gives up on the windows.
constexpr int kMaxAttempts = 50;

extern "C" void onSignalNoted(int sig)
{
    if (g_first == 0)
        g_first = sig;
}

extern "C" void onSignalArrived(int sig)
{
    const int saved = errno;
    if (g_first == 0)
        g_first = sig;
    const char byte = char(sig);
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

/// Gives the three signals `handler` (those found ignored at the start excepted), keeping in
/// `previous` what they had, for restore().
void install(void (*handler)(int), struct sigaction (&previous)[3])
{
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < 3; ++i)
        ::sigaction(kSignals[i], g_ignored[i] ? nullptr : &action, &previous[i]);
}

void restore(const struct sigaction (&previous)[3])
{
    for (int i = 0; i < 3; ++i)
        ::sigaction(kSignals[i], &previous[i], nullptr);
}

std::atomic<void (*)(int)> g_forward{nullptr};
/// The sentence of a second signal, per signal, written ready before any arrives.
char g_giveUpSentence[3][256];
std::size_t g_giveUpLength[3];

int slotOf(int sig)
{
    for (int i = 0; i < 3; ++i)
        if (kSignals[i] == sig)
            return i;
    return 0;
}

extern "C" void onCommandSignal(int sig)
{
    if (g_first == 0) {
        g_first = sig;
        if (void (*forward)(int) = g_forward.load())
            forward(sig);
        return;
    }
    // A second signal: the run ends now, with its one sentence.
    const int slot = slotOf(g_first);
    [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, g_giveUpSentence[slot], g_giveUpLength[slot]);
    ::_exit(128 + g_first);
}

} // namespace

void noteSignalsFromTheStart()
{
    struct sigaction action = {};
    action.sa_handler = onSignalNoted;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigset_t blocked;
    sigemptyset(&blocked);
    for (int i = 0; i < 3; ++i) {
        struct sigaction before = {};
        ::sigaction(kSignals[i], nullptr, &before);
        g_ignored[i] = before.sa_handler == SIG_IGN;
        if (g_ignored[i])
            continue;
        ::sigaction(kSignals[i], &action, nullptr);
        sigaddset(&blocked, kSignals[i]);
    }
    // A mask inherited from the parent would hold them back until the run ends.
    ::sigprocmask(SIG_UNBLOCK, &blocked, nullptr);
}

CommandSignals::CommandSignals(const char *command)
{
    static_assert(std::atomic<void (*)(int)>::is_always_lock_free);
    for (int i = 0; i < 3; ++i) {
        const QByteArray sentence =
            QStringLiteral("%1: encerrado pelo sinal %2, sem esperar o fim da sessão "
                           "(um segundo sinal chegou); nada ficou gravado pela metade.\n")
                .arg(QLatin1String(command), SignalWatch::name(kSignals[i]))
                .toUtf8()
                .left(sizeof g_giveUpSentence[i]);
        std::memcpy(g_giveUpSentence[i], sentence.constData(), std::size_t(sentence.size()));
        g_giveUpLength[i] = std::size_t(sentence.size());
    }
    install(onCommandSignal, m_previous);
}

CommandSignals::~CommandSignals()
{
    g_forward = nullptr;
    restore(m_previous);
}

int CommandSignals::received()
{
    return g_first;
}

void CommandSignals::forwardTo(void (*interrupt)(int))
{
    g_forward = interrupt;
    if (interrupt && g_first != 0)
        interrupt(g_first);
}

SignalWatch::SignalWatch(std::function<void(int)> giveUp) : m_giveUp(std::move(giveUp))
{
    if (g_pipe[0] < 0 && ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        g_pipe[0] = g_pipe[1] = -1;
    if (g_pipe[0] >= 0) {
        m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &SignalWatch::onSignal);
    }
    install(onSignalArrived, m_previous);
    m_closer.setInterval(100);
    connect(&m_closer, &QTimer::timeout, this, &SignalWatch::closeWindows);
}

SignalWatch::~SignalWatch()
{
    restore(m_previous);
}

int SignalWatch::received()
{
    return g_first;
}

QString SignalWatch::name(int signal)
{
    switch (signal) {
    case SIGTERM:
        return QStringLiteral("SIGTERM");
    case SIGINT:
        return QStringLiteral("SIGINT");
    case SIGHUP:
        return QStringLiteral("SIGHUP");
    default:
        return QStringLiteral("%1").arg(signal);
    }
}

void SignalWatch::onSignal()
{
    char bytes[16];
    int arrivals = 0;
    for (ssize_t n; (n = ::read(g_pipe[0], bytes, sizeof bytes)) > 0;)
        arrivals += int(n);
    if (arrivals == 0)
        return;
    // A second signal while the windows are being closed: end now.
    if (m_closer.isActive() || arrivals > 1) {
        if (m_giveUp)
            m_giveUp(g_first);
        return;
    }
    closeWindows();
    m_closer.start();
}

void SignalWatch::closeWindows()
{
    if (++m_attempts > kMaxAttempts) {
        m_closer.stop();
        if (m_giveUp)
            m_giveUp(g_first);
        return;
    }
    // Questions first (answered "no"), then the windows beneath them.
    while (QWidget *modal = QApplication::activeModalWidget()) {
        auto *dialog = qobject_cast<QDialog *>(modal);
        if (dialog && dialog->isVisible()) {
            dialog->reject();
            if (QApplication::activeModalWidget() == modal)
                break; // it stays: try again at the next turn
            continue;
        }
        modal->close();
        if (QApplication::activeModalWidget() == modal)
            break;
    }
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && !w->isModal())
            w->close();
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible())
            w->close();
}

} // namespace pesagem::launcher
