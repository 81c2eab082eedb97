#pragma once
/// Running the real pesagem program from a test: its exit code, its output, one sentence of
/// its own on stderr; and waiting, on a private server, for a run to reach its window.

#include "platform/pgserver/PrivateServer.h"

#include <QDeadlineTimer>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <memory>

#include <signal.h>

namespace pesagem::test {

inline QString pesagemBinary()
{
    return qEnvironmentVariable("PESAGEM_BIN_DIR") + QStringLiteral("/pesagem");
}

struct PesagemOutcome {
    int code;
    QString out;
    QString err;
};

/// A pesagem started in the background; `env` entries with a null value are removed.
inline std::unique_ptr<QProcess> startPesagem(const QStringList &args, const QMap<QString, QString> &env = {})
{
    auto p = std::make_unique<QProcess>();
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.remove(QStringLiteral("PESAGEM_DB"));
    for (auto it = env.begin(); it != env.end(); ++it) {
        if (it.value().isNull())
            e.remove(it.key());
        else
            e.insert(it.key(), it.value());
    }
    p->setProcessEnvironment(e);
    p->start(pesagemBinary(), args);
    EXPECT_TRUE(p->waitForStarted()) << pesagemBinary().toStdString();
    return p;
}

/// A pesagem started with `signal` already sent to it and waiting, held back by the mask its
/// parent left it (blocked): the program takes it when it lifts that mask, at its first
/// instruction, whatever the timing. `ignored`: the parent ignores the signal instead, as nohup
/// does.
inline std::unique_ptr<QProcess> startPesagemWithSignal(const QStringList &args, int signal,
                                                        bool ignored = false)
{
    auto p = std::make_unique<QProcess>();
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.remove(QStringLiteral("PESAGEM_DB"));
    p->setProcessEnvironment(e);
    p->setChildProcessModifier([signal, ignored] {
        if (ignored) {
            ::signal(signal, SIG_IGN);
            return;
        }
        sigset_t held;
        sigemptyset(&held);
        sigaddset(&held, signal);
        ::sigprocmask(SIG_BLOCK, &held, nullptr);
    });
    p->start(pesagemBinary(), args);
    EXPECT_TRUE(p->waitForStarted()) << pesagemBinary().toStdString();
    ::kill(pid_t(p->processId()), signal);
    return p;
}

inline PesagemOutcome finish(QProcess &p, int timeoutMs = 180'000)
{
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        ADD_FAILURE() << "pesagem did not finish";
    }
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

inline PesagemOutcome runPesagem(const QStringList &args, const QMap<QString, QString> &env = {},
                                 int timeoutMs = 180'000)
{
    auto p = startPesagem(args, env);
    return finish(*p, timeoutMs);
}

/// What pesagem wrote on stderr, without the one line that Qt's offscreen platform (the tests'
/// display) writes whenever a window shows.
inline QString ownErrors(const QString &err)
{
    QStringList lines = err.split(QLatin1Char('\n'));
    lines.removeAll(QStringLiteral("This plugin does not support propagateSizeHints()"));
    return lines.join(QLatin1Char('\n')).trimmed();
}

/// The last line on stderr, checked to be the only line there of `command`'s own (beginning
/// "<command>: ") and to follow no sanitizer report; Qt may have warned before it.
inline QString lastSentence(const PesagemOutcome &r, const QString &command = QStringLiteral("pesagem"))
{
    const QStringList lines = r.err.trimmed().split(QLatin1Char('\n'));
    const QString prefix = command + QStringLiteral(": ");
    const auto own = std::count_if(lines.begin(), lines.end(),
                                   [&](const QString &line) { return line.startsWith(prefix); });
    EXPECT_EQ(own, 1) << r.err.toStdString();
    EXPECT_FALSE(r.err.contains(QStringLiteral("AddressSanitizer"))) << r.err.toStdString();
    return lines.back();
}

/// Exactly one line of pesagem's own on stderr, and nothing else there.
inline void expectOneSentence(const PesagemOutcome &r)
{
    const QStringList lines = ownErrors(r.err).split(QLatin1Char('\n'));
    EXPECT_EQ(lines.size(), 1) << r.err.toStdString();
    EXPECT_TRUE(lines.front().startsWith(QStringLiteral("pesagem: "))) << r.err.toStdString();
}

/// Waits until the run whose connection carries `appName` (set through PGAPPNAME) has handed
/// its session to the module and the window has begun its own statements. False on timeout.
inline bool waitForWindow(const pgserver::PrivateServer &server, const QString &database,
                          const QString &appName, int timeoutMs = 120'000)
{
    // The statements of the driver's and the launcher's own before the module: the driver's
    // probes, SET, the company, the handover rows and DBSync's reading and deleting them.
    const QString sql =
        QStringLiteral("select count(*) from pg_stat_activity where application_name = '%1' "
                       "and query <> '' and query not ilike 'SET %' "
                       "and query not ilike 'select version()' and query not ilike 'select ''%'' x' "
                       "and query not ilike '%set_empresa%' and query not ilike '%usuario_conferido%' "
                       "and query not ilike '%novra_session%'")
            .arg(appName);
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        try {
            if (server.queryValue(database, sql) == QLatin1String("1"))
                return true;
        } catch (const pgserver::ServerError &) {
            // not started yet
        }
        QThread::msleep(100);
    }
    return false;
}

} // namespace pesagem::test
