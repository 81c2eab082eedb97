// The data grid: the model over an in-memory table and over a real query, editing cells, the
// keys that change rows, title clicks and the two-level header.
#include "tests/platform/ui/UiFixture.h"

#include "platform/db/Database.h"
#include "platform/ui/DataGrid.h"
#include "tests/support/ModuleDatabaseTest.h"
#include "tests/support/TestDatabase.h"

#include <QFont>
#include <QHeaderView>
#include <QLineEdit>
#include <QSignalSpy>
#include <QVBoxLayout>

using namespace pesagem;
using pesagem::test::activate;
using pesagem::test::animalTable;
using pesagem::test::ErrorCapture;
using pesagem::test::typeKey;
using pesagem::test::typeText;
using ui::DataGrid;
using ui::GridColumn;
using State = db::Query::State;

namespace {

// Five columns over the first five fields. CODIGO cannot be edited, NOME is 120 wide, PESO is bold
// on a tinted background, and ATIVO is a check box that stores "1" or "0".
QList<GridColumn> animalColumns()
{
    return {
        GridColumn("CODIGO", "Código").asReadOnly(),
        GridColumn("NOME", "Nome", 120),
        GridColumn("PESO", "Peso").asBold().withColor(QColor(255, 255, 200)),
        GridColumn("ABATE", "Abate"),
        GridColumn("ATIVO", "Ativo").asCheckBox("1", "0"),
    };
}

/// A window holding one grid over `query`, shown and active, with the grid focused.
struct GridWindow {
    // Builds the grid inside the window's layout without showing it. Tests that send keys must
    // call show() first.
    explicit GridWindow(db::Query *query, const QList<GridColumn> &columns = animalColumns())
    {
        auto *layout = new QVBoxLayout(&window);
        grid = new DataGrid(&window);
        grid->setObjectName(QStringLiteral("DBGrid1"));
        layout->addWidget(grid);
        grid->setColumns(columns);
        grid->setQuery(query);
    }
    void show()
    {
        // The window must be active and the grid focused, or the typed keys would not reach it.
        activate(window);
        grid->setFocus();
    }
    QModelIndex cell(int row, int column) const { return grid->model()->index(row, column); }
    QString text(int row, int column) const { return cell(row, column).data().toString(); }
    /// Clicks on the title of `column`, in the upper or the lower half of the header.
    void clickTitle(int column, bool upperHalf = false)
    {
        QHeaderView *h = grid->horizontalHeader();
        // The x coordinate is the middle of the section in viewport coordinates. The y coordinate
        // is a quarter or three quarters of the header height: on a header 40 pixels high, 10
        // lands in the upper level and 30 in the lower.
        const QPoint at(h->sectionViewportPosition(column) + h->sectionSize(column) / 2,
                        upperHalf ? h->height() / 4 : h->height() * 3 / 4);
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, at);
    }

    QWidget window;
    DataGrid *grid;
};

} // namespace

TEST(DataGridModelTest, ShowsTheDisplayFormatsAlignmentAndLook)
{
    auto q = animalTable();
    GridWindow w(q.get());
    QAbstractItemModel *m = w.grid->model();
    ASSERT_EQ(m->rowCount(), 3);
    ASSERT_EQ(m->columnCount(), 5);

    // The format "000" pads 7 to "007".
    EXPECT_EQ(w.text(0, 0), "007");
    // "##,###,##0.00" groups with dots and uses a decimal comma here: 1234567.8 becomes
    // "1.234.567,80", and 180 becomes "180,00".
    EXPECT_EQ(w.text(0, 2), "1.234.567,80");
    EXPECT_EQ(w.text(1, 2), "180,00");
    EXPECT_EQ(w.text(2, 2), "") << "null shows nothing";
    EXPECT_EQ(w.text(0, 3), "01/03/2024 08:30:00");
    // The edit role has no grouping and no padded decimals, only the value with a decimal comma.
    EXPECT_EQ(w.cell(0, 2).data(Qt::EditRole).toString(), "1234567,8")
        << "an editor starts from the plain value";

    EXPECT_EQ(m->headerData(0, Qt::Horizontal).toString(), "Código");
    EXPECT_EQ(w.cell(0, 2).data(Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignHorizontal_Mask,
              Qt::AlignRight);
    EXPECT_EQ(w.cell(0, 1).data(Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignHorizontal_Mask,
              Qt::AlignLeft);
    EXPECT_TRUE(w.cell(0, 2).data(Qt::FontRole).value<QFont>().bold());
    EXPECT_EQ(w.cell(0, 2).data(Qt::BackgroundRole).value<QColor>(), QColor(255, 255, 200));
    EXPECT_EQ(w.grid->columnWidth(1), 120);

    // the check box column shows the stored texts as checked and unchecked
    EXPECT_EQ(w.cell(0, 4).data(Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_EQ(w.cell(1, 4).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
    // A check box column shows no text, only the check state.
    EXPECT_EQ(w.text(0, 4), "");

    // editable columns: not the read-only one
    EXPECT_FALSE(m->flags(w.cell(0, 0)) & Qt::ItemIsEditable);
    EXPECT_TRUE(m->flags(w.cell(0, 1)) & Qt::ItemIsEditable);
    EXPECT_TRUE(m->flags(w.cell(0, 4)) & Qt::ItemIsUserCheckable);
    // Making the grid read-only removes the editable flag even from columns that allowed it.
    w.grid->setReadOnly(true);
    EXPECT_FALSE(m->flags(w.cell(0, 1)) & Qt::ItemIsEditable);
}

TEST(DataGridModelTest, FollowsRowsAddedChangedAndRemovedByTheQuery)
{
    auto q = animalTable();
    GridWindow w(q.get());
    q->last();
    // The appended row shows in the grid before it is posted. It becomes current at row 3, and the
    // vertical header marks it with "*".
    q->append();
    q->fieldByName("NOME").setValue(QStringLiteral("Touro"));
    EXPECT_EQ(w.grid->model()->rowCount(), 4);
    EXPECT_EQ(w.text(3, 1), "Touro");
    EXPECT_EQ(w.grid->currentIndex().row(), 3);
    EXPECT_EQ(w.grid->model()->headerData(3, Qt::Vertical).toString(), "*")
        << "the indicator shows the insert";
    q->post();
    q->moveTo(1);
    // Deleting Vaca at row 1 moves Novilho up into row 1, and the current row stays at 1.
    q->deleteRecord();
    EXPECT_EQ(w.grid->model()->rowCount(), 3);
    EXPECT_EQ(w.text(1, 1), "Novilho");
    EXPECT_EQ(w.grid->currentIndex().row(), 1);
    q->close();
    EXPECT_EQ(w.grid->model()->rowCount(), 0);
}

TEST(DataGridModelTest, WithoutDeclaredColumnsShowsEveryVisibleField)
{
    auto q = animalTable();
    // The query is closed so that the field's visibility can change before the table is created
    // again.
    q->close();
    q->fieldByName("OBS").setVisible(false);
    q->createTable();
    // With no columns declared, the grid makes one column per field, seven in all. The field name
    // is the title, and invisible fields become hidden columns, so OBS is column 6.
    GridWindow w(q.get(), {});
    ASSERT_EQ(w.grid->gridColumnCount(), 7);
    EXPECT_EQ(w.grid->model()->headerData(1, Qt::Horizontal).toString(), "NOME");
    EXPECT_TRUE(w.grid->isColumnHidden(6));
    EXPECT_FALSE(w.grid->isColumnHidden(1));
}

class DataGridOnServerTest : public test::ModuleDatabaseTest {
protected:
};

TEST_F(DataGridOnServerTest, CurrentRowFollowsBothWaysAndAReadOnlyQueryIsNotEdited)
{
    db::Query q(QStringLiteral("Data_Base"));
    // The column aliases become the field names and so the grid titles.
    q.sql() << "SELECT id_especie_gado \"Código\", descricao \"Descrição\" FROM novra_pec.especie_gado"
            << "ORDER BY id_especie_gado";
    // The grid is attached before open(), and its model picks up the rows when the query opens.
    GridWindow w(&q, {});
    q.open();
    ASSERT_EQ(w.grid->model()->rowCount(), 6);
    EXPECT_EQ(w.grid->model()->headerData(1, Qt::Horizontal).toString(), "Descrição");
    EXPECT_EQ(w.text(5, 1), "BÚFALO");
    EXPECT_EQ(w.grid->currentIndex().row(), 0);

    // The link works both ways: moving the query moves the grid's current row, and setting the
    // grid's current index moves the query.
    q.moveTo(3);
    EXPECT_EQ(w.grid->currentIndex().row(), 3);
    w.show();
    w.grid->setCurrentIndex(w.cell(1, 1));
    EXPECT_EQ(q.currentRow(), 1);
    EXPECT_EQ(q.fieldByName("Descrição").asString(), "VACA");
    typeKey(Qt::Key_Down);
    EXPECT_EQ(q.currentRow(), 2);

    // The columns of this query are not editable. Insert, and Down on the last row, leave the
    // query browsing with its six rows.
    EXPECT_FALSE(w.grid->model()->flags(w.cell(0, 1)) & Qt::ItemIsEditable);
    typeKey(Qt::Key_Insert);
    q.last();
    typeKey(Qt::Key_Down);
    EXPECT_EQ(q.state(), State::Browse);
    EXPECT_EQ(q.recordCount(), 6);
}

TEST(DataGridEditingTest, TypingInACellWritesTheFieldAndLeavingTheRowPostsIt)
{
    ErrorCapture errors;
    auto q = animalTable();
    int posts = 0;
    // Counts posts so the test can tell when the row is actually written.
    q->afterPost = [&](db::Query &) { ++posts; };
    GridWindow w(q.get());
    w.show();
    w.grid->setCurrentIndex(w.cell(0, 2));

    typeText(QStringLiteral("250,5"));
    ASSERT_TRUE(w.grid->isEditing());
    EXPECT_EQ(q->state(), State::Edit) << "opening the cell put the query in edit";
    // While the cell is being edited the vertical header shows "I", where an appended row shows
    // "*".
    EXPECT_EQ(w.grid->model()->headerData(0, Qt::Vertical).toString(), "I");
    // Enter writes the cell into the field but does not post. The query stays in Edit until the
    // grid leaves the row.
    typeKey(Qt::Key_Return);
    QCoreApplication::processEvents(); // the delegate commits Enter a moment later
    EXPECT_FALSE(w.grid->isEditing());
    EXPECT_EQ(q->fieldByName("PESO").asFloat(), 250.5);
    EXPECT_EQ(w.text(0, 2), "250,50");
    EXPECT_EQ(q->state(), State::Edit);
    EXPECT_EQ(posts, 0);

    // Leaving the row with Down is what posts it, so the post count goes from 0 to 1.
    typeKey(Qt::Key_Down);
    EXPECT_EQ(q->currentRow(), 1);
    EXPECT_EQ(q->state(), State::Browse);
    EXPECT_EQ(posts, 1);
    q->moveTo(0);
    EXPECT_EQ(q->fieldByName("PESO").asFloat(), 250.5);
    EXPECT_TRUE(errors.messages.isEmpty()) << errors.messages.join('\n').toStdString();

    // a check box cell writes its stored text
    w.grid->model()->setData(w.cell(0, 4), Qt::Unchecked, Qt::CheckStateRole);
    EXPECT_EQ(q->fieldByName("ATIVO").asString(), "0");
    EXPECT_EQ(q->state(), State::Edit);
}

TEST(DataGridEditingTest, ARefusedTextStaysInTheCellAndEscapeDropsIt)
{
    ErrorCapture errors;
    auto q = animalTable();
    GridWindow w(q.get());
    w.show();
    w.grid->setCurrentIndex(w.cell(1, 2));

    typeText(QStringLiteral("abc"));
    // Tab tries to commit "abc". The error handler gets exactly one message, the editor keeps the
    // text, and the field keeps 180.
    typeKey(Qt::Key_Tab);
    ASSERT_EQ(errors.messages.size(), 1);
    EXPECT_TRUE(errors.messages[0].contains("abc")) << errors.messages[0].toStdString();
    ASSERT_TRUE(w.grid->isEditing());
    auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), "abc");
    EXPECT_EQ(w.grid->currentIndex(), w.cell(1, 2));
    EXPECT_EQ(q->state(), State::Edit);
    EXPECT_EQ(q->fieldByName("PESO").asFloat(), 180);

    // moving away with the bad text does not leave the cell either
    typeKey(Qt::Key_Up);
    EXPECT_EQ(w.grid->currentIndex(), w.cell(1, 2));
    EXPECT_EQ(q->currentRow(), 1);

    // Escape closes the editor. No field was changed, so the row is cancelled as well and the
    // query returns to Browse.
    typeKey(Qt::Key_Escape);
    EXPECT_FALSE(w.grid->isEditing());
    EXPECT_EQ(q->state(), State::Browse) << "an unmodified row is cancelled with the cell";
    EXPECT_EQ(q->fieldByName("PESO").asFloat(), 180);
}

TEST(DataGridEditingTest, ARefusedPostKeepsTheGridOnTheRow)
{
    ErrorCapture errors;
    auto q = animalTable();
    // Every post is aborted. An Abort stops the post without a message reaching the error handler.
    q->beforePost = [](db::Query &) { throw db::Abort(); };
    GridWindow w(q.get());
    w.show();
    w.grid->setCurrentIndex(w.cell(0, 1));
    typeText(QStringLiteral("Bezerro"));
    typeKey(Qt::Key_Return);
    QCoreApplication::processEvents();
    // The failed post keeps both the query and the grid on row 0, still in Edit.
    typeKey(Qt::Key_Down);
    EXPECT_EQ(q->currentRow(), 0);
    EXPECT_EQ(w.grid->currentIndex().row(), 0);
    EXPECT_EQ(q->state(), State::Edit);
    EXPECT_TRUE(errors.messages.isEmpty()) << "the abort is silent";

    typeKey(Qt::Key_Escape);
    EXPECT_EQ(q->state(), State::Browse);
    EXPECT_EQ(q->fieldByName("NOME").asString(), "Boi");
}

TEST(DataGridKeysTest, InsertDownAndEscape)
{
    ErrorCapture errors;
    auto q = animalTable();
    GridWindow w(q.get());
    w.show();
    w.grid->setCurrentIndex(w.cell(1, 1));

    // Insert puts the new row before the current one, at row 1; Escape removes it again, going
    // from 4 rows back to 3.
    typeKey(Qt::Key_Insert);
    EXPECT_EQ(q->state(), State::Insert);
    EXPECT_EQ(q->recordCount(), 4);
    EXPECT_EQ(w.grid->currentIndex().row(), 1) << "the new row comes before the current one";
    typeKey(Qt::Key_Escape);
    EXPECT_EQ(q->state(), State::Browse);
    EXPECT_EQ(q->recordCount(), 3);

    q->last();
    // Down on the last row appends a row: 3 rows become 4, and row 3 is current.
    typeKey(Qt::Key_Down);
    EXPECT_EQ(q->state(), State::Insert);
    EXPECT_EQ(q->recordCount(), 4);
    EXPECT_EQ(w.grid->currentIndex().row(), 3);
    typeKey(Qt::Key_Down);
    EXPECT_EQ(q->recordCount(), 4) << "an untouched new row is not followed by another";

    typeText(QStringLiteral("Touro"));
    // The text goes into the current column, NOME. Down then writes it, posts the row, and appends
    // another: 5 rows, with the current row at 4.
    typeKey(Qt::Key_Down); // writes the cell, posts, appends
    EXPECT_EQ(q->recordCount(), 5);
    EXPECT_EQ(w.text(3, 1), "Touro");
    EXPECT_EQ(q->currentRow(), 4);
    typeKey(Qt::Key_Escape);
    EXPECT_EQ(q->recordCount(), 4);

    // a window that refuses new rows
    q->beforeInsert = [](db::Query &) { throw db::Abort(); };
    // With beforeInsert aborting, neither Down nor Insert adds a row, and the abort shows no
    // message.
    typeKey(Qt::Key_Down);
    typeKey(Qt::Key_Insert);
    EXPECT_EQ(q->recordCount(), 4);
    EXPECT_EQ(q->state(), State::Browse);
    EXPECT_TRUE(errors.messages.isEmpty()) << errors.messages.join('\n').toStdString();

    // a read-only grid only browses
    q->beforeInsert = nullptr;
    w.grid->setReadOnly(true);
    typeKey(Qt::Key_Insert);
    typeKey(Qt::Key_Down);
    EXPECT_EQ(q->recordCount(), 4);
    typeText(QStringLiteral("x"));
    EXPECT_FALSE(w.grid->isEditing());
}

// The event is sent straight to the grid, without showing the window.
TEST(DataGridKeysTest, EscapeWithNothingToCancelIsLeftToTheWindow)
{
    auto q = animalTable();
    GridWindow w(q.get());
    w.show();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(w.grid, &escape);
    // With no editor open and no row to cancel, the grid does not accept Escape, so it passes on
    // to the parent window.
    EXPECT_FALSE(escape.isAccepted());
}

TEST(DataGridColumnsTest, SelectedIndexTitleClicksAndBands)
{
    auto q = animalTable();
    QList<GridColumn> columns = animalColumns();
    // Columns 2 and 3 form band 0, and column 4 alone forms band 1. Columns 0 and 1 belong to no
    // band.
    columns[2].band = 0;
    columns[3].band = 0;
    columns[4].band = 1;
    GridWindow w(q.get(), columns);
    w.show();
    QSignalSpy titles(w.grid, &DataGrid::titleClicked);

    // Selecting column 3 moves the current index within row 0 and leaves the query's row
    // unchanged.
    w.grid->setSelectedIndex(3);
    EXPECT_EQ(w.grid->selectedIndex(), 3);
    EXPECT_EQ(w.grid->currentIndex(), w.cell(0, 3));
    EXPECT_EQ(q->currentRow(), 0);

    w.clickTitle(1);
    ASSERT_EQ(titles.size(), 1);
    EXPECT_EQ(titles.takeFirst().at(0).toInt(), 1);

    const int oneLevel = w.grid->horizontalHeader()->sizeHint().height();
    w.grid->setBands({QStringLiteral("Pesagem"), QStringLiteral("Situação")});
    // Adding bands doubles the header's height hint, one level for the bands and one for the
    // titles.
    EXPECT_EQ(w.grid->horizontalHeader()->sizeHint().height(), 2 * oneLevel);
    w.grid->updateGeometry();
    QCoreApplication::processEvents();
    // The header is resized to both levels so that the quarter points used by clickTitle fall in
    // different levels.
    w.grid->horizontalHeader()->resize(w.grid->horizontalHeader()->width(), 2 * oneLevel);

    w.clickTitle(2, /*upperHalf=*/true);
    EXPECT_EQ(titles.size(), 0) << "a click on a band is not a title click";
    w.clickTitle(2);
    w.clickTitle(0, /*upperHalf=*/true); // outside every band the title fills both levels
    ASSERT_EQ(titles.size(), 2);
    EXPECT_EQ(titles.at(0).at(0).toInt(), 2);
    EXPECT_EQ(titles.at(1).at(0).toInt(), 0);

    EXPECT_TRUE(w.grid->isBandVisible(1));
    // Hiding column 4, the only column of band 1, hides that band too, while band 0 stays visible.
    w.grid->setColumnVisible(4, false);
    EXPECT_TRUE(w.grid->isColumnHidden(4));
    EXPECT_FALSE(w.grid->isBandVisible(1));
    EXPECT_TRUE(w.grid->isBandVisible(0));
    w.grid->grab(); // paints the banded header
}
