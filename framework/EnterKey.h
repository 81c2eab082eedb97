#pragma once
/// The Enter key of the framework windows and the key preview that carries it: Enter steps
/// through a data grid's columns, keeps its line break in a memo and acts as Tab anywhere
/// else. Used by TF_Single_Form5, the entry grid and the record editor windows.
///
///     // in a window that wants the Enter handling (key preview on):
///     new KeyPreview(this, [this](QKeyEvent *e) { return applyEnterKey(this, e); });

#include <QObject>
#include <QPointer>

#include <functional>

class QKeyEvent;
class QTableView;
class QWidget;

namespace pesagem::framework {

/// What Enter does in a memo (QPlainTextEdit, QTextEdit and their descendants).
enum class MemoEnter {
    NewLine,    ///< the memo keeps the Enter and starts a new line (base forms, record editor)
    NextControl ///< the memo is treated as any other control (entry grid window)
};

/// True for Enter of the main keyboard or of the numeric keypad, alone or with Shift.
/// With Ctrl or Alt it is a shortcut, not the Enter character.
bool isEnterKey(const QKeyEvent *event);

/// Applies the Enter rule of `window` to `event`, which is addressed to the window's active
/// control (or to the window when no control has the focus). Returns true when the key is
/// swallowed; false when it must go on to the control (not Enter, a data grid, a memo).
///
/// - data grid (a QTableView or a cell editor inside one): the grid's current column moves
///   one visible column to the right, from the last back to the first; the key goes on;
/// - memo: nothing happens, the key goes on (with MemoEnter::NewLine);
/// - anything else: the focus moves to the next control in tab order, or to the first one
///   when no control has the focus; the key is swallowed.
bool applyEnterKey(QWidget *window, QKeyEvent *event, MemoEnter memo = MemoEnter::NewLine);

/// Gives the focus to the control after `window`'s focused control in tab order (wrapping
/// round), or to the first control when none has the focus. Returns the control, or nullptr
/// when the window has no control that takes the focus by Tab.
QWidget *focusNextControl(QWidget *window);

/// Moves `grid`'s current index to the next visible column of the same row (the first row
/// when there is no current row), wrapping from the last visible column to the first.
/// Does nothing on a grid without rows or visible columns.
void stepGridColumn(QTableView *grid);

/// Key preview: lets a window see every key press addressed to its active control (or to
/// itself when no control has the focus) before the control does. The handler returns true
/// to swallow the key. The preview is a child of the window and ends with it; the handler
/// runs through the guard (a failure shows the error and swallows the key).
class KeyPreview : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<bool(QKeyEvent *event)>;
    KeyPreview(QWidget *window, Handler handler);
    ~KeyPreview() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_window;
    Handler m_handler;
    /// The key press last shown to the handler, to know it again while it climbs.
    struct Seen {
        const QKeyEvent *event = nullptr;
        quint64 timestamp = 0;
        QPointer<QWidget> receiver;
    } m_last;
};

} // namespace pesagem::framework
