/*
 * Keeps passwords out of what commands write on stderr and starts the QApplication the commands
 * run in. Passwords collect in one static list, fed by keepOutOfMessages and
 * keepPasswordsOutOfMessages. Both fail() and the installed Qt message handler mask the listed
 * passwords, together with the two password environment variables, which are read at each message.
 * runInApplication installs the handler before its QApplication exists.
 */
#include "launcher/Command.h"

#include "launcher/ConnInfo.h"
#include "launcher/RuntimeDir.h"
#include "platform/db/Secret.h"

#include <QApplication>
#include <QRegularExpression>

namespace pesagem::launcher {

namespace {

// The handler that was installed before, returned by qInstallMessageHandler. Messages that pass
// are handed to it; when it is null they are printed here with qFormatLogMessage.
QtMessageHandler g_qtHandler = nullptr;

/// The passwords kept out of the run's messages.
QStringList &secrets()
{
    static QStringList kept;
    return kept;
}

QString withoutSecrets(const QString &text)
{
    return db::hideSecrets(text, secrets() + QStringList{qEnvironmentVariable("PGPASSWORD"),
                                                         qEnvironmentVariable("PESAGEM_ROLE_PASSWORD")});
}

void commandMessages(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Only critical and fatal messages pass, unless PESAGEM_QT_MESSAGES is set to a non-empty
    // value.
    if (type != QtCriticalMsg && type != QtFatalMsg && qEnvironmentVariableIsEmpty("PESAGEM_QT_MESSAGES"))
        return;
    // A server's notice or a driver's warning may quote what it was given.
    const QString shown = withoutSecrets(message);
    if (g_qtHandler)
        g_qtHandler(type, context, shown);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, shown)));
}

} // namespace

int fail(const char *command, const QString &message, int code)
{
    // One line, whatever the message holds (a server's error may bring its DETAIL lines).
    static const QRegularExpression breaks(QStringLiteral("\\s*[\\r\\n]+\\s*"));
    // Line breaks and the blanks around them become one space, so "erro\n  DETAIL: x" becomes
    // "erro DETAIL: x". Passwords are then masked.
    const QString sentence = withoutSecrets(QString(message).replace(breaks, QStringLiteral(" ")).trimmed());
    std::fprintf(stderr, "%s: %s\n", command, qPrintable(sentence));
    return code;
}

void keepOutOfMessages(const QString &secret)
{
    // An empty secret or one already kept is ignored.
    if (!secret.isEmpty() && !secrets().contains(secret))
        secrets() << secret;
}

void keepPasswordsOutOfMessages(const QStringList &args)
{
    QStringList texts{qEnvironmentVariable("PESAGEM_DB")};
    for (const QString &arg : args) {
        texts << arg;
        // "--db=..." as the option reader splits it
        const qsizetype eq = arg.indexOf(QLatin1Char('='));
        // For "--db=host=a password=s" the text after the first "=" is also searched, as "host=a
        // password=s". The check eq > 2 needs at least one character of option name after "--", so
        // "--=x" is not split.
        if (arg.startsWith(QLatin1String("--")) && eq > 2)
            texts << arg.mid(eq + 1);
    }
    for (const QString &text : texts)
        for (const QString &password : passwordsIn(text))
            keepOutOfMessages(password);
}

void quietQtMessages()
{
    g_qtHandler = qInstallMessageHandler(commandMessages);
}

bool noDisplayNamed()
{
    return qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
           qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

int runInApplication(int &argc, char **argv, const std::function<int()> &run)
{
    // The runtime folder and the message handler are both set up before the QApplication is
    // constructed.
    ensureRuntimeDir();
    quietQtMessages();
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("pesagem"));
    return run();
}

} // namespace pesagem::launcher
