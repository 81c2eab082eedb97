#pragma once
/// A line edit bound to a field of a query (the record editors' and the layout window's code
/// fields). It shows the field of the current row (the display text, or the plain value while it
/// has the focus), puts the query in edit when the operator starts typing, and writes the text
/// into the field when it loses the focus or Enter is pressed.
///
///     auto *edit = new ui::DbEdit(this);
///     edit->setObjectName(QStringLiteral("DBEditGenero"));
///     edit->bind(MainTable, QStringLiteral("ID_ESPECIE_PADRAO"));
///
/// A text the field refuses ("abc" in a number) is reported through the error handler and
/// stays in the edit; updateRecord() writes at once and throws instead (a save that must stop).

#include "platform/ui/DbFieldLink.h"

#include <QLineEdit>

namespace pesagem::ui {

class DbEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit DbEdit(QWidget *parent = nullptr);

    /// Binds to field `fieldName` of `query` (not owned).
    void bind(db::Query *query, const QString &fieldName);
    db::Query *query() const { return m_link->query(); }
    QString fieldName() const { return m_link->fieldName(); }
    db::Field *field() const { return m_link->field(); }

    /// Read-only by the window's choice; the edit is also read-only while the field cannot be
    /// written (closed or read-only query, read-only field).
    void setReadOnly(bool readOnly);
    bool isReadOnly() const { return m_readOnly; }

    /// Writes the typed text into the field, if any was typed; throws ConvertError or DbError
    /// when the field refuses it (the text stays).
    void updateRecord();
    /// Shows the field's value again, dropping what was typed.
    void reset();
    /// Whether text was typed since the field was last shown.
    bool isTyped() const { return m_typed; }

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void showValue(bool force);
    void onTextEdited();

    DbFieldLink *m_link;
    bool m_readOnly = false;
    bool m_typed = false;
};

} // namespace pesagem::ui
