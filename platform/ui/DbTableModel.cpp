/*
 * Presents a db::Query's rows as a Qt table model for a grid, with either declared GridColumns or
 * one column per field rebuilt at each reset. m_rows follows the query's signals: opening, closing
 * and row resets reset the model, single inserts and removals become row insertions and removals,
 * and a changed row becomes dataChanged over all its columns. The current row is tracked in
 * m_indicatorRow and repainted through indicatorChanged rather than headerDataChanged. setData
 * moves the query to the row, puts it in edit and sets the field inside guard, recording the
 * outcome in m_lastWriteFailed; Applying counts the forwarding of query changes for
 * isApplyingQueryChange.
 */
#include "platform/ui/DbTableModel.h"

#include "platform/ui/DbFieldLink.h"

#include "platform/db/DbError.h"
#include "platform/db/Format.h"
#include "platform/db/Query.h"
#include "platform/ui/Guard.h"

#include <QFont>
#include <QGuiApplication>

namespace pesagem::ui {

DbTableModel::DbTableModel(QObject *parent) : QAbstractTableModel(parent) {}

void DbTableModel::setQuery(db::Query *query)
{
    // Drops every connection from the old query to this model.
    if (m_query)
        m_query->disconnect(this);
    m_query = query;
    if (query) {
        connect(query, &db::Query::opened, this, &DbTableModel::reset);
        connect(query, &db::Query::closed, this, &DbTableModel::reset);
        connect(query, &db::Query::rowsReset, this, &DbTableModel::reset);
        connect(query, &db::Query::rowInserted, this, &DbTableModel::onRowInserted);
        connect(query, &db::Query::rowRemoved, this, &DbTableModel::onRowRemoved);
        connect(query, &db::Query::rowChanged, this, &DbTableModel::onRowChanged);
        connect(query, &db::Query::currentChanged, this, &DbTableModel::onCurrentChanged);
        connect(query, &db::Query::stateChanged, this, &DbTableModel::refreshIndicator);
        // The model also resets when the query is destroyed, so the views drop its rows.
        connect(query, &QObject::destroyed, this, &DbTableModel::reset);
    }
    reset();
}

void DbTableModel::setColumns(const QList<GridColumn> &columns)
{
    beginResetModel();
    m_columns = columns;
    // An empty list switches back to one column per field.
    m_declared = !columns.isEmpty();
    if (!m_declared)
        rebuildAutomaticColumns();
    endResetModel();
    emit columnsChanged();
}

void DbTableModel::rebuildAutomaticColumns()
{
    m_columns.clear();
    if (!m_query)
        return;
    for (const db::Field *f : m_query->fields()) {
        GridColumn c;
        c.fieldName = f->name();
        c.visible = f->isVisible();
        m_columns.append(c);
    }
}

void DbTableModel::reset()
{
    // Held for the whole reset, so views reacting to it can see isApplyingQueryChange.
    const Applying applying(this);
    beginResetModel();
    // A missing or closed query gives zero rows and no indicator row.
    m_rows = m_query && m_query->isOpen() ? m_query->recordCount() : 0;
    m_indicatorRow = m_query && m_query->isOpen() ? m_query->currentRow() : -1;
    bool changed = false;
    if (!m_declared) {
        QStringList before;
        for (const GridColumn &c : std::as_const(m_columns))
            before << c.fieldName;
        rebuildAutomaticColumns();
        QStringList after;
        for (const GridColumn &c : std::as_const(m_columns))
            after << c.fieldName;
        // Field names are compared in order; columnsChanged is emitted after endResetModel and
        // only when they differ, so reopening a query with fields A, B keeps the views' column
        // setup.
        changed = before != after;
    }
    endResetModel();
    if (changed)
        emit columnsChanged();
}

void DbTableModel::onRowInserted(int row)
{
    const Applying applying(this);
    // m_rows changes only between the begin and end calls, so views count rows consistently.
    beginInsertRows({}, row, row);
    ++m_rows;
    endInsertRows();
}

void DbTableModel::onRowRemoved(int row)
{
    // Rows the views never knew about are ignored, keeping m_rows from drifting.
    if (row < 0 || row >= m_rows)
        return;
    const Applying applying(this);
    beginRemoveRows({}, row, row);
    --m_rows;
    endRemoveRows();
    // An indicator now past the end is cleared: with 3 rows and the indicator on row 2, removing
    // any row leaves 2 rows and sets it to -1.
    if (m_indicatorRow >= m_rows)
        m_indicatorRow = -1;
}

void DbTableModel::onRowChanged(int row)
{
    // With no columns the last index would be column -1.
    if (row < 0 || row >= m_rows || m_columns.isEmpty())
        return;
    emit dataChanged(index(row, 0), index(row, int(m_columns.size()) - 1));
}

void DbTableModel::onCurrentChanged(int)
{
    refreshIndicator();
}

void DbTableModel::refreshIndicator()
{
    const int old = m_indicatorRow;
    m_indicatorRow = m_query && m_query->isOpen() ? m_query->currentRow() : -1;
    // Both the section it leaves and the one it reaches are repainted, each only if within the
    // known rows.
    if (old >= 0 && old < m_rows)
        emit indicatorChanged(old);
    if (m_indicatorRow >= 0 && m_indicatorRow < m_rows)
        emit indicatorChanged(m_indicatorRow);
}

void DbTableModel::setColumnReadOnly(int column, bool readOnly)
{
    // No signal is emitted; flags reads the new setting the next time a view asks.
    if (column >= 0 && column < m_columns.size())
        m_columns[column].readOnly = readOnly;
}

void DbTableModel::setColumnVisible(int column, bool visible)
{
    if (column < 0 || column >= m_columns.size() || m_columns[column].visible == visible)
        return;
    m_columns[column].visible = visible;
}

void DbTableModel::setColumnTitle(int column, const QString &title)
{
    if (column < 0 || column >= m_columns.size())
        return;
    m_columns[column].title = title;
    // Only the title's header section is repainted.
    emit headerDataChanged(Qt::Horizontal, column, column);
}

int DbTableModel::columnOfField(const QString &fieldName) const
{
    for (int c = 0; c < m_columns.size(); ++c)
        if (m_columns[c].fieldName.compare(fieldName, Qt::CaseInsensitive) == 0)
            return c;
    return -1;
}

db::Field *DbTableModel::fieldAt(int column) const
{
    if (!m_query || column < 0 || column >= m_columns.size())
        return nullptr;
    return m_query->findField(m_columns[column].fieldName);
}

void DbTableModel::setReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
}

bool DbTableModel::isColumnEditable(int column) const
{
    // The grid, the query's state, the column and the field must all allow writing.
    if (m_readOnly || !m_query || !m_query->isOpen() || !m_query->canModify())
        return false;
    if (column < 0 || column >= m_columns.size() || m_columns[column].readOnly)
        return false;
    const db::Field *f = fieldAt(column);
    return f && !f->isReadOnly();
}

bool DbTableModel::beginEdit(int row)
{
    if (!m_query)
        return false;
    const bool ok = guard([&] {
        // A row outside the query's records leaves the query on its current row and edits that
        // one.
        if (m_query->currentRow() != row && row >= 0 && row < m_query->recordCount())
            m_query->moveTo(row);
        m_query->edit();
    });
    // Success also needs the query to end up in Edit or Insert, not only the absence of an error.
    const db::Query::State s = m_query ? m_query->state() : db::Query::State::Inactive;
    return ok && (s == db::Query::State::Edit || s == db::Query::State::Insert);
}

int DbTableModel::rowCount(const QModelIndex &parent) const
{
    // Cells have no children.
    return parent.isValid() ? 0 : m_rows;
}

int DbTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

bool DbTableModel::isChecked(int row, int column) const
{
    const db::Field *f = fieldAt(column);
    // Unchecked when the column's field is missing from the query.
    return f && sameStoredValue(*f, m_query->valueAt(row, f->index()), m_columns[column].checkedValue);
}

QVariant DbTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || !m_query || index.row() >= m_rows || index.column() >= m_columns.size())
        return {};
    const GridColumn &c = m_columns[index.column()];
    const db::Field *f = fieldAt(index.column());
    // A column with a checked text is a check box: it shows a check state and no display text.
    const bool checkColumn = !c.checkedValue.isEmpty();
    switch (role) {
    case Qt::DisplayRole:
        if (!f || checkColumn)
            return {};
        return f->displayText(m_query->valueAt(index.row(), f->index()));
    case Qt::EditRole:
        if (!f)
            return QString();
        // With no field the editor starts from an empty text.
        return fieldEditText(*f, m_query->valueAt(index.row(), f->index()));
    case Qt::CheckStateRole:
        if (!checkColumn)
            return {};
        return isChecked(index.row(), index.column()) ? Qt::Checked : Qt::Unchecked;
    case Qt::TextAlignmentRole:
        // A declared horizontal alignment always gets vertical centring added.
        if (c.alignment)
            return QVariant::fromValue(c.alignment | Qt::AlignVCenter);
        if (checkColumn)
            return QVariant::fromValue(Qt::AlignCenter);
        if (f && f->fieldClass() == db::FieldClass::Float)
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::FontRole: {
        if (!c.bold && c.fontSizeDelta == 0)
            return {};
        QFont font = QGuiApplication::font();
        font.setBold(c.bold);
        // Only for fonts sized in points; a pixel-sized font reports a point size of -1 and stays
        // as it is.
        if (c.fontSizeDelta != 0 && font.pointSize() > 0)
            font.setPointSize(font.pointSize() + c.fontSizeDelta);
        return font;
    }
    case Qt::BackgroundRole:
        return c.color.isValid() ? QVariant(c.color) : QVariant();
    case Qt::ToolTipRole: {
        if (!c.toolTip)
            return {};
        const QString texto = c.toolTip(*m_query, index.row());
        // An empty text means no tooltip.
        return texto.isEmpty() ? QVariant() : QVariant(texto);
    }
    default:
        return {};
    }
}

bool DbTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // Cleared first, so it reflects this call only; early returns below are not counted as failed
    // writes.
    m_lastWriteFailed = false;
    if (!index.isValid() || !m_query || index.column() >= m_columns.size())
        return false;
    if (role != Qt::EditRole && role != Qt::CheckStateRole)
        return false;
    const int row = index.row();
    // A copy, so the text values used below do not depend on m_columns staying unchanged while the
    // query moves and edits.
    const GridColumn c = m_columns[index.column()];
    const bool ok = guard([&] {
        db::Field *f = fieldAt(index.column());
        // Thrown inside guard so a missing field takes the same failure path and setData returns
        // false.
        if (!f)
            throw db::DbError(QStringLiteral("Campo '%1' não encontrado").arg(c.fieldName));
        if (m_query->currentRow() != row && row < m_query->recordCount())
            m_query->moveTo(row);
        QString text;
        if (role == Qt::CheckStateRole) {
            // With asCheckBox("1", "0"), checking a cell writes "1" and unchecking it writes "0".
            text = value.toInt() == Qt::Checked ? c.checkedValue : c.uncheckedValue;
        } else {
            text = value.toString();
            // closing an editor that was not changed must not mark the row as modified
            if (text == fieldEditText(*f, f->value()))
                return;
        }
        // The query goes into edit only after the unchanged-text check, so the edit happens only
        // when there is a value to write.
        m_query->edit();
        f->setValue(text);
    });
    m_lastWriteFailed = !ok;
    return ok;
}

QVariant DbTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Vertical) {
        // Only the indicator row shows a marker; every other section gets an empty display text.
        if (role != Qt::DisplayRole || !m_query || section != m_indicatorRow)
            return role == Qt::DisplayRole ? QVariant(QString()) : QVariant();
        // "I" marks a row in edit, "*" an inserted row, and an arrow the current row otherwise.
        switch (m_query->state()) {
        case db::Query::State::Edit:
            return QStringLiteral("I");
        case db::Query::State::Insert:
            return QStringLiteral("*");
        default:
            return QStringLiteral("\u25B6");
        }
    }
    if (section < 0 || section >= m_columns.size())
        return {};
    const GridColumn &c = m_columns[section];
    switch (role) {
    case Qt::DisplayRole: {
        if (!c.title.isEmpty())
            return c.title;
        const db::Field *f = fieldAt(section);
        // Falls back to the column's field name when the query has no such field.
        return f ? f->displayLabel() : c.fieldName;
    }
    case Qt::FontRole: {
        if (!c.bold)
            return {};
        QFont font = QGuiApplication::font();
        font.setBold(true);
        return font;
    }
    default:
        return {};
    }
}

Qt::ItemFlags DbTableModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Check-box columns become user-checkable instead of editable; a column that cannot be written
    // stays only enabled and selectable.
    if (isColumnEditable(index.column()))
        flags |=
            m_columns[index.column()].checkedValue.isEmpty() ? Qt::ItemIsEditable : Qt::ItemIsUserCheckable;
    return flags;
}

} // namespace pesagem::ui
