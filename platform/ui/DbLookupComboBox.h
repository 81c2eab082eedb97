#pragma once
/// A drop-down list over the rows of a query (the weighing window's company list): shows one
/// field of every row, is keyed by another, and positions the query on the row the operator
/// picks. closeUp is emitted each time the list closes, whether or not the choice changed.
///
///     DBLookupComboBox1 = new ui::DbLookupComboBox(this);
///     DBLookupComboBox1->setListSource(Q_Empresa, "CODIGO_EMPRESA", "RAZAO_SOCIAL");
///     DBLookupComboBox1->setKeyValue(common::EmpresaAtual());   // no selection when absent
///     connect(DBLookupComboBox1, &ui::DbLookupComboBox::closeUp, this, guarded([this] { ... }));

#include <QComboBox>
#include <QPointer>
#include <QVariant>

namespace pesagem::db {
class Query;
}

namespace pesagem::ui {

class DbLookupComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit DbLookupComboBox(QWidget *parent = nullptr);

    /// The rows of `query` (not owned), keyed by `keyField` and shown by `listField`. The list
    /// is re-read whenever the query is opened or closed.
    void setListSource(db::Query *query, const QString &keyField, const QString &listField);

    /// The key of the chosen row, or null when nothing is chosen.
    QVariant keyValue() const;
    /// Chooses the row whose key equals `key` (numbers compared as numbers) and positions the
    /// query on it; a key that is not listed leaves no selection and the query where it is.
    void setKeyValue(const QVariant &key);

    void showPopup() override;
    void hidePopup() override;

signals:
    /// The list closed (after a pick, or without one).
    void closeUp();

private:
    void reload();
    void choose(int index);

    QPointer<db::Query> m_query;
    QString m_keyField;
    QString m_listField;
    bool m_popupOpen = false;
};

} // namespace pesagem::ui
