#pragma once
/// Message dialogs of the module: the standard dialogs (warning, error, information,
/// confirmation, each with its buttons) and the message box with a caller's title ("Atenção").
/// Titles and button texts follow the active language of the translation dispatcher.
///
///     if (messageDlg(QStringLiteral("Confirma exclusão?"), MsgKind::Confirmation,
///                    Button::Yes | Button::No) != Button::Yes)
///         return;
///     messageBox(QStringLiteral("Atenção! Lote não selecionado!"), QStringLiteral("Atenção"),
///                MsgKind::Warning);
///
/// Tests answer dialogs through DialogSeam: while a responder is installed, no dialog is
/// shown; each request is recorded and the responder's answer is returned.

#include <QFlags>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

namespace pesagem::ui {

enum class MsgKind { Warning, Error, Information, Confirmation, None };

enum class Button { None = 0, Ok = 1, Cancel = 2, Yes = 4, No = 8 };
Q_DECLARE_FLAGS(Buttons, Button)
Q_DECLARE_OPERATORS_FOR_FLAGS(Buttons)

/// Standard message dialog; returns the button pressed (Cancel when closed otherwise, or No
/// when there is no Cancel button). `defaultButton` is the one Enter presses (None: the first
/// of `buttons`); a question whose Yes does something that cannot be undone defaults to No.
Button messageDlg(const QString &text, MsgKind kind, Buttons buttons, QWidget *parent = nullptr,
                  Button defaultButton = Button::None);

/// Message box with the caller's title (the module uses "Atenção"), kind and buttons.
Button messageBox(const QString &text, const QString &title, MsgKind kind = MsgKind::Warning,
                  Buttons buttons = Button::Ok, QWidget *parent = nullptr);

/// Title of a standard dialog of `kind` in the active language ("Advertência", "Erro"...).
QString dialogTitle(MsgKind kind);
/// Text of a button in the active language ("&Sim", "&Não", "Cancela", "OK").
QString buttonText(Button button);

/// One dialog request, as recorded by the seam.
struct DialogRecord {
    MsgKind kind;
    QString title;
    QString text;
    Buttons buttons;
    Button defaultButton = Button::None; ///< the one Enter presses (None: the first of `buttons`)
};

class DialogSeam {
public:
    using Responder = std::function<Button(const DialogRecord &)>;
    /// From now on dialogs are answered by `responder` instead of being shown.
    static void install(Responder responder);
    /// Dialogs are shown again; the record is kept until clear().
    static void uninstall();
    static bool installed();
    static const QList<DialogRecord> &records();
    static void clear();
    /// Answers `answer` to every dialog.
    static Responder always(Button answer);
};

/// Installs a responder for the scope of a test and removes it at the end.
class ScopedDialogResponder {
public:
    explicit ScopedDialogResponder(DialogSeam::Responder responder)
    {
        DialogSeam::clear();
        DialogSeam::install(std::move(responder));
    }
    ~ScopedDialogResponder() { DialogSeam::uninstall(); }
    ScopedDialogResponder(const ScopedDialogResponder &) = delete;
    ScopedDialogResponder &operator=(const ScopedDialogResponder &) = delete;
    const QList<DialogRecord> &records() const { return DialogSeam::records(); }
};

} // namespace pesagem::ui
