#pragma once
/// The data-aware grid of the module's windows: the rows of a db::Query in a table whose
/// current row is the query's current row. The list windows, the record editors and the lookup
/// dialog show their queries in it.
///
///     DBGrid1 = new ui::DataGrid(this);
///     DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
///     DBGrid1->setQuery(MainTable);
///     DBGrid1->setColumns({ui::GridColumn("CARCACA1", "Número").asReadOnly(),
///                          ui::GridColumn("PESO1", "Peso1").asBold().withColor(QColor(255, 255, 200))});
///     connect(DBGrid1, &ui::DataGrid::titleClicked, this, guarded([this](int c) { CliqueTitulo(c); }));
///
/// Moving in the grid moves the query (posting the row it leaves; when the post is refused the
/// grid stays on the row), and moving the query moves the grid. Typing in a cell puts the query
/// in edit; the text is written into the field when the cell is left, and a text the field
/// refuses ("abc" in a number) is reported through the error handler while the cell stays in
/// edit with the text. Keys: Insert inserts a row, Down on the last row appends one (a window
/// refuses new rows by throwing db::Abort in beforeInsert), Escape cancels the row being edited
/// (with a cell editor open, the first Escape only drops the cell's text). A read-only grid
/// only browses.
///
/// A two-level header: setBands() names the bands and each column's `band` says which band it
/// lies under; a column outside every band shows its title over both levels. A band whose
/// columns are all hidden disappears with them.

#include "platform/ui/DbTableModel.h"

#include <QPointer>
#include <QStringList>
#include <QTableView>

namespace pesagem::ui {

class DataGrid : public QTableView {
    Q_OBJECT
public:
    explicit DataGrid(QWidget *parent = nullptr);

    /// Shows `query` (not owned); nullptr empties the grid.
    void setQuery(db::Query *query);
    db::Query *query() const;
    DbTableModel *tableModel() const { return m_model; }

    /// Declares the columns in order; an empty list shows every field of the query.
    void setColumns(const QList<GridColumn> &columns);
    /// Number of grid columns (hidden ones included), as VCL counts Columns.
    int gridColumnCount() const { return m_model->columnCount(); }
    const GridColumn &gridColumn(int column) const { return m_model->column(column); }
    /// The field name of grid column `column`.
    QString columnFieldName(int column) const;
    void setColumnReadOnly(int column, bool readOnly);
    void setColumnVisible(int column, bool visible);
    bool isColumnVisible(int column) const;
    void setColumnTitle(int column, const QString &title);

    /// The titles of the bands of a two-level header (empty: one level).
    void setBands(const QStringList &titles);
    QStringList bands() const { return m_bands; }
    /// Whether band `band` shows (it has at least one visible column).
    bool isBandVisible(int band) const;

    /// The selected (current) column, from 0.
    int selectedIndex() const;
    void setSelectedIndex(int column);

    /// A read-only grid does not edit, insert or append rows.
    void setReadOnly(bool readOnly);
    bool isReadOnly() const { return m_model->isReadOnly(); }
    /// Whether a cell editor is open.
    bool isEditing() const { return state() == QAbstractItemView::EditingState; }
    /// Writes an open cell editor into its field and closes it; false when the field refused
    /// the text (the cell stays in edit with it). True when no editor is open.
    bool submitEditor();

signals:
    /// A column title was clicked (the lower level of a two-level header).
    void titleClicked(int column);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void commitData(QWidget *editor) override;
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    friend class GridDelegate;
    bool canChangeRows() const;
    void followQuery();
    void moveCurrent(int row, int column);
    void applyVisibility();
    void applyWidths();
    /// Called by the delegate when a cell editor opens on `index`.
    bool beginCellEdit(const QModelIndex &index);

    DbTableModel *m_model;
    QStringList m_bands;
    int m_selectedColumn = 0;
    bool m_syncing = false;
    bool m_committing = false;
    bool m_widthsFitted = false;
    QPointer<QWidget> m_keepEditor;
    /// The editor whose text was last refused, and that text (reported once).
    QPointer<QWidget> m_refusedEditor;
    QVariant m_refusedValue;
    QPersistentModelIndex m_editIndex;
    QPointer<db::Query> m_query;
};

} // namespace pesagem::ui
