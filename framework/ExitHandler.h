#pragma once
/// The exit handler of a control on a record editor: what runs when the control hands the
/// focus to another control of its window, after a data-aware edit has written its text into
/// its field (the "...Exit" handlers that check a code and show its description).
/// TF_DetailGrid5::ExecutaOnExit detaches it, runs it once and attaches it again before a save.
///
///     setExitHandler(DBEditGenero, [this](QWidget *) { DBEditGeneroExit(); });
///
/// The handler runs through the guard when the focus moves on (a failure is shown, db::Abort
/// shows nothing). It does not run when the window only loses the activation (another window
/// or a message comes up), nor when a data-aware edit could not write its text (the edit has
/// then reported the conversion failure and keeps the text, so the next exit validates again).

#include <QWidget>

#include <functional>

namespace pesagem::framework {

using ExitHandler = std::function<void(QWidget *sender)>;

/// Sets the exit handler of `control`; an empty handler removes it.
void setExitHandler(QWidget *control, ExitHandler handler);
/// The exit handler of `control`; empty when it has none.
ExitHandler exitHandler(const QWidget *control);
/// Detaches the exit handler of `control` and returns it.
ExitHandler takeExitHandler(QWidget *control);

} // namespace pesagem::framework
