#include "platform/ui/DbEdit.h"

#include "platform/db/Query.h"
#include "platform/ui/Guard.h"

#include <QKeyEvent>

namespace pesagem::ui {

DbEdit::DbEdit(QWidget *parent) : QLineEdit(parent), m_link(new DbFieldLink(this))
{
    connect(m_link, &DbFieldLink::recordChanged, this, [this] { showValue(true); });
    connect(m_link, &DbFieldLink::dataChanged, this, [this] { showValue(false); });
    connect(this, &QLineEdit::textEdited, this, &DbEdit::onTextEdited);
    connect(this, &QLineEdit::returnPressed, this, [this] { guard([this] { updateRecord(); }); });
    showValue(true);
}

void DbEdit::bind(db::Query *query, const QString &fieldName)
{
    m_link->bind(query, fieldName);
}

void DbEdit::setReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    showValue(false);
}

void DbEdit::reset()
{
    showValue(true);
}

void DbEdit::showValue(bool force)
{
    const db::Field *f = m_link->field();
    QLineEdit::setReadOnly(m_readOnly || !m_link->canModify());
    setMaxLength(f && f->fieldClass() == db::FieldClass::Text && f->size() > 0 ? f->size() : 32767);
    if (!force && m_typed)
        return; // what the operator is typing stays until it is written or the row changes
    const QString text = !f ? QString() : hasFocus() ? fieldEditText(*f, f->value()) : f->displayText();
    m_typed = false;
    if (text != QLineEdit::text())
        setText(text);
    setModified(false);
}

void DbEdit::onTextEdited()
{
    m_typed = true;
    // the first key puts the query in edit; a query that refuses takes the key back
    if (m_link->isEditing())
        return;
    if (!guard([this] { m_link->edit(); }))
        showValue(true);
}

void DbEdit::updateRecord()
{
    if (!m_typed || !m_link->field())
        return;
    m_link->write(text());
    showValue(true);
}

void DbEdit::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    if (!m_typed)
        showValue(true);
}

void DbEdit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    // leaving the window (a dialog, a menu) is not leaving the edit
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason)
        return;
    if (guard([this] { updateRecord(); }))
        showValue(false);
}

void DbEdit::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && m_typed) {
        showValue(true); // the first Escape drops the typed text
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

} // namespace pesagem::ui
