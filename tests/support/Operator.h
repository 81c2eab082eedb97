#pragma once
/// What the operator does to real widgets, for tests that drive them: a window brought up and
/// made active, a modal dialog driven and left, keys typed where the keyboard sends them (the
/// focused control, or else the active window), looked up again for every key, since a key may
/// move the focus (a grid opens a cell editor on the first key typed into it).
///
///     ASSERT_TRUE(test::showActive(window));
///     test::retype(edit, QStringLiteral("150,5"));   // in place of what the edit shows
///     test::typeKey(Qt::Key_Return);                 // leaves it: Enter acts as Tab
///     test::typeText(QStringLiteral("12"));          // into whatever has the focus now
///
///     ui::ScopedModalRunner runner(test::driveDialog([&](QWidget *lookup) {
///         test::lookUp(*lookup, QStringLiteral("boi"));
///     }));                                           // then the call that opens the dialog

#include "platform/ui/Modal.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QString>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <utility>

namespace pesagem::test {

/// Shows `window` and makes it the active window, as a real modal run or the operator's click
/// would; false when it did not become active in time.
[[nodiscard]] inline bool showActive(QWidget *window)
{
    window->show();
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}

/// A modal runner (ui::ScopedModalRunner) for a dialog driven as the operator drives it: shown
/// and active, then `drive` acting on it; a dialog that `drive` left open is cancelled.
inline ui::ModalRunner driveDialog(std::function<void(QWidget *dialog)> drive)
{
    return [drive = std::move(drive)](QWidget *dialog) {
        ASSERT_TRUE(showActive(dialog));
        drive(dialog);
        if (dialog->isVisible())
            if (auto *d = qobject_cast<QDialog *>(dialog))
                d->reject();
    };
}

/// Types `text` over what the lookup dialog's search box ("Word_Search") holds and presses Enter
/// in it. The text is put in as typed (QTest types ASCII only).
inline void lookUp(QWidget &lookup, const QString &text)
{
    auto *search = lookup.findChild<QLineEdit *>(QStringLiteral("Word_Search"));
    ASSERT_NE(search, nullptr);
    search->setFocus();
    search->selectAll();
    search->insert(text);
    QTest::keyClick(search, Qt::Key_Return);
}

/// Where the operator's keys go: the focused control, or else the active window (nullptr when
/// neither).
inline QWidget *keyTarget()
{
    QWidget *target = QApplication::focusWidget();
    return target ? target : QApplication::activeWindow();
}

/// Types `key` where the keys go, then lets what it started (a posted event, a deferred close)
/// run, as the event loop would before the operator's next key.
inline void typeKey(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget *target = keyTarget();
    ASSERT_NE(target, nullptr) << "no control has the focus and no window is active";
    QTest::keyClick(target, Qt::Key(key), modifiers);
    QApplication::processEvents();
}

/// Types `text` key by key where the keys go.
inline void typeText(const QString &text)
{
    for (const QChar c : text) {
        QWidget *target = keyTarget();
        ASSERT_NE(target, nullptr) << "no control has the focus and no window is active";
        QTest::keyClick(target, c.toLatin1());
    }
}

/// Types `text` into `edit` in place of what it shows, as the operator does: the focus put in
/// it, its text selected, then the keys (Delete for an empty text). The focus stays in it.
inline void retype(QLineEdit *edit, const QString &text)
{
    ASSERT_NE(edit, nullptr);
    edit->setFocus(Qt::TabFocusReason);
    edit->selectAll();
    if (text.isEmpty())
        QTest::keyClick(edit, Qt::Key_Delete);
    else
        QTest::keyClicks(edit, text);
}

} // namespace pesagem::test
