// The lookup dialog over the species of a scratch database (plus one species whose name holds
// an apostrophe): a search with one match returns at once, several keep the dialog open,
// none empties the list; sorting and searching keep each other; the typed text can never
// change the statement; the shared instance keeps its search text.
#include "framework/C_PesquisaGlobal5.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Format.h"
#include "platform/db/Query.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Guard.h"
#include "platform/ui/Modal.h"
#include "tests/support/ModuleDatabaseTest.h"
#include "tests/support/Operator.h"
#include "tests/support/TestDatabase.h"

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QHeaderView>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>

#include <functional>

using namespace pesagem;
using framework::pgSingle;
using framework::pgStyle;
using framework::pgWordSearch;
using framework::TF_PesquisaGlobal5;
using Caixa = framework::TF_PesquisaGlobal5::Caixa;
using db::FieldClass;

namespace {

// The aliases are the column names the dialog shows and offers in its field list, and the rows
// come in code order.
const QString kEspecies = QStringLiteral("SELECT id_especie_gado \"Código\", descricao \"Descrição\"\n"
                                         "  FROM novra_pec.especie_gado\n"
                                         " ORDER BY id_especie_gado");

class PesquisaTest : public test::ModuleDatabaseTest {
protected:
    // The extra species is added once for the whole suite, so every lookup below sees 7 rows. The
    // doubled quote is SQL quoting, so the stored name holds a single apostrophe.
    static void SetUpTestSuite()
    {
        ModuleDatabaseTest::SetUpTestSuite();
        test::exec(s_db->db(), QStringLiteral("INSERT INTO novra_pec.especie_gado "
                                              "(id_especie_gado, descricao, ativo, sexo) "
                                              "VALUES (7, 'PÉ D''ÁGUA', 1, 'M')"));
    }

    void SetUp() override
    {
        ui::setErrorHandler(nullptr); // errors end in the dialog seam
        // Each test builds a new dialog. Only the test that calls open twice on it shows what the
        // same instance keeps between lookups.
        m_dialog = std::make_unique<TF_PesquisaGlobal5>();
    }
    void TearDown() override { m_dialog.reset(); }

    // A missing child is reported as a failure and comes back as nullptr.
    template <typename T> T *child(const char *name) const
    {
        T *w = m_dialog->findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QLineEdit *search() const { return child<QLineEdit>("Word_Search"); }
    ui::DataGrid *grid() const { return child<ui::DataGrid>("DBGrid1"); }
    db::Query *query() const { return child<db::Query>("Query"); }
    // Reads the display text of one column for every model row, so codes come back as text such as
    // "1".
    QStringList gridColumn(int column) const
    {
        QStringList out;
        for (int r = 0; r < grid()->model()->rowCount(); ++r)
            out << grid()->model()->index(r, column).data().toString();
        return out;
    }

    /// Runs Open with `drive` acting on the shown dialog; the dialog is cancelled afterwards
    /// if `drive` left it open.
    QVariant open(const std::function<void()> &drive, int defaultOperator = 1, pgStyle style = pgWordSearch,
                  const QString &sql = kEspecies, const QString &orderField = {}, int resultField = 1)
    {
        // The runner calls drive while Open shows the dialog modally; Open then returns the chosen
        // row's value. resultField 1 yields the code as a double, and the single-style test passes
        // 2 to get the description.
        ui::ScopedModalRunner runner(test::driveDialog([&](QWidget *) { drive(); }));
        return m_dialog->Open(sql, resultField, 2, defaultOperator, style, orderField);
    }

    /// Types `text` over the search box's contents and presses Enter in it.
    void searchFor(const QString &text) { test::lookUp(*m_dialog, text); }

    std::unique_ptr<TF_PesquisaGlobal5> m_dialog;
    // Every message box is answered with Ok and recorded, so tests can check that none appeared or
    // read the text of the one that did.
    ui::ScopedDialogResponder m_dialogs{ui::DialogSeam::always(ui::Button::Ok)};
};

} // namespace

// By these rows, "Contendo", "Iniciado" and "Finalizado" become LIKE with '%' at both ends, at the
// end and at the start. "Iniciado" trims the blanks around the value. Every result ends with a
// blank.
TEST(PesquisaPredicadoTest, BuildsTheComparisonWithTheLiteralQuoted)
{
    const struct {
        const char *operador, *valor, *esperado;
    } cases[] = {
        {"Contendo", "boi", "LIKE '%boi%' "},
        {"Iniciado", " boi ", "LIKE 'boi%' "},
        {"Finalizado", "boi", "LIKE '%boi' "},
        {"Contendo", "", "LIKE '%%' "},
        {"=", "x", "= 'x' "},
        {"<>", "x", "<> 'x' "},
        {">=", "10", ">= '10' "},
        {"=", "D'ÁVILA", "= 'D''ÁVILA' "},
        {"Contendo", "a%b_c", "LIKE '%a%b_c%' "},
        {"=", "x'; DROP TABLE t; --", "= 'x''; DROP TABLE t; --' "},
        {"=", "a\\b", "= 'a\\b' "},
        {"Iniciado", "a\\b", "LIKE 'a\\\\b%' "},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TF_PesquisaGlobal5::Predicado(QString::fromUtf8(c.operador), QString::fromUtf8(c.valor)),
                  QString::fromUtf8(c.esperado))
            << c.operador << " " << c.valor;
    // With the third argument true, backslashes are doubled for '=' as well: "\' OR 1=1" becomes
    // "\\'' OR 1=1" inside the quotes, so the literal still ends only at the closing quote.
    EXPECT_EQ(TF_PesquisaGlobal5::Predicado(QStringLiteral("="), QStringLiteral("\\' OR 1=1"), true),
              QStringLiteral("= '\\\\'' OR 1=1' "))
        << "a server that escapes with backslashes gets them doubled";
    // An operator outside the known set throws instead of being copied into the statement.
    EXPECT_THROW(TF_PesquisaGlobal5::Predicado(QStringLiteral("= 1 OR 1 ="), QStringLiteral("x")),
                 db::DbError);
}

TEST(PesquisaCondicaoTest, TakesOnlyNumbersForNumbersAndDatesForDates)
{
    const struct {
        const char *campo;
        FieldClass classe;
        const char *operador, *texto;
        Caixa caixa;
        const char *esperado; // nullptr: refused
    } cases[] = {
        {"Descrição", FieldClass::Text, "Iniciado", "boi", Caixa::Maiusculas,
         "UPPER(\"Descrição\") LIKE 'BOI%' "},
        {"Descrição", FieldClass::Text, "Iniciado", "BOI", Caixa::Minusculas,
         "LOWER(\"Descrição\") LIKE 'boi%' "},
        {"Descrição", FieldClass::Text, "=", "Boi", Caixa::Identico, "\"Descrição\" = 'Boi' "},
        {"OBS", FieldClass::LargeText, "Contendo", "x", Caixa::Identico, "\"OBS\" LIKE '%x%' "},
        {"a\"b", FieldClass::Text, "=", "x", Caixa::Identico, "\"a\"\"b\" = 'x' "},
        {"Código", FieldClass::Float, "=", "12", Caixa::Maiusculas, "\"Código\" = '12' "},
        {"Código", FieldClass::Float, ">", "1.234,5", Caixa::Maiusculas, "\"Código\" > '1234.5' "},
        {"Código", FieldClass::Float, "Iniciado", "1", Caixa::Maiusculas,
         "CAST(\"Código\" AS TEXT) LIKE '1%' "},
        {"Código", FieldClass::Float, "Contendo", "", Caixa::Maiusculas,
         "CAST(\"Código\" AS TEXT) LIKE '%%' "},
        {"Código", FieldClass::Float, "=", "abc", Caixa::Maiusculas, nullptr},
        {"Código", FieldClass::Float, "=", "", Caixa::Maiusculas, nullptr},
        {"Código", FieldClass::Float, "=", "1 OR 1=1", Caixa::Maiusculas, nullptr},
        {"Código", FieldClass::Float, "Iniciado", "1' OR '1'='1", Caixa::Maiusculas, nullptr},
        {"Data", FieldClass::DateTime, "=", "01/03/2024", Caixa::Maiusculas,
         "CAST(\"Data\" AS DATE) = '2024-03-01' "},
        {"Data", FieldClass::DateTime, "<", "01/03/2024 08:30", Caixa::Maiusculas,
         "\"Data\" < '2024-03-01 08:30:00' "},
        {"Data", FieldClass::DateTime, "Finalizado", "03/2024", Caixa::Maiusculas,
         "to_char(\"Data\", 'DD/MM/YYYY') LIKE '%03/2024' "},
        {"Data", FieldClass::DateTime, "=", "31/02/2024", Caixa::Maiusculas, nullptr},
        {"Data", FieldClass::DateTime, "Contendo", "2024' --", Caixa::Maiusculas, nullptr},
        {"Data", FieldClass::DateTime, "Iniciado", "01/03 08:30", Caixa::Maiusculas, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.operador) + " " + c.texto);
        // The call is wrapped in a lambda so the same expression can go to both EXPECT_EQ and
        // EXPECT_THROW.
        const auto condicao = [&] {
            return TF_PesquisaGlobal5::Condicao(QString::fromUtf8(c.campo), c.classe,
                                                QString::fromUtf8(c.operador), QString::fromUtf8(c.texto),
                                                c.caixa);
        };
        if (c.esperado)
            EXPECT_EQ(condicao(), QString::fromUtf8(c.esperado));
        else
            EXPECT_THROW(condicao(), fmt::ConvertError);
    }
}

TEST_F(PesquisaTest, ASearchWithOneMatchReturnsThatRowAtOnce)
{
    bool closedBySearch = false;
    // The single match closes the dialog from inside the search, so its visibility is read before
    // drive returns. The code comes back as the double 4.0.
    const QVariant codigo = open([&] {
        EXPECT_EQ(QApplication::focusWidget(), search()) << "the dialog opens in the search box";
        EXPECT_EQ(grid()->model()->rowCount(), 7);
        // Tag is 1 in the word-search style, while the single style expects 0.
        EXPECT_EQ(m_dialog->Tag(), 1);
        searchFor(QStringLiteral("tou"));
        closedBySearch = !m_dialog->isVisible();
    });
    EXPECT_TRUE(closedBySearch);
    EXPECT_EQ(codigo, QVariant(4.0));
    EXPECT_FALSE(query()->isOpen()) << "the query is closed between lookups";
}

TEST_F(PesquisaTest, SeveralMatchesKeepTheDialogOpenWithoutAWord)
{
    const QVariant codigo = open([&] {
        searchFor(QStringLiteral("b"));
        ASSERT_TRUE(m_dialog->isVisible());
        // With several matches the list is filtered and the first row is current. Down then Return
        // confirms the second row, code 6, with no message box.
        EXPECT_EQ(gridColumn(1), (QStringList{"BOI", "BÚFALO"}));
        EXPECT_EQ(QApplication::focusWidget(), search()) << "the focus stays in the search box";
        EXPECT_EQ(query()->currentRow(), 0);
        grid()->setFocus();
        test::typeKey(Qt::Key_Down);
        test::typeKey(Qt::Key_Return); // OK on the second row
    });
    EXPECT_EQ(codigo, QVariant(6.0));
    EXPECT_TRUE(ui::DialogSeam::records().isEmpty());
}

TEST_F(PesquisaTest, NoMatchLeavesTheListEmptyAndOkThenGivesNull)
{
    bool stayedOpen = false;
    // With no match the focus moves to the empty grid, and confirming there returns an invalid
    // QVariant.
    const QVariant codigo = open([&] {
        searchFor(QStringLiteral("zebu"));
        stayedOpen = m_dialog->isVisible();
        EXPECT_EQ(grid()->model()->rowCount(), 0);
        EXPECT_EQ(QApplication::focusWidget(), grid());
        test::typeKey(Qt::Key_Return);
    });
    EXPECT_TRUE(stayedOpen);
    EXPECT_FALSE(codigo.isValid());

    // "Contendo" with nothing typed lists every row (F3 runs the search with the button disabled)
    const QVariant nada = open(
        [&] {
            search()->clear();
            EXPECT_FALSE(child<QToolButton>("B_Localiza")->isEnabled());
            test::typeKey(Qt::Key_F3);
            EXPECT_EQ(grid()->model()->rowCount(), 7);
            EXPECT_TRUE(query()->text().contains("LIKE '%%'")) << query()->text().toStdString();
            test::typeKey(Qt::Key_Escape);
        },
        3);
    EXPECT_FALSE(nada.isValid());
}

TEST_F(PesquisaTest, ASortAndASearchKeepEachOther)
{
    open([&] {
        QHeaderView *header = grid()->horizontalHeader();
        // Clicks 5 pixels into the column's header section, at half the header's height.
        const auto clickTitle = [&](int column) {
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                              QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
        };
        clickTitle(1);
        EXPECT_EQ(gridColumn(1).first(), "BOI");
        EXPECT_EQ(gridColumn(1).last(), "VACA");
        // sql() holds the statement's lines; the title click appends its ORDER BY as the last one.
        EXPECT_TRUE(query()->sql().last() == "ORDER BY \"Descrição\"") << query()->text().toStdString();

        child<QComboBox>("ComboBox2")->setCurrentIndex(2); // Contendo
        searchFor(QStringLiteral("o"));
        EXPECT_EQ(gridColumn(1), (QStringList{"BOI", "BÚFALO", "GARROTE", "NOVILHA", "TOURO"}));

        clickTitle(0);
        EXPECT_EQ(gridColumn(0), (QStringList{"1", "3", "4", "5", "6"})) << "the filter stays";
        EXPECT_EQ(query()->text().count("ORDER BY \"Código\""), 1);
        // Lines starting with ORDER BY, after optional blanks, are counted. The caller's line is
        // indented, and only one dialog line may sit beside it, so sorting again replaces rather
        // than adds.
        EXPECT_EQ(query()->text().split('\n').filter(QRegularExpression("^\\s*ORDER BY ")).size(), 2)
            << "the caller's own and one of the dialog's";
        EXPECT_EQ(query()->sql().filter(QRegularExpression("^WHERE ")).size(), 1);

        // A new search keeps the code order: "a" gives codes 2, 3, 5, 6 and 7 in that order.
        searchFor(QStringLiteral("a"));
        EXPECT_EQ(gridColumn(0), (QStringList{"2", "3", "5", "6", "7"})) << "the sort stays";
    });
}

TEST_F(PesquisaTest, TypedQuotesSemicolonsAndCommentsCannotChangeTheStatement)
{
    const QVariant codigo = open(
        [&] {
            const char *attempts[] = {
                "x'; DELETE FROM novra_pec.especie_gado; --",
                "' OR '1'='1",
                "%' OR 1=1 --",
                "*/ OR 1=1 /*",
                "\\' OR 1=1 --",
                ":descricao ? $1",
            };
            // Every attempt must run as a plain search that matches nothing, without a message
            // box. The row count checked after the dialog shows the DELETE attempt removed
            // nothing.
            for (const char *attempt : attempts) {
                SCOPED_TRACE(attempt);
                searchFor(QString::fromUtf8(attempt));
                EXPECT_TRUE(m_dialog->isVisible());
                EXPECT_TRUE(query()->isOpen()) << "the statement ran";
                EXPECT_EQ(grid()->model()->rowCount(), 0);
            }
            EXPECT_TRUE(ui::DialogSeam::records().isEmpty());
            // The name with an apostrophe is found even though it was typed in lower case.
            searchFor(QStringLiteral("d'á")); // a name with an apostrophe is found as typed
        },
        3);
    EXPECT_EQ(codigo, QVariant(7.0));
    EXPECT_EQ(test::scalar(s_db->db(), QStringLiteral("SELECT count(*) FROM novra_pec.especie_gado")).toInt(),
              7);
}

TEST_F(PesquisaTest, ANumberColumnTakesOnlyANumber)
{
    const QVariant codigo = open([&] {
        // The "Código" column with '=' takes only a number. The refused text shows one message and
        // leaves the earlier list in place.
        child<QComboBox>("ComboBox1")->setCurrentIndex(0); // Código
        child<QComboBox>("ComboBox2")->setCurrentIndex(3); // =
        searchFor(QStringLiteral("abc"));
        ASSERT_EQ(ui::DialogSeam::records().size(), 1);
        EXPECT_EQ(ui::DialogSeam::records().first().text, "'abc' não é um número válido");
        EXPECT_EQ(grid()->model()->rowCount(), 7) << "the list stays as it was";
        searchFor(QStringLiteral("3"));
    });
    EXPECT_EQ(codigo, QVariant(3.0));
}

TEST_F(PesquisaTest, ADateColumnTakesOnlyADate)
{
    const QString lotes = QStringLiteral("SELECT id_lote_abate \"Lote\", data \"Data do Abate\"\n"
                                         "  FROM novra_pec.lote_abate ORDER BY 1");
    // Date text built the way the dialog reads it. mid(3) drops the first three characters, so
    // "Finalizado" matches the end of the date's text.
    const QString ontem = fmt::dateToStr(QDate::currentDate().addDays(-1));
    const QVariant lote = open(
        [&] {
            child<QComboBox>("ComboBox2")->setCurrentIndex(3); // =
            searchFor(QStringLiteral("31/02/2024"));
            ASSERT_EQ(ui::DialogSeam::records().size(), 1);
            EXPECT_TRUE(ui::DialogSeam::records().first().text.startsWith("'31/02/2024' não é uma data"))
                << ui::DialogSeam::records().first().text.toStdString();
            child<QComboBox>("ComboBox2")->setCurrentIndex(1); // Finalizado: a part of the day's text
            searchFor(ontem.mid(3));
            EXPECT_GE(grid()->model()->rowCount(), 1);
            child<QComboBox>("ComboBox2")->setCurrentIndex(3);
            searchFor(ontem); // the demonstration's one lot of yesterday
        },
        1, pgWordSearch, lotes);
    EXPECT_EQ(lote, QVariant(11.0));
}

TEST_F(PesquisaTest, ARowidColumnIsNeitherShownNorOffered)
{
    // The column aliased rowid stays in the statement but is hidden in the grid and left out of
    // the field list. Field index 1 falls to the next column, "Sexo".
    const QString sql =
        QStringLiteral("SELECT descricao \"Descrição\", id_especie_gado rowid, sexo \"Sexo\"\n"
                       "  FROM novra_pec.especie_gado ORDER BY 2");
    open(
        [&] {
            auto *campos = child<QComboBox>("ComboBox1");
            ASSERT_EQ(campos->count(), 2);
            EXPECT_EQ(campos->itemText(0), "Descrição");
            EXPECT_EQ(campos->itemText(1), "Sexo");
            EXPECT_EQ(campos->currentText(), "Sexo")
                << "the item that took the place of the preselected ROWID";
            EXPECT_TRUE(grid()->isColumnHidden(1));
            EXPECT_FALSE(grid()->isColumnHidden(2));
        },
        1, pgWordSearch, sql);
}

TEST_F(PesquisaTest, TheSharedInstanceKeepsItsSearchTextAndCaseChoice)
{
    // Idêntico with "VAC" matches a single row, code 2, which closes the dialog.
    const QVariant primeiro = open([&] {
        child<QRadioButton>("RadioIdentico")->setChecked(true);
        searchFor(QStringLiteral("VAC"));
    });
    EXPECT_EQ(primeiro, QVariant(2.0));

    // The same instance reopens with its search text selected and its case choice kept, but with
    // the whole list and the button enabled. Idêntico then finds nothing for "vac".
    const QVariant segundo = open([&] {
        EXPECT_EQ(search()->text(), "VAC");
        EXPECT_EQ(search()->selectedText(), "VAC");
        EXPECT_TRUE(child<QRadioButton>("RadioIdentico")->isChecked());
        EXPECT_EQ(grid()->model()->rowCount(), 7) << "a new lookup lists every row";
        EXPECT_TRUE(child<QToolButton>("B_Localiza")->isEnabled());
        searchFor(QStringLiteral("vac"));
        EXPECT_EQ(grid()->model()->rowCount(), 0) << "\"Idêntico\" compares as typed";
        test::typeKey(Qt::Key_Escape);
    });
    EXPECT_FALSE(segundo.isValid());
}

TEST_F(PesquisaTest, TheSingleStyleShowsTheListAloneInTheGivenOrder)
{
    // In the single style the search panel and button are hidden and the focus starts in the grid.
    // The order field, blanks around it included, sorts by description. F3 changes nothing, and
    // resultField 2 returns the second row's description.
    const QVariant descricao = open(
        [&] {
            EXPECT_FALSE(child<QFrame>("Panel1")->isVisible());
            EXPECT_FALSE(child<QToolButton>("B_Localiza")->isVisible());
            EXPECT_EQ(m_dialog->Tag(), 0);
            EXPECT_EQ(QApplication::focusWidget(), grid());
            EXPECT_EQ(gridColumn(1).first(), "BOI");
            EXPECT_EQ(gridColumn(1).last(), "VACA");
            const QString antes = query()->text();
            test::typeKey(Qt::Key_F3);
            EXPECT_EQ(query()->text(), antes) << "no search in this style";
            test::typeKey(Qt::Key_Down);
            test::typeKey(Qt::Key_Return);
        },
        1, pgSingle, kEspecies, QStringLiteral(" Descrição "), 2);
    EXPECT_EQ(descricao, QVariant(QStringLiteral("BÚFALO")));
}

TEST_F(PesquisaTest, AStatementTheServerRefusesThrowsBeforeAnythingIsShown)
{
    bool shown = false;
    // A statement the server refuses throws DbError from Open before the modal runner is ever
    // called, and the query stays closed.
    ui::ScopedModalRunner runner([&](QWidget *) { shown = true; });
    EXPECT_THROW(
        m_dialog->Open(QStringLiteral("SELECT nada FROM tabela_que_nao_existe"), 1, 1, 1, pgWordSearch, {}),
        db::DbError);
    EXPECT_FALSE(shown);
    EXPECT_FALSE(query()->isOpen());
}
