#pragma once
/// A read-only text bound to a field of a query: the field's display text on the current row
/// (the weighing window's totals, the descriptions beside code fields).
///
///     auto *total = new ui::DbText(this);
///     total->setObjectName(QStringLiteral("DBText2"));
///     total->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
///     total->bind(Q_Total, QStringLiteral("PESO_TOTAL"));

#include "platform/ui/DbFieldLink.h"

#include <QLabel>

namespace pesagem::ui {

class DbText : public QLabel {
    Q_OBJECT
public:
    explicit DbText(QWidget *parent = nullptr);

    void bind(db::Query *query, const QString &fieldName);
    db::Query *query() const { return m_link->query(); }
    QString fieldName() const { return m_link->fieldName(); }

private:
    void showValue();

    DbFieldLink *m_link;
};

} // namespace pesagem::ui
