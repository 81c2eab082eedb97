#pragma once
/// The table model behind a data grid: the rows of a db::Query as the grid shows them, with
/// the columns a window declares. Used by DataGrid; a window normally talks to the grid.
///
///     model->setQuery(MainTable);
///     model->setColumns({GridColumn("PESO1", "Peso1").asBold(),
///                        GridColumn("TOTAL", "Total").asReadOnly()});
///
/// Without declared columns the model shows one column per field of the query, titled by the
/// field's display label, rebuilt at every open (the lookup dialog's grid works so).
///
/// The model follows the query's signals: it resets on open, close and many-row changes,
/// inserts and removes rows as the query does, and repaints a row when its values or the
/// current row or state change. Cells show Field::displayText, so the field's display format
/// applies ("##,###,##0.00", "000"); the edit text is the plain text of the value ("1234,5").
/// Writing a cell puts the query in edit (moving to the row first) and sets the field from the
/// text by the module's conversions; a failure goes through ui::guard to the error handler.

#include "platform/db/Query.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QList>
#include <QPointer>
#include <QString>

#include <functional>

namespace pesagem::ui {

/// One column of a data grid, as a window declares it:
///
///     ui::GridColumn("PESO1", "Peso1").asBold().withColor(QColor(255, 255, 200))
///     ui::GridColumn("IMPORTAR", "Importar").asCheckBox("1", "0")
struct GridColumn {
    GridColumn() = default;
    GridColumn(const QString &fieldName, const QString &title = {}, int width = 0)
        : fieldName(fieldName), title(title), width(width)
    {
    }
    GridColumn(const char *fieldName, const char *title = "", int width = 0)
        : GridColumn(QString::fromUtf8(fieldName), QString::fromUtf8(title), width)
    {
    }

    GridColumn &asReadOnly(bool on = true) { return readOnly = on, *this; }
    GridColumn &asBold(bool on = true) { return bold = on, *this; }
    GridColumn &withFontSizeDelta(int points) { return fontSizeDelta = points, *this; }
    GridColumn &withColor(const QColor &background) { return color = background, *this; }
    GridColumn &withAlignment(Qt::Alignment a) { return alignment = a, *this; }
    GridColumn &asHidden(bool on = true) { return visible = !on, *this; }
    GridColumn &inBand(int index) { return band = index, *this; }
    /// The cell's tooltip, given the dataset and the row (an empty text: none).
    GridColumn &withToolTip(std::function<QString(const db::Query &, int row)> text)
    {
        return toolTip = std::move(text), *this;
    }
    GridColumn &asCheckBox(const QString &checked, const QString &unchecked)
    {
        checkedValue = checked;
        uncheckedValue = unchecked;
        return *this;
    }

    QString fieldName;
    /// The title; empty shows the field's display label.
    QString title;
    /// Width in pixels; 0 lets the grid fit the contents.
    int width = 0;
    bool readOnly = false;
    bool bold = false;
    /// Points added to the grid's font size (a "larger font" column).
    int fontSizeDelta = 0;
    /// Background of the cells (a highlighted column); invalid keeps the grid's colours.
    QColor color;
    /// Empty: numbers to the right, everything else to the left.
    Qt::Alignment alignment = {};
    bool visible = true;
    /// Index of the band above the title in a two-level header; -1 for none.
    int band = -1;
    /// Non-empty: the column is a check box that stores these texts ("1" and "0").
    QString checkedValue;
    QString uncheckedValue;
    std::function<QString(const db::Query &, int row)> toolTip;
};

class DbTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit DbTableModel(QObject *parent = nullptr);

    /// The query shown (not owned); nullptr shows nothing.
    void setQuery(db::Query *query);
    db::Query *query() const { return m_query; }

    /// Declares the columns; an empty list shows every field of the query.
    void setColumns(const QList<GridColumn> &columns);
    /// The columns in force (the declared ones, or one per field when none were declared).
    const QList<GridColumn> &columns() const { return m_columns; }
    const GridColumn &column(int column) const { return m_columns.at(column); }
    bool hasDeclaredColumns() const { return m_declared; }
    void setColumnReadOnly(int column, bool readOnly);
    /// Views apply it themselves (DataGrid::setColumnVisible).
    void setColumnVisible(int column, bool visible);
    void setColumnTitle(int column, const QString &title);
    /// Index of the first column on `fieldName` (case-insensitive); -1 when none.
    int columnOfField(const QString &fieldName) const;
    /// The query's field behind `column`; nullptr when the query has no such field.
    db::Field *fieldAt(int column) const;

    /// Read-only: no cell can be edited.
    void setReadOnly(bool readOnly);
    bool isReadOnly() const { return m_readOnly; }
    /// Whether `column` accepts typing now (grid, column, field and query all allow it).
    bool isColumnEditable(int column) const;

    /// Puts the query in edit on `row` (moving there and posting the row it leaves first).
    /// Failures go to the error handler; false when the row cannot be edited.
    bool beginEdit(int row);
    /// Whether the last write through setData failed (the text stayed unwritten).
    bool lastWriteFailed() const { return m_lastWriteFailed; }
    void clearWriteFailure() { m_lastWriteFailed = false; }
    /// True while the model passes a change of the query's rows on to its views (a view that
    /// moves its current row meanwhile must not move the query).
    bool isApplyingQueryChange() const { return m_applying > 0; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

signals:
    /// The column list changed (declared anew, or rebuilt from the fields at an open).
    void columnsChanged();
    /// The row indicator of vertical-header section `row` changed (the current row moved, or the
    /// query's state changed): only that section needs painting again. The header's width is
    /// not asked about again, as headerDataChanged would have it (measuring some hundred
    /// sections at every move of the current row).
    void indicatorChanged(int row);

private:
    struct Applying {
        explicit Applying(DbTableModel *m) : model(m) { ++model->m_applying; }
        ~Applying() { --model->m_applying; }
        DbTableModel *model;
    };
    void reset();
    void rebuildAutomaticColumns();
    void onRowInserted(int row);
    void onRowRemoved(int row);
    void onRowChanged(int row);
    void onCurrentChanged(int row);
    void refreshIndicator();
    bool isChecked(int row, int column) const;

    QPointer<db::Query> m_query;
    QList<GridColumn> m_columns;
    bool m_declared = false;
    bool m_readOnly = false;
    bool m_lastWriteFailed = false;
    /// Rows as the views know them; changed only between the begin and end notifications.
    int m_rows = 0;
    int m_indicatorRow = -1;
    int m_applying = 0;
    QList<QMetaObject::Connection> m_connections;
};

} // namespace pesagem::ui
