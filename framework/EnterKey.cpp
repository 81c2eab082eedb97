#include "framework/EnterKey.h"

#include "platform/ui/Guard.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTextEdit>

namespace pesagem::framework {

namespace {

/// The grid the control belongs to: the control itself, or the grid whose cell editor it is.
QTableView *gridOf(QWidget *control, QWidget *window)
{
    for (QWidget *w = control; w && w != window; w = w->parentWidget()) {
        if (auto *grid = qobject_cast<QTableView *>(w))
            return grid;
        if (w->isWindow())
            break;
    }
    return nullptr;
}

bool isMemo(QWidget *control)
{
    return qobject_cast<QPlainTextEdit *>(control) || qobject_cast<QTextEdit *>(control);
}

/// The control that takes the focus by Tab after `from` (the first one when `from` is null).
QWidget *nextInTabOrder(QWidget *window, QWidget *from)
{
    QWidget *start = from ? from : window;
    for (QWidget *w = start->nextInFocusChain(); w && w != start; w = w->nextInFocusChain()) {
        if (w == window)
            continue;
        if (w->window() != window || w->focusProxy())
            continue;
        if ((w->focusPolicy() & Qt::TabFocus) != Qt::TabFocus)
            continue;
        if (w->isEnabled() && w->isVisibleTo(window))
            return w;
    }
    return nullptr;
}

/// The control that receives the window's keys: its focused control, or the window itself.
QWidget *keyReceiver(QWidget *window)
{
    QWidget *focus = window->focusWidget();
    return focus ? focus : window;
}

} // namespace

bool isEnterKey(const QKeyEvent *event)
{
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)
        return false;
    const Qt::KeyboardModifiers shortcutModifiers = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    return !(event->modifiers() & shortcutModifiers);
}

QWidget *focusNextControl(QWidget *window)
{
    QWidget *next = nextInTabOrder(window, window->focusWidget());
    if (next)
        next->setFocus(Qt::TabFocusReason);
    return next;
}

void stepGridColumn(QTableView *grid)
{
    const QAbstractItemModel *model = grid->model();
    if (!model || model->rowCount() == 0)
        return;
    const QHeaderView *header = grid->horizontalHeader();
    QList<int> visible; // logical column numbers in the order the grid shows them
    for (int v = 0; v < header->count(); ++v) {
        const int logical = header->logicalIndex(v);
        if (!header->isSectionHidden(logical))
            visible.append(logical);
    }
    if (visible.isEmpty())
        return;
    const QModelIndex current = grid->currentIndex();
    const int at = current.isValid() ? int(visible.indexOf(current.column())) : -1;
    const int next = at + 1 < visible.size() ? at + 1 : 0; // no current column: the first
    const int row = current.isValid() ? current.row() : 0;
    grid->setCurrentIndex(model->index(row, visible.at(next), grid->rootIndex()));
}

bool applyEnterKey(QWidget *window, QKeyEvent *event, MemoEnter memo)
{
    if (!isEnterKey(event))
        return false;
    QWidget *active = window->focusWidget();
    if (QTableView *grid = active ? gridOf(active, window) : nullptr) {
        stepGridColumn(grid);
        return false;
    }
    if (active && memo == MemoEnter::NewLine && isMemo(active))
        return false;
    focusNextControl(window);
    return true;
}

KeyPreview::KeyPreview(QWidget *window, Handler handler)
    : QObject(window), m_window(window), m_handler(std::move(handler))
{
    setObjectName(QStringLiteral("KeyPreview"));
    qApp->installEventFilter(this);
}

KeyPreview::~KeyPreview()
{
    qApp->removeEventFilter(this);
}

bool KeyPreview::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyRelease) {
        m_last = {}; // the press before it has gone its whole way
        return false;
    }
    if (event->type() != QEvent::KeyPress || !m_window || !watched->isWidgetType())
        return false;
    auto *widget = static_cast<QWidget *>(watched);
    if (widget->window() != m_window)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    // A key that its control ignores climbs to the control's parents; the window has seen it
    // already, on its way to the control.
    if (key == m_last.event && key->timestamp() == m_last.timestamp &&
        (!m_last.receiver || (widget != m_last.receiver && widget->isAncestorOf(m_last.receiver))))
        return false;
    if (widget != keyReceiver(m_window))
        return false;
    m_last = {key, key->timestamp(), widget};
    bool swallow = true;
    ui::guard([&] { swallow = m_handler(key); });
    return swallow;
}

} // namespace pesagem::framework
