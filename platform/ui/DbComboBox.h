#pragma once
/// A drop-down list bound to a field of a query: fixed items, each with the value it stores
/// (the item's text when no value is given). The filter dialog's connector, column and operator
/// lists use it.
///
///     auto *combo = new ui::DbComboBox(this);
///     combo->addItem(QStringLiteral("E"));                          // stores "E"
///     combo->addItem(QStringLiteral("Campos Separados"), QStringLiteral("C"));
///     combo->bind(Q_Criterio, QStringLiteral("CONECTOR"));
///
/// Choosing an item writes its value at once (putting the query in edit) and then emits
/// valueChosen; a value that matches no item shows no item.

#include "platform/ui/DbFieldLink.h"

#include <QComboBox>

namespace pesagem::ui {

class DbComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit DbComboBox(QWidget *parent = nullptr);

    void bind(db::Query *query, const QString &fieldName);
    db::Query *query() const { return m_link->query(); }
    QString fieldName() const { return m_link->fieldName(); }

    /// The value item `index` stores: its data, or its text when it has none.
    QString storedValue(int index) const;

    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }
    bool isReadOnly() const { return m_readOnly; }

    /// Shows the field's value again (after the items changed).
    void reset() { showValue(); }

signals:
    /// The operator chose item `index` and its value was written.
    void valueChosen(int index);

protected:
    void showPopup() override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    bool locked() const { return m_readOnly || !m_link->canModify(); }
    void showValue();
    void onActivated(int index);

    DbFieldLink *m_link;
    bool m_readOnly = false;
};

} // namespace pesagem::ui
