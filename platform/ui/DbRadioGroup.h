#pragma once
/// A group of radio buttons bound to a field of a query, each button storing its own value
/// (the import layout's file format: 'B' fixed positions, 'C' delimited).
///
///     auto *group = new ui::DbRadioGroup(this);
///     group->setObjectName(QStringLiteral("cxDBRadioGroup1"));
///     group->addItem(QStringLiteral("Campos de Tamanho Fixo"), QStringLiteral("B"));
///     group->addItem(QStringLiteral("Campos Separados por Vírgula (CSV)"), QStringLiteral("C"));
///     group->setColumns(2);
///     group->bind(MainTable, QStringLiteral("FORMATO_ARQUIVO"));
///     connect(group, &ui::DbRadioGroup::itemClicked, this, guarded([this](int) { AtualizarColunasPosicao();
///     }));
///
/// A click writes the button's value at once (putting the query in edit), then emits
/// itemClicked; a value that matches no button leaves every button unchecked (itemIndex -1).

#include "platform/ui/DbFieldLink.h"

#include <QGroupBox>
#include <QStringList>

class QButtonGroup;
class QGridLayout;
class QRadioButton;

namespace pesagem::ui {

class DbRadioGroup : public QGroupBox {
    Q_OBJECT
public:
    explicit DbRadioGroup(QWidget *parent = nullptr);
    explicit DbRadioGroup(const QString &title, QWidget *parent = nullptr);

    void bind(db::Query *query, const QString &fieldName);
    db::Query *query() const { return m_link->query(); }
    QString fieldName() const { return m_link->fieldName(); }

    /// Adds a button with `caption` that stores `value`; returns its index.
    int addItem(const QString &caption, const QString &value);
    int count() const { return int(m_values.size()); }
    QRadioButton *button(int index) const;
    QString value(int index) const { return m_values.value(index); }

    /// Buttons are laid out in this many columns, filled column by column.
    void setColumns(int columns);
    int columns() const { return m_columns; }

    /// The checked button, -1 when none.
    int itemIndex() const;

    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }
    bool isReadOnly() const { return m_readOnly; }

signals:
    /// The operator clicked button `index` and its value was written.
    void itemClicked(int index);

private:
    void showValue();
    void onClicked(int index);
    void relayout();
    void check(int index);

    DbFieldLink *m_link;
    QButtonGroup *m_group;
    QGridLayout *m_layout;
    QStringList m_values;
    int m_columns = 1;
    bool m_readOnly = false;
};

} // namespace pesagem::ui
