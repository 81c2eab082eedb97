/*
 * Builds and shows the module's message dialogs, with titles and button texts in the active
 * language. While a test responder is installed, it records each request and returns the
 * responder's answer instead of showing anything. messageDlg takes its title from dialogTitle and
 * messageBox takes the caller's; both go through show. show maps the Buttons flags to QMessageBox
 * buttons and turns the clicked one back into a Button. The responder and the record list are
 * process-wide and shared with DialogSeam.
 */
#include "platform/ui/Dialogs.h"

#include "platform/ui/LangDispatcher.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace pesagem::ui {

namespace {

// Empty until DialogSeam::install; whether it is set decides between recording and showing.
DialogSeam::Responder g_responder;
// Grows only while a responder is installed, and empties only through DialogSeam::clear, so
// uninstalling keeps what was recorded.
QList<DialogRecord> g_records;

// Falls back to Portuguese while no dispatcher has been published, so dialogs work before the data
// module exists.
int language()
{
    const LangDispatcher *d = LangDispatcher::main();
    return d ? d->activeLanguage() : Portuguese;
}

QMessageBox::Icon iconOf(MsgKind kind)
{
    switch (kind) {
    case MsgKind::Warning:
        return QMessageBox::Warning;
    case MsgKind::Error:
        return QMessageBox::Critical;
    case MsgKind::Information:
        return QMessageBox::Information;
    case MsgKind::Confirmation:
        return QMessageBox::Question;
    case MsgKind::None:
        break;
    }
    return QMessageBox::NoIcon;
}

Button show(const QString &title, const QString &text, MsgKind kind, Buttons buttons, QWidget *parent,
            Button defaultButton = Button::None)
{
    const DialogRecord record{kind, title, text, buttons, defaultButton};
    // The request is appended before the responder runs, so it stays in the record even if the
    // responder throws.
    if (g_responder) {
        g_records.append(record);
        return g_responder(record);
    }
    // Texts written for the original dialogs break lines with a lone carriage return too.
    QString shown = text;
    // "\r\n" is replaced first, so a pair becomes one newline rather than two.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QMessageBox box(iconOf(kind), title, shown, QMessageBox::NoButton,
                    parent ? parent : QApplication::activeWindow());
    // Pairs each added button widget with its Button, in Yes, No, Ok, Cancel order, to translate
    // the click back.
    QList<QPair<QAbstractButton *, Button>> map;
    auto add = [&](Button b, QMessageBox::ButtonRole role) {
        if (buttons.testFlag(b))
            map.append({box.addButton(buttonText(b), role), b});
    };
    add(Button::Yes, QMessageBox::YesRole);
    add(Button::No, QMessageBox::NoRole);
    add(Button::Ok, QMessageBox::AcceptRole);
    add(Button::Cancel, QMessageBox::RejectRole);
    // When `buttons` holds none of the four flags (Button::None), a single OK is added so the box
    // can still be closed; the answer is then Ok.
    if (map.isEmpty())
        map.append({box.addButton(buttonText(Button::Ok), QMessageBox::AcceptRole), Button::Ok});
    // The default starts as the first added button and is replaced by `defaultButton` only if that
    // one was added; e.g. Yes|No with None gives Yes.
    QAbstractButton *padrao = map.front().first;
    for (const auto &[widget, b] : map)
        if (b == defaultButton)
            padrao = widget;
    box.setDefaultButton(qobject_cast<QPushButton *>(padrao));
    box.exec();
    for (const auto &[widget, b] : map)
        if (box.clickedButton() == widget)
            return b;
    // When no mapped button was clicked, the answer is Cancel if offered, else No, else Ok.
    return buttons.testFlag(Button::Cancel) ? Button::Cancel
           : buttons.testFlag(Button::No)   ? Button::No
                                            : Button::Ok;
}

} // namespace

QString dialogTitle(MsgKind kind)
{
    switch (kind) {
    case MsgKind::Warning:
        // The empty Spanish text makes pick return the Portuguese one.
        return LangDispatcher::pick({QStringLiteral("Advertência"), {}, QStringLiteral("Warning")},
                                    language());
    case MsgKind::Error:
        return LangDispatcher::pick(
            {QStringLiteral("Erro"), QStringLiteral("Error"), QStringLiteral("Error")}, language());
    case MsgKind::Information:
        return LangDispatcher::pick(
            {QStringLiteral("Informação"), QStringLiteral("Informacíon"), QStringLiteral("Information")},
            language());
    case MsgKind::Confirmation:
        return LangDispatcher::pick({QStringLiteral("Confirmação"), {}, QStringLiteral("Confirm")},
                                    language());
    case MsgKind::None:
        break;
    }
    return {};
}

QString buttonText(Button button)
{
    switch (button) {
    case Button::Yes:
        return LangDispatcher::pick({QStringLiteral("&Sim"), QStringLiteral("&Si"), QStringLiteral("&Yes")},
                                    language());
    case Button::No:
        return LangDispatcher::pick({QStringLiteral("&Não"), QStringLiteral("&No"), QStringLiteral("&No")},
                                    language());
    case Button::Cancel:
        return LangDispatcher::pick(
            {QStringLiteral("Cancela"), QStringLiteral("Cancela"), QStringLiteral("Cancel")}, language());
    case Button::Ok:
        // The same text is returned in every language.
        return QStringLiteral("OK");
    case Button::None:
        break;
    }
    return {};
}

Button messageDlg(const QString &text, MsgKind kind, Buttons buttons, QWidget *parent, Button defaultButton)
{
    return show(dialogTitle(kind), text, kind, buttons, parent, defaultButton);
}

Button messageBox(const QString &text, const QString &title, MsgKind kind, Buttons buttons, QWidget *parent)
{
    return show(title, text, kind, buttons, parent);
}

// Replaces any earlier responder; records already taken are kept.
void DialogSeam::install(Responder responder)
{
    g_responder = std::move(responder);
}
void DialogSeam::uninstall()
{
    g_responder = nullptr;
}
bool DialogSeam::installed()
{
    return static_cast<bool>(g_responder);
}
const QList<DialogRecord> &DialogSeam::records()
{
    return g_records;
}
void DialogSeam::clear()
{
    g_records.clear();
}
DialogSeam::Responder DialogSeam::always(Button answer)
{
    // The returned responder ignores the request and gives the same answer each time.
    return [answer](const DialogRecord &) { return answer; };
}

} // namespace pesagem::ui
