#pragma once
/// A check box bound to a field of a query that stores one text when checked and another when
/// not ("1" and "0"); the import layout window uses it for VALIDAR_QUANTIDADE_CABECAS.
///
///     auto *box = new ui::DbCheckBox(QStringLiteral("Validar Quantidade Importada x Recebida"), this);
///     box->setValueChecked(QStringLiteral("1"));
///     box->setValueUnchecked(QStringLiteral("0"));
///     box->bind(MainTable, QStringLiteral("VALIDAR_QUANTIDADE_CABECAS"));
///
/// A click writes the value at once (putting the query in edit); a value that is neither of the
/// two shows unchecked.

#include "platform/ui/DbFieldLink.h"

#include <QCheckBox>

namespace pesagem::ui {

class DbCheckBox : public QCheckBox {
    Q_OBJECT
public:
    explicit DbCheckBox(QWidget *parent = nullptr);
    explicit DbCheckBox(const QString &text, QWidget *parent = nullptr);

    void bind(db::Query *query, const QString &fieldName);
    db::Query *query() const { return m_link->query(); }
    QString fieldName() const { return m_link->fieldName(); }

    void setValueChecked(const QString &value);
    QString valueChecked() const { return m_checked; }
    void setValueUnchecked(const QString &value);
    QString valueUnchecked() const { return m_unchecked; }

    /// A read-only box ignores clicks; it is read-only as well while the field cannot be written.
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }
    bool isReadOnly() const { return m_readOnly; }

protected:
    void nextCheckState() override;

private:
    void showValue();

    DbFieldLink *m_link;
    QString m_checked = QStringLiteral("1");
    QString m_unchecked = QStringLiteral("0");
    bool m_readOnly = false;
};

} // namespace pesagem::ui
