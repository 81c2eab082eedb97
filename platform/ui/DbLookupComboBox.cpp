/*
 * Fills a non-editable combo box from every row of a source query, showing one field's display
 * text and keeping another field's value as each item's data, and moves the query to the row the
 * operator picks. The list is rebuilt whenever the query opens, closes or resets its rows, and the
 * key chosen before the rebuild stays chosen if it is still listed. A pick comes in through
 * activated and reaches choose, which locates the key in the query; hiding the popup queues
 * closeUp, so it runs after the pick is handled.
 */
#include "platform/ui/DbLookupComboBox.h"

#include "platform/db/Query.h"
#include "platform/ui/Guard.h"

namespace pesagem::ui {

DbLookupComboBox::DbLookupComboBox(QWidget *parent) : QComboBox(parent)
{
    setEditable(false);
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
    connect(this, &QComboBox::activated, this, guarded([this](int index) { choose(index); }));
}

void DbLookupComboBox::setListSource(db::Query *query, const QString &keyField, const QString &listField)
{
    // Only the old query's connections to this box are dropped, so rebinding never leaves a second
    // reload hooked up.
    if (m_query)
        disconnect(m_query, nullptr, this, nullptr);
    m_query = query;
    m_keyField = keyField;
    m_listField = listField;
    if (m_query) {
        connect(m_query, &db::Query::opened, this, [this] { reload(); });
        connect(m_query, &db::Query::closed, this, [this] { reload(); });
        connect(m_query, &db::Query::rowsReset, this, [this] { reload(); });
    }
    reload();
}

void DbLookupComboBox::reload()
{
    // Read before clear, which would lose the current selection.
    const QVariant chosen = keyValue();
    // Blocks the box's own signals while the items are cleared, refilled and reselected, so
    // listeners see no index changes from a rebuild.
    QSignalBlocker block(this);
    clear();
    if (!m_query || !m_query->isOpen())
        return;
    const int key = m_query->fieldByName(m_keyField).index();
    const int text = m_query->fieldByName(m_listField).index();
    for (int row = 0; row < m_query->recordCount(); ++row)
        addItem(m_query->field(text).displayText(m_query->valueAt(row, text)), m_query->valueAt(row, key));
    // findData gives -1 when the old key is no longer listed, leaving no selection: key 3 chosen
    // before, rows now keyed 1 and 2, so the index stays -1.
    setCurrentIndex(-1);
    if (chosen.isValid()) {
        const int index = findData(chosen);
        setCurrentIndex(index);
    }
}

QVariant DbLookupComboBox::keyValue() const
{
    return currentIndex() < 0 ? QVariant() : currentData();
}

void DbLookupComboBox::setKeyValue(const QVariant &key)
{
    int found = -1;
    // The loop stops at the first matching item.
    for (int i = 0; i < count() && found < 0; ++i) {
        const QVariant item = itemData(i);
        bool a = false;
        bool b = false;
        const double x = item.toDouble(&a);
        const double y = key.toDouble(&b);
        // When both sides convert to double they are compared as numbers, so an item holding the
        // number 5 matches the key "5"; otherwise the variants must be equal.
        if ((a && b) ? x == y : item == key)
            found = i;
    }
    {
        // The index is set without signals; choose below positions the query explicitly, and only
        // when the key was found.
        QSignalBlocker block(this);
        setCurrentIndex(found);
    }
    if (found >= 0)
        choose(found);
}

void DbLookupComboBox::choose(int index)
{
    // An index of -1 or a closed or absent query leaves the query where it is.
    if (!m_query || !m_query->isOpen() || index < 0)
        return;
    m_query->locate(m_keyField, itemData(index));
}

void DbLookupComboBox::showPopup()
{
    // Marks an opening so hidePopup queues closeUp once per opening, even if hidePopup is called
    // again.
    m_popupOpen = true;
    QComboBox::showPopup();
}

void DbLookupComboBox::hidePopup()
{
    QComboBox::hidePopup();
    if (m_popupOpen) {
        m_popupOpen = false;
        // The pick (activated) is handled after hidePopup returns: close up after it.
        QMetaObject::invokeMethod(this, &DbLookupComboBox::closeUp, Qt::QueuedConnection);
    }
}

} // namespace pesagem::ui
