#include "framework/ExitHandler.h"

#include "platform/db/Query.h" // DbEdit.h holds a QPointer<db::Query>
#include "platform/ui/DbEdit.h"
#include "platform/ui/DbMemo.h"
#include "platform/ui/Guard.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QPointer>

#include <utility>

namespace pesagem::framework {

namespace {

/// Whether a data-aware edit still holds a text that it could not write into its field.
bool textoRecusado(const QWidget *control)
{
    if (const auto *edit = qobject_cast<const ui::DbEdit *>(control))
        return edit->isModified();
    if (const auto *memo = qobject_cast<const ui::DbMemo *>(control))
        return memo->isModified();
    return false;
}

/// Holds a control's exit handler and runs it after the control's own focus-out processing.
class ExitHook : public QObject {
public:
    explicit ExitHook(QWidget *control) : QObject(control), m_control(control)
    {
        setObjectName(QStringLiteral("qt_exit_hook"));
        control->installEventFilter(this);
    }

    ExitHandler handler;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_control || event->type() != QEvent::FocusOut || m_inside)
            return false;
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
            return false; // the window loses the activation; the control keeps its place
        // The control handles the focus-out first (a data-aware edit writes its text there),
        // then the exit handler runs, as the edit's own exit would.
        const QPointer<ExitHook> self = this; // the control may go, and this hook with it
        m_inside = true;
        QCoreApplication::sendEvent(watched, event);
        if (!self)
            return true;
        m_inside = false;
        const QPointer<QWidget> control = m_control;
        if (!control)
            return true;
        if (textoRecusado(control))
            return true; // the text was refused and reported; no exit
        if (ExitHandler run = handler)
            ui::guard([&] { run(control); });
        return true;
    }

private:
    QPointer<QWidget> m_control;
    bool m_inside = false;
};

ExitHook *hookOf(const QWidget *control)
{
    if (!control)
        return nullptr;
    return dynamic_cast<ExitHook *>(
        control->findChild<QObject *>(QStringLiteral("qt_exit_hook"), Qt::FindDirectChildrenOnly));
}

} // namespace

void setExitHandler(QWidget *control, ExitHandler handler)
{
    if (!control)
        return;
    ExitHook *hook = hookOf(control);
    if (!hook) {
        if (!handler)
            return;
        hook = new ExitHook(control);
    }
    hook->handler = std::move(handler);
}

ExitHandler exitHandler(const QWidget *control)
{
    const ExitHook *hook = hookOf(control);
    return hook ? hook->handler : ExitHandler();
}

ExitHandler takeExitHandler(QWidget *control)
{
    ExitHook *hook = hookOf(control);
    if (!hook)
        return {};
    return std::exchange(hook->handler, ExitHandler());
}

} // namespace pesagem::framework
