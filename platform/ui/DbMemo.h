#pragma once
/// A multi-line text bound to a field of a query (observations, long texts). It shows the
/// field of the current row, puts the query in edit when the operator types, and writes the
/// text into the field when it loses the focus. Tab leaves the memo; Enter starts a new line.

#include "platform/ui/DbFieldLink.h"

#include <QPlainTextEdit>

namespace pesagem::ui {

class DbMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit DbMemo(QWidget *parent = nullptr);

    void bind(db::Query *query, const QString &fieldName);
    db::Query *query() const { return m_link->query(); }
    QString fieldName() const { return m_link->fieldName(); }

    void setReadOnly(bool readOnly);
    bool isReadOnly() const { return m_readOnly; }

    /// Writes the typed text into the field, if any was typed; throws when the field refuses it.
    void updateRecord();
    /// Whether text was typed since the field was last shown.
    bool isModified() const;

protected:
    void focusOutEvent(QFocusEvent *event) override;

private:
    void showValue(bool force);
    void onTextChanged();

    DbFieldLink *m_link;
    bool m_readOnly = false;
    bool m_showing = false;
};

} // namespace pesagem::ui
