/*
 * Shows one field of the linked query's current row in a plain-text editor and writes the typed
 * text back into it. A new row forces the shown text to be reloaded, while a change in the row's
 * data reloads only when nothing was typed; the document's modified flag is what records typing.
 * The first keystroke puts the query in edit, and losing the focus writes the text through
 * updateRecord.
 */
#include "platform/ui/DbMemo.h"

#include "platform/db/Query.h"
#include "platform/ui/Guard.h"

#include <QFocusEvent>
#include <QTextDocument>

namespace pesagem::ui {

DbMemo::DbMemo(QWidget *parent) : QPlainTextEdit(parent), m_link(new DbFieldLink(this))
{
    setTabChangesFocus(true);
    connect(m_link, &DbFieldLink::recordChanged, this, [this] { showValue(true); });
    connect(m_link, &DbFieldLink::dataChanged, this, [this] { showValue(false); });
    connect(this, &QPlainTextEdit::textChanged, this, &DbMemo::onTextChanged);
    showValue(true);
}

void DbMemo::bind(db::Query *query, const QString &fieldName)
{
    m_link->bind(query, fieldName);
}

void DbMemo::setReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    showValue(false);
}

bool DbMemo::isModified() const
{
    return document()->isModified();
}

void DbMemo::showValue(bool force)
{
    // Recomputed on every show, since the query's state decides whether the field can be written
    // now.
    QPlainTextEdit::setReadOnly(m_readOnly || !m_link->canModify());
    // An unforced refresh keeps typed text, so a dataChanged from the query never wipes it.
    if (!force && isModified())
        return;
    const db::Field *f = m_link->field();
    const QString text = f ? f->asString() : QString();
    // Tells onTextChanged the change comes from here, so loading a value never starts an edit.
    m_showing = true;
    if (text != toPlainText())
        setPlainText(text);
    document()->setModified(false);
    m_showing = false;
}

void DbMemo::onTextChanged()
{
    if (m_showing || m_link->isEditing())
        return;
    // When putting the query in edit fails, the field's value is shown again, dropping the
    // keystroke.
    if (!guard([this] { m_link->edit(); }))
        showValue(true);
}

void DbMemo::updateRecord()
{
    if (!isModified() || !m_link->field())
        return;
    m_link->write(toPlainText());
    // Cleared only after a successful write; when write throws, the text stays marked as typed.
    document()->setModified(false);
}

void DbMemo::focusOutEvent(QFocusEvent *event)
{
    QPlainTextEdit::focusOutEvent(event);
    // Focus moving to another window or a popup does not write; the typed text stays pending.
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason)
        return;
    guard([this] { updateRecord(); });
}

} // namespace pesagem::ui
