#include "launcher/Command.h"

#include "launcher/RuntimeDir.h"

#include <QApplication>
#include <QRegularExpression>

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

int fail(const char *command, const QString &message, int code)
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

bool noDisplayNamed()
{
    return qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
           qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

int runInApplication(int &argc, char **argv, const std::function<int()> &run)
{
    ensureRuntimeDir();
    quietQtMessages();
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("pesagem"));
    return run();
}

} // namespace pesagem::launcher
