/*
 * Shows a db::Query's rows in a table view through a DbTableModel, and keeps the grid's current
 * row and the query's current row in step both ways. The m_syncing flag stops a move made for the
 * query from being sent back to it. Cell editors open only after the model has put the row in
 * edit. commitData and closeEditor keep an editor open, holding its text, when the model refuses
 * the write. Insert, Down on the last row, and Escape call the query's insert, append and cancel.
 * A custom header draws a second title row when bands are set.
 */
#include "platform/ui/DataGrid.h"

#include "platform/db/Query.h"
#include "platform/ui/Guard.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMetaProperty>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QStyledItemDelegate>

#include <algorithm>
#include <climits>

namespace pesagem::ui {

namespace {

// Upper limit, in pixels, for columns whose width is fitted to their contents, that is, columns
// with width 0.
constexpr int kMaxFittedWidth = 300;

/// The title row of a grid: one level, or two when the grid has bands. A band's title spans
/// the visible columns under it; each section draws its own slice of the band.
class BandedHeader : public QHeaderView {
public:
    explicit BandedHeader(DataGrid *grid) : QHeaderView(Qt::Horizontal, grid), m_grid(grid)
    {
        setSectionsClickable(true);
        setHighlightSections(false);
        setDefaultAlignment(Qt::AlignCenter);
        // A band's title is drawn across several sections, so resizing one section moves the
        // band's edges in the sections next to it; the whole header is repainted.
        connect(this, &QHeaderView::sectionResized, this, [this] { viewport()->update(); });
    }

    bool banded() const { return !m_grid->bands().isEmpty(); }

    // Returns -1 for an index outside the grid's columns or a band number not in bands(), so such
    // a column is painted as a plain one-level title.
    int bandOf(int logical) const
    {
        if (logical < 0 || logical >= m_grid->gridColumnCount())
            return -1;
        const int band = m_grid->gridColumn(logical).band;
        return band >= 0 && band < m_grid->bands().size() ? band : -1;
    }

    QSize sizeHint() const override
    {
        QSize size = QHeaderView::sizeHint();
        // The doubled height holds two rows: the band's title on top and the column's own title
        // below.
        if (banded())
            size.setHeight(size.height() * 2);
        return size;
    }

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logical) const override
    {
        const int band = banded() ? bandOf(logical) : -1;
        if (band < 0) {
            QHeaderView::paintSection(painter, rect, logical);
            return;
        }
        const int half = rect.height() / 2;
        const QRect top(rect.left(), rect.top(), rect.width(), half);
        const QRect bottom(rect.left(), rect.top() + half, rect.width(), rect.height() - half);
        painter->save();
        // The column's own title goes in the lower half; save and restore keep the base painting
        // from changing the painter state used for the band.
        QHeaderView::paintSection(painter, bottom, logical);
        painter->restore();

        // Widens to the neighbouring logical columns of the same band. Example: if columns 2, 3
        // and 4 are in band 1, painting column 3 gives first 2 and last 4.
        int first = logical;
        int last = logical;
        while (first > 0 && bandOf(first - 1) == band)
            --first;
        while (last + 1 < count() && bandOf(last + 1) == band)
            ++last;
        int left = INT_MAX;
        int right = INT_MIN;
        // The band spans only visible sections. The section being painted is visible, so left and
        // right are always set.
        for (int i = first; i <= last; ++i) {
            if (isSectionHidden(i))
                continue;
            const int x = sectionViewportPosition(i);
            left = std::min(left, x);
            right = std::max(right, x + sectionSize(i));
        }
        QStyleOptionHeader option;
        initStyleOption(&option);
        // The option covers the whole band, but the clip below limits drawing to this section's
        // top half. Each section draws its slice of one title, and the slices line up into a
        // single piece.
        option.rect = QRect(left, top.top(), right - left, half);
        option.section = logical;
        option.text = m_grid->bands().at(band);
        option.textAlignment = Qt::AlignCenter;
        // Drawn as a single section, so the style adds no inner separators where the slices meet.
        option.position = QStyleOptionHeader::OnlyOneSection;
        painter->save();
        painter->setClipRect(top, Qt::IntersectClip);
        style()->drawControl(QStyle::CE_Header, &option, painter, this);
        painter->restore();
    }

    // A click on a band is not a click on the title below it.
    void mousePressEvent(QMouseEvent *event) override
    {
        if (inBand(event->position().toPoint()))
            event->accept();
        else
            QHeaderView::mousePressEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (inBand(event->position().toPoint()))
            event->accept();
        else
            QHeaderView::mouseReleaseEvent(event);
    }
    void mouseDoubleClickEvent(QMouseEvent *event) override
    {
        if (inBand(event->position().toPoint()))
            event->accept();
        else
            QHeaderView::mouseDoubleClickEvent(event);
    }

private:
    bool inBand(const QPoint &pos) const
    {
        // Only the top half over a banded column counts as the band. Columns without a band keep
        // their full height as a clickable title.
        return banded() && pos.y() < height() / 2 && bandOf(logicalIndexAt(pos)) >= 0;
    }

    DataGrid *m_grid;
};

} // namespace

/// Opens a cell editor only when the query can be put in edit on the cell's row.
class GridDelegate : public QStyledItemDelegate {
public:
    explicit GridDelegate(DataGrid *grid) : QStyledItemDelegate(grid), m_grid(grid) {}

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override
    {
        // A null editor makes the view open no editor, so a row the query cannot edit stays
        // read-only.
        if (!m_grid->beginCellEdit(index))
            return nullptr;
        QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto *line = qobject_cast<QLineEdit *>(editor)) {
            const db::Field *f = m_grid->tableModel()->fieldAt(index.column());
            // Text fields with a declared size limit typing to that size.
            if (f && f->fieldClass() == db::FieldClass::Text && f->size() > 0)
                line->setMaxLength(f->size());
            const QVariant alignment = index.data(Qt::TextAlignmentRole);
            // The editor uses the same alignment as the cell it covers.
            if (alignment.isValid())
                line->setAlignment(alignment.value<Qt::Alignment>());
        }
        return editor;
    }

private:
    DataGrid *m_grid;
};

DataGrid::DataGrid(QWidget *parent) : QTableView(parent), m_model(new DbTableModel(this))
{
    setHorizontalHeader(new BandedHeader(this));
    setModel(m_model);
    setItemDelegate(new GridDelegate(this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // AnyKeyPressed starts editing with the typed key, but only if the delegate's beginCellEdit
    // check allows it.
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed);
    setAlternatingRowColors(true);
    setWordWrap(false);
    setCornerButtonEnabled(false);

    // compact rows, a narrow indicator column
    const int rowHeight = fontMetrics().height() + 6;
    // The minimum sits 4 pixels below the default, and the Fixed mode stops the operator from
    // resizing rows.
    verticalHeader()->setMinimumSectionSize(rowHeight - 4);
    verticalHeader()->setDefaultSectionSize(rowHeight);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultAlignment(Qt::AlignCenter);
    // Wide enough for the widest indicator from the start: moving the current row then only
    // repaints two sections of the header.
    {
        QStyleOptionHeader opcao;
        opcao.initFrom(verticalHeader());
        opcao.text = QStringLiteral("\u25B6");
        opcao.orientation = Qt::Vertical;
        verticalHeader()->setMinimumWidth(
            style()->sizeFromContents(QStyle::CT_HeaderSection, &opcao, QSize(), verticalHeader()).width());
    }
    // Repaints only the header section of the row whose indicator changed, and only when that
    // section is inside the header's visible area.
    connect(m_model, &DbTableModel::indicatorChanged, this, [this](int row) {
        QHeaderView *cabecalho = verticalHeader();
        const int y = cabecalho->sectionViewportPosition(row);
        if (y >= 0 && y < cabecalho->viewport()->height())
            cabecalho->viewport()->update(0, y, cabecalho->viewport()->width(), cabecalho->sectionSize(row));
    });
    horizontalHeader()->setMinimumSectionSize(20);

    // the current row stays visible when the focus is elsewhere (the lookup's search box)
    QPalette pal = palette();
    // The active highlight colours are copied into the inactive group, so the selected row looks
    // the same whether the grid has focus or not.
    pal.setColor(QPalette::Inactive, QPalette::Highlight, pal.color(QPalette::Active, QPalette::Highlight));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText,
                 pal.color(QPalette::Active, QPalette::HighlightedText));
    setPalette(pal);

    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &DataGrid::titleClicked);
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        applyVisibility();
        // m_widthsFitted keeps this to the first reset that has rows; later resets leave the
        // widths the operator may have changed.
        if (!m_widthsFitted && m_model->rowCount() > 0)
            applyWidths(); // columns that fit their contents see the first rows
        followQuery();
    });
    // A new column set gets new visibility and widths even when it has no rows yet.
    connect(m_model, &DbTableModel::columnsChanged, this, [this] {
        applyVisibility();
        applyWidths();
    });
}

void DataGrid::setQuery(db::Query *query)
{
    // Drops every connection from the old query to this grid, so its currentChanged no longer
    // moves the grid.
    if (m_query)
        m_query->disconnect(this);
    m_query = query;
    m_model->setQuery(query);
    if (query)
        connect(query, &db::Query::currentChanged, this, &DataGrid::followQuery);
    // Moves straight to the new query's current row, if it has one.
    followQuery();
}

db::Query *DataGrid::query() const
{
    return m_query;
}

void DataGrid::setColumns(const QList<GridColumn> &columns)
{
    m_model->setColumns(columns);
}

QString DataGrid::columnFieldName(int column) const
{
    // Returns an empty name for an index out of range.
    if (column < 0 || column >= m_model->columnCount())
        return {};
    return m_model->column(column).fieldName;
}

void DataGrid::setColumnReadOnly(int column, bool readOnly)
{
    m_model->setColumnReadOnly(column, readOnly);
}

void DataGrid::setColumnVisible(int column, bool visible)
{
    m_model->setColumnVisible(column, visible);
    applyVisibility();
}

bool DataGrid::isColumnVisible(int column) const
{
    return column >= 0 && column < m_model->columnCount() && m_model->column(column).visible;
}

void DataGrid::setColumnTitle(int column, const QString &title)
{
    m_model->setColumnTitle(column, title);
}

void DataGrid::setBands(const QStringList &titles)
{
    m_bands = titles;
    // The header's height depends on whether bands exist (sizeHint), so the view's geometry is
    // worked out again.
    updateGeometries();
    horizontalHeader()->viewport()->update();
}

bool DataGrid::isBandVisible(int band) const
{
    // True when at least one visible column names this band; false for a band that no column uses.
    for (const GridColumn &c : m_model->columns())
        if (c.band == band && c.visible)
            return true;
    return false;
}

int DataGrid::selectedIndex() const
{
    // With no current cell, returns the column last chosen, which followQuery uses when it places
    // the current cell.
    return currentIndex().isValid() ? currentIndex().column() : m_selectedColumn;
}

void DataGrid::setSelectedIndex(int column)
{
    // An index out of range is ignored; otherwise the current row's cell in that column becomes
    // current.
    if (column < 0 || column >= m_model->columnCount())
        return;
    m_selectedColumn = column;
    if (currentIndex().isValid())
        moveCurrent(currentIndex().row(), column);
}

void DataGrid::setReadOnly(bool readOnly)
{
    // An open editor is dropped without committing its text before the grid turns read-only. The
    // base class is called directly, so the keep-editor and cancel steps of closeEditor below do
    // not run.
    if (readOnly && state() == QAbstractItemView::EditingState)
        if (QWidget *editor = indexWidget(currentIndex()))
            QTableView::closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
    m_model->setReadOnly(readOnly);
}

bool DataGrid::canChangeRows() const
{
    return !m_model->isReadOnly() && m_query && m_query->isOpen() && m_query->canModify();
}

void DataGrid::followQuery()
{
    // Does nothing while the query is closed, its row is outside the model, there are no columns,
    // or the grid is already on that row.
    if (!m_query || !m_query->isOpen())
        return;
    const int row = m_query->currentRow();
    if (row < 0 || row >= m_model->rowCount() || m_model->columnCount() == 0)
        return;
    if (currentIndex().isValid() && currentIndex().row() == row)
        return;
    const int column = currentIndex().isValid() ? currentIndex().column()
                                                : std::clamp(m_selectedColumn, 0, m_model->columnCount() - 1);
    moveCurrent(row, column);
}

void DataGrid::moveCurrent(int row, int column)
{
    const QModelIndex index = m_model->index(row, column);
    if (!index.isValid())
        return;
    // The old flag is restored rather than cleared, so a nested call does not end an outer sync
    // early.
    const bool was = m_syncing;
    m_syncing = true;
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_syncing = was;
    scrollTo(index);
}

void DataGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous); // commits and closes a cell editor
    if (current.isValid())
        m_selectedColumn = current.column();
    // A move caused by moveCurrent or by the model applying query changes is not sent back to the
    // query.
    if (m_syncing || m_model->isApplyingQueryChange() || !current.isValid())
        return; // the query moved the grid, or its rows are changing: the query will say where it is
    // a cell editor that refused its text keeps the grid on its cell
    if (previous.isValid() && previous != current && indexWidget(previous)) {
        moveCurrent(previous.row(), previous.column());
        return;
    }
    if (!m_query || !m_query->isOpen() || current.row() == m_query->currentRow())
        return;
    const int target = current.row();
    // The query is moved inside guard. If it stays on its old row, the grid returns there below.
    guard([&] { m_query->moveTo(target); });
    // the row could not be left (its post was refused): back to the query's row
    if (m_query && m_query->isOpen() && m_query->currentRow() != target && m_query->currentRow() >= 0)
        moveCurrent(m_query->currentRow(), current.column());
}

bool DataGrid::beginCellEdit(const QModelIndex &index)
{
    // The index is recorded, and the model's beginEdit on the row decides whether the delegate
    // opens an editor.
    m_editIndex = index;
    return m_model->beginEdit(index.row());
}

namespace {
/// What the operator typed in a cell editor (its user property: a line edit's text).
QVariant typedValue(QWidget *editor)
{
    // Returns an invalid QVariant when the editor has no user property.
    const QMetaProperty property = editor->metaObject()->userProperty();
    return property.isValid() ? property.read(editor) : QVariant();
}
} // namespace

void DataGrid::commitData(QWidget *editor)
{
    // Stops re-entry while the base commitData is running.
    if (m_committing)
        return; // asked again while the refusal of the text is being shown
    const QVariant typed = typedValue(editor);
    // The same editor with the same refused text is not written again; it is only kept open.
    if (editor == m_refusedEditor && typed == m_refusedValue) {
        m_keepEditor = editor; // the same refused text is not reported twice
        return;
    }
    m_committing = true;
    // The failure flag is reset first, so lastWriteFailed reports only this commit.
    m_model->clearWriteFailure();
    QTableView::commitData(editor);
    m_committing = false;
    // On refusal the editor and its text are remembered, so closeEditor keeps it open and a repeat
    // commit is skipped.
    if (m_model->lastWriteFailed()) {
        m_keepEditor = editor;
        m_refusedEditor = editor;
        m_refusedValue = typed;
    } else {
        m_keepEditor = nullptr;
        m_refusedEditor = nullptr;
    }
}

void DataGrid::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint)
{
    if (m_committing)
        return;
    // A revert (such as Escape) closes even a refused editor; any other close hint re-focuses the
    // editor and selects its text.
    if (editor && editor == m_keepEditor && hint != QAbstractItemDelegate::RevertModelCache) {
        // the field refused the text: the cell stays in edit with it
        m_keepEditor = nullptr;
        editor->setFocus();
        if (auto *line = qobject_cast<QLineEdit *>(editor))
            line->selectAll();
        return;
    }
    m_keepEditor = nullptr;
    m_refusedEditor = nullptr;
    QTableView::closeEditor(editor, hint);
    // After a revert, an edit or insert that changed nothing is cancelled, so the query does not
    // stay in that state.
    if (hint == QAbstractItemDelegate::RevertModelCache && m_query && !m_query->isModified() &&
        (m_query->state() == db::Query::State::Edit || m_query->state() == db::Query::State::Insert))
        guard([this] { m_query->cancel(); });
}

bool DataGrid::submitEditor()
{
    // Returns true when no editor is open, and false when the editor is still there after closing,
    // meaning its text was refused.
    QWidget *editor = state() == QAbstractItemView::EditingState ? indexWidget(currentIndex()) : nullptr;
    if (!editor)
        return true;
    commitData(editor);
    closeEditor(editor, QAbstractItemDelegate::SubmitModelCache);
    return !indexWidget(currentIndex());
}

void DataGrid::keyPressEvent(QKeyEvent *event)
{
    const bool editing = state() == QAbstractItemView::EditingState;
    // The keypad flag is masked out so keypad keys act like the main ones.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (mods == Qt::NoModifier) {
        switch (event->key()) {
        case Qt::Key_Insert:
            if (editing || !canChangeRows())
                break;
            guard([this] { m_query->insert(); });
            event->accept();
            return;
        case Qt::Key_Down: {
            if (!canChangeRows())
                break;
            // Down appends only on the last row or in an empty query; anywhere else it falls
            // through to normal movement.
            const bool atEnd = m_query->isEmpty() || m_query->currentRow() == m_query->recordCount() - 1;
            if (!atEnd)
                break;
            event->accept();
            if (!submitEditor())
                return; // the cell refused its text
            if (m_query->state() == db::Query::State::Insert && !m_query->isModified())
                return; // an untouched new row is not followed by another
            guard([this] { m_query->append(); });
            return;
        }
        case Qt::Key_Escape:
            if (!editing && m_query && m_query->isOpen() &&
                (m_query->state() == db::Query::State::Edit ||
                 m_query->state() == db::Query::State::Insert)) {
                guard([this] { m_query->cancel(); });
                event->accept();
                return;
            }
            // Ignored so the key goes on to the parent window.
            event->ignore(); // the window's own Escape (leave, cancel)
            return;
        default:
            break;
        }
    }
    QTableView::keyPressEvent(event);
}

void DataGrid::applyVisibility()
{
    // Hides each column the model marks as not visible, then repaints the header so band spans are
    // recomputed.
    for (int c = 0; c < m_model->columnCount(); ++c)
        setColumnHidden(c, !m_model->column(c).visible);
    horizontalHeader()->viewport()->update();
}

void DataGrid::applyWidths()
{
    // Set only when rows exist, so a fit done on an empty model is done again at the next reset
    // that brings rows.
    m_widthsFitted = m_model->rowCount() > 0;
    for (int c = 0; c < m_model->columnCount(); ++c) {
        const int width = m_model->column(c).width;
        if (width > 0) {
            setColumnWidth(c, width);
        } else {
            // Example: contents measuring 420 pixels are cut to 300; contents measuring 120 keep
            // 120.
            resizeColumnToContents(c);
            if (columnWidth(c) > kMaxFittedWidth)
                setColumnWidth(c, kMaxFittedWidth);
        }
    }
}

} // namespace pesagem::ui
