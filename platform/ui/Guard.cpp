/*
 * Keeps exceptions from event handlers out of the Qt event loop. guard runs a callable and turns
 * db::Abort into a silent false, and any other exception into a message for handleError.
 * handleError tries the installed handler first and falls back to an error dialog.
 */
#include "platform/ui/Guard.h"

#include "platform/db/Abort.h"
#include "platform/ui/Dialogs.h"

#include <exception>

namespace pesagem::ui {

namespace {
// Process-wide; empty until setErrorHandler is called.
ErrorHandler g_handler;
}

void setErrorHandler(ErrorHandler handler)
{
    g_handler = std::move(handler);
}
ErrorHandler errorHandler()
{
    return g_handler;
}

void handleError(const QString &message)
{
    if (g_handler) {
        try {
            g_handler(message);
            return;
        } catch (const db::Abort &) {
            return;
        } catch (const std::exception &e) {
            // The handler could not show the message (the connection may be gone): show both.
            messageDlg(message + QStringLiteral("\n\n") + QString::fromUtf8(e.what()), MsgKind::Error,
                       Button::Ok);
            return;
        } catch (...) {
        }
    }
    // Reached when no handler is installed or when the handler threw something not derived from
    // std::exception.
    messageDlg(message, MsgKind::Error, Button::Ok);
}

bool guard(const std::function<void()> &fn)
{
    try {
        fn();
        return true;
    } catch (const db::Abort &) {
        return false;
    } catch (const std::exception &e) {
        handleError(QString::fromUtf8(e.what()));
    } catch (...) {
        // Exceptions with no text still give the operator a message.
        handleError(QStringLiteral("Erro desconhecido."));
    }
    return false;
}

} // namespace pesagem::ui
