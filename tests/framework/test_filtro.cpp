// The filter of the list windows: the condition lines and statement sections as pure
// functions, then the filter dialog on a real list window over the slaughter lots of a
// scratch database (criteria typed in its rows, the statement test, the kept criteria).
#include "framework/C_EntryGrid5.h"
#include "framework/C_FiltroGlobal2.h"
#include "framework/FiltroSql.h"
#include "platform/db/Database.h"
#include "platform/db/TempQuery.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Guard.h"
#include "platform/ui/Modal.h"
#include "tests/framework/Criterios.h"
#include "tests/support/ModuleDatabaseTest.h"
#include "tests/support/TestDatabase.h"

#include <QComboBox>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

using namespace pesagem;
using framework::TF_EntryGrid5;
using framework::TF_FiltroGlobal2;
using framework::filtro::Classe;
using framework::filtro::Coluna;
using framework::filtro::Criterio;
using framework::filtro::Falha;
namespace filtro = framework::filtro;

namespace {

// Marker lines that open the filter section and the sort section of a list statement. The expected
// statements below are built from these texts, so they must match what aplicaCriterios and
// ordenaPor write.
const QString kWhere = QStringLiteral("/* Clausula WHERE */");
const QString kOrder = QStringLiteral("/* Clausula ORDER BY */");

// --- condition lines and sections ------------------------------------------------------------

const QList<Coluna> kColunas = {
    {QStringLiteral("nome"), Classe::Texto},
    {QStringLiteral("peso"), Classe::Numero},
    {QStringLiteral("data"), Classe::Data},
    {QStringLiteral("o\"dd"), Classe::Texto},
};

// One table row: the criterion, whether it is the first of the filter, the expected failure, and
// the expected condition line. The line is empty for rows that expect a failure.
struct CasoCondicao {
    const char *titulo;
    Criterio criterio;
    bool primeiro;
    Falha falha;
    QString linha;
};

// Each row goes through linhaCondicao against kColunas, which gives the columns a query offers and
// the class of each. The class decides how the value is read: texts are trimmed and quoted,
// numbers use a comma for decimals and a dot for thousands ("1.234,5" gives 1234.5), and dates
// given as D/M/YYYY are written as to_date with two-digit day and month.
TEST(FiltroSqlTest, ConditionLineOfEachOperatorAndFieldClass)
{
    // Builds a Criterio from UTF-8 literals in field order: connector, column, operator, value 1,
    // value 2. Value 2 defaults to empty for the one-value rows.
    const auto c = [](const char *conector, const char *campo, const char *operador, const char *v1,
                      const char *v2 = "") {
        return Criterio{QString::fromUtf8(conector), QString::fromUtf8(campo), QString::fromUtf8(operador),
                        QString::fromUtf8(v1), QString::fromUtf8(v2)};
    };
    // The rows cover every operator and the connector rules: the connector is dropped on the first
    // criterion, and after it E becomes AND and OU becomes OR. Columns are matched ignoring case
    // and surrounding spaces and written as kColunas spells them. The rest are refusals: trailing
    // text after a number or date, an unknown column, operator or connector. Each refusal gives an
    // empty line and CriterioInvalido, or DataInvalida when a date cannot be read.
    const CasoCondicao casos[] = {
        {"IGUAL, text trimmed", c("E", "nome", "IGUAL", "  BOI "), true, Falha::Nenhuma,
         QStringLiteral("  \"nome\" = 'BOI'")},
        {"DIFERENTE, number in the module's format", c("E", "peso", "DIFERENTE", "1.234,5"), true,
         Falha::Nenhuma, QStringLiteral("  \"peso\" <> 1234.5")},
        {"MAIOR, negative", c("E", "peso", "MAIOR", "-3"), true, Falha::Nenhuma,
         QStringLiteral("  \"peso\" > -3")},
        {"MAIOR IGUAL", c("E", "peso", "MAIOR IGUAL", "200"), true, Falha::Nenhuma,
         QStringLiteral("  \"peso\" >= 200")},
        {"MENOR", c("E", "peso", "MENOR", "0,5"), true, Falha::Nenhuma, QStringLiteral("  \"peso\" < 0.5")},
        {"MENOR IGUAL", c("E", "nome", "MENOR IGUAL", "M"), true, Falha::Nenhuma,
         QStringLiteral("  \"nome\" <= 'M'")},
        {"INICIADO", c("E", "nome", "INICIADO", "BO"), true, Falha::Nenhuma,
         QStringLiteral("  \"nome\" LIKE 'BO%'")},
        {"FINALIZADO", c("E", "nome", "FINALIZADO", "OI"), true, Falha::Nenhuma,
         QStringLiteral("  \"nome\" LIKE '%OI'")},
        {"CONTENDO", c("E", "nome", "CONTENDO", "O"), true, Falha::Nenhuma,
         QStringLiteral("  \"nome\" LIKE '%O%'")},
        {"ENTRE two dates", c("E", "data", "ENTRE", "1/2/2024", " 29/02/2024 "), true, Falha::Nenhuma,
         QStringLiteral("  \"data\" BETWEEN to_date('01/02/2024', 'DD-MM-YYYY') AND "
                        "to_date('29/02/2024', 'DD-MM-YYYY')")},
        {"ENTRE two numbers", c("E", "peso", "ENTRE", "100", "200,5"), true, Falha::Nenhuma,
         QStringLiteral("  \"peso\" BETWEEN 100 AND 200.5")},
        {"DENTRO numbers", c("E", "peso", "DENTRO", "1, 2,3"), true, Falha::Nenhuma,
         QStringLiteral("  \"peso\" IN (1, 2, 3)")},
        {"DENTRO texts", c("E", "nome", "DENTRO", "A, B'C"), true, Falha::Nenhuma,
         QStringLiteral("  \"nome\" IN ('A', 'B''C')")},
        {"NULO ignores both values", c("E", "nome", "NULO", "x", "y"), true, Falha::Nenhuma,
         QStringLiteral("  \"nome\" IS NULL")},
        {"E after the first", c("E", "nome", "IGUAL", "X"), false, Falha::Nenhuma,
         QStringLiteral("AND  \"nome\" = 'X'")},
        {"OU after the first", c("OU", "peso", "IGUAL", "7"), false, Falha::Nenhuma,
         QStringLiteral("OR  \"peso\" = 7")},
        {"connector of the first criterion ignored", c("OU", "peso", "IGUAL", "7"), true, Falha::Nenhuma,
         QStringLiteral("  \"peso\" = 7")},
        {"column written as the query names it", c("E", " NOME ", "IGUAL", "X"), true, Falha::Nenhuma,
         QStringLiteral("  \"nome\" = 'X'")},
        {"double quote of a column name doubled", c("E", "o\"dd", "IGUAL", "X"), true, Falha::Nenhuma,
         QStringLiteral("  \"o\"\"dd\" = 'X'")},
        {"text that is not a number", c("E", "peso", "IGUAL", "abc"), true, Falha::CriterioInvalido, {}},
        {"LIKE on a number", c("E", "peso", "INICIADO", "12"), true, Falha::CriterioInvalido, {}},
        {"one item of DENTRO not a number",
         c("E", "peso", "DENTRO", "1, x"),
         true,
         Falha::CriterioInvalido,
         {}},
        {"statement after a number",
         c("E", "peso", "IGUAL", "1; DELETE FROM novra_pec.lote_abate"),
         true,
         Falha::CriterioInvalido,
         {}},
        {"condition after a number", c("E", "peso", "IGUAL", "1 OR 1=1"), true, Falha::CriterioInvalido, {}},
        {"date that does not exist", c("E", "data", "IGUAL", "31/02/2024"), true, Falha::DataInvalida, {}},
        {"second date of ENTRE",
         c("E", "data", "ENTRE", "01/02/2024", "amanhã"),
         true,
         Falha::DataInvalida,
         {}},
        {"condition after a date",
         c("E", "data", "IGUAL", "01/01/2024') OR ('1'='1"),
         true,
         Falha::DataInvalida,
         {}},
        {"column not in the query",
         c("E", "nome\" OR 1=1 --", "IGUAL", "X"),
         true,
         Falha::CriterioInvalido,
         {}},
        {"operator not offered", c("E", "nome", "LIKE", "X"), true, Falha::CriterioInvalido, {}},
        {"connector not offered", c("OR 1=1 --", "nome", "IGUAL", "X"), false, Falha::CriterioInvalido, {}},
    };
    // SCOPED_TRACE puts the row title into any failure message, since all rows share one test.
    for (const CasoCondicao &caso : casos) {
        SCOPED_TRACE(caso.titulo);
        // Both fields of the result are compared in every row, so a refused criterion must also
        // leave the line empty.
        const filtro::Condicao r = filtro::linhaCondicao(caso.criterio, caso.primeiro, kColunas);
        EXPECT_EQ(r.falha, caso.falha);
        EXPECT_EQ(r.linha, caso.linha);
    }
}

// literalTexto wraps a value in single quotes and doubles each quote inside. Semicolons, comment
// markers and SQL words therefore stay part of the text.
TEST(FiltroSqlTest, TextValuesStayInsideTheirLiteral)
{
    // Worked row: the input "''" has two quotes, doubled to four, plus the two enclosing ones,
    // giving six. In the last row the backslash is doubled and the quote doubled inside an E''
    // literal.
    const std::pair<QString, QString> casos[] = {
        {QStringLiteral("O'Brien"), QStringLiteral("'O''Brien'")},
        {QStringLiteral("x'; DELETE FROM novra_pec.lote_abate; --"),
         QStringLiteral("'x''; DELETE FROM novra_pec.lote_abate; --'")},
        {QStringLiteral("a /* b"), QStringLiteral("'a /* b'")},
        {QStringLiteral("''"), QStringLiteral("''''''")},
        // read alike whether the server takes backslashes in plain literals as escapes or not
        {QStringLiteral("\\'"), QStringLiteral("E'\\\\'''")},
    };
    // The value is streamed into the failure message, so a mismatch shows which input broke.
    for (const auto &[valor, literal] : casos)
        EXPECT_EQ(filtro::literalTexto(valor), literal) << valor.toStdString();
}

// aplicaCriterios returns the statement split in two. corpo runs up to and including the new
// filter section (kWhere, a "WHERE " line, one condition line per criterion). cauda holds the sort
// section that followed, kept as it was.
TEST(FiltroSqlTest, FilterSectionIsReplacedAndSortSectionKept)
{
    const QStringList base = {QStringLiteral("SELECT * FROM("), QStringLiteral("  SELECT 1 peso FROM dual"),
                              QStringLiteral(") Q")};
    // An earlier filter section as aplicaCriterios itself would have written it; every case below
    // expects it gone.
    const QStringList filtroAntigo = {kWhere, QStringLiteral("WHERE "), QStringLiteral("  \"peso\" = 9")};
    // A sort section: its marker followed by one ORDER BY line.
    const QStringList ordem = {kOrder, QStringLiteral("ORDER BY \"peso\"")};
    const Criterio peso{
        QStringLiteral("E"), QStringLiteral("peso"), QStringLiteral("MAIOR"), QStringLiteral("1"), {}};
    const Criterio nome{
        QStringLiteral("OU"), QStringLiteral("nome"), QStringLiteral("IGUAL"), QStringLiteral("A"), {}};
    // The first condition carries no connector; the second starts with OR because its criterion's
    // connector is OU.
    const QStringList novoFiltro = {kWhere, QStringLiteral("WHERE "), QStringLiteral("  \"peso\" > 1"),
                                    QStringLiteral("OR  \"nome\" = 'A'")};
    // The body and the tail are expected apart: the sort section never appears inside corpo.
    struct Caso {
        const char *titulo;
        QStringList sql;
        std::vector<Criterio> criterios;
        QStringList corpo;
        QStringList cauda;
    };
    // With no criteria the body is just the base statement, with no marker or WHERE line, while
    // the sort survives in the tail. A marker sharing the first line with other text is not read
    // as a section, so that statement comes back whole.
    const Caso casos[] = {
        {"first filter", base, {peso, nome}, base + novoFiltro, {}},
        {"earlier filter replaced, sort kept",
         base + filtroAntigo + ordem,
         {peso, nome},
         base + novoFiltro,
         ordem},
        {"sort without filter", base + ordem, {peso, nome}, base + novoFiltro, ordem},
        {"no criteria removes the filter", base + filtroAntigo + ordem, {}, base, ordem},
        {"a marker on the first line is no section",
         QStringList{kWhere + QStringLiteral(" SELECT 1 peso")},
         {},
         {kWhere + QStringLiteral(" SELECT 1 peso")},
         {}},
    };
    for (const Caso &caso : casos) {
        SCOPED_TRACE(caso.titulo);
        // Every case here is valid, so the failure stays Nenhuma.
        const filtro::Filtro f = filtro::aplicaCriterios(caso.sql, caso.criterios, kColunas);
        EXPECT_EQ(f.falha, Falha::Nenhuma);
        EXPECT_EQ(f.corpo, caso.corpo);
        EXPECT_EQ(f.cauda, caso.cauda);
    }
    // one bad criterion refuses the whole filter; a bad date decides the message
    const Criterio ruim{
        QStringLiteral("E"), QStringLiteral("peso"), QStringLiteral("IGUAL"), QStringLiteral("x"), {}};
    const Criterio data{
        QStringLiteral("E"), QStringLiteral("data"), QStringLiteral("IGUAL"), QStringLiteral("x"), {}};
    // A valid criterion next to a bad one does not save the filter; the result carries the failure
    // and no partial statement is checked.
    EXPECT_EQ(filtro::aplicaCriterios(base, {peso, ruim}, kColunas).falha, Falha::CriterioInvalido);
    // ruim comes first, yet the date failure is reported, so the failure is not simply the first
    // one met.
    EXPECT_EQ(filtro::aplicaCriterios(base, {ruim, data}, kColunas).falha, Falha::DataInvalida);
}

// ordenaPor replaces the sort section with kOrder and one ORDER BY line quoting the column. If the
// statement has no filter section, a bare kWhere marker is inserted first, keeping the order
// filter then sort.
TEST(FiltroSqlTest, SortByColumnLeavesOneOrderBy)
{
    const QStringList base = {QStringLiteral("SELECT * FROM("), QStringLiteral("  SELECT 1 a, 2 b FROM dual"),
                              QStringLiteral(") Q")};
    // An existing filter that a sort change must leave untouched.
    const QStringList filtroAtual = {kWhere, QStringLiteral("WHERE "), QStringLiteral("  \"a\" = 1")};
    struct Caso {
        const char *titulo;
        QStringList sql;
        QString campo;
        QStringList esperado;
    };
    // Each case gives the column to sort by and the whole statement expected back; ordenaPor
    // returns one list, not a body and tail.
    const Caso casos[] = {
        {"plain statement gets both markers", base, QStringLiteral("a"),
         base + QStringList{kWhere, kOrder, QStringLiteral("ORDER BY \"a\"")}},
        {"filter stays", base + filtroAtual, QStringLiteral("b"),
         base + filtroAtual + QStringList{kOrder, QStringLiteral("ORDER BY \"b\"")}},
        {"earlier sort replaced", base + filtroAtual + QStringList{kOrder, QStringLiteral("ORDER BY \"a\"")},
         QStringLiteral("b"), base + filtroAtual + QStringList{kOrder, QStringLiteral("ORDER BY \"b\"")}},
        {"double quotes doubled", base, QStringLiteral("x\"y"),
         base + QStringList{kWhere, kOrder, QStringLiteral("ORDER BY \"x\"\"y\"")}},
    };
    for (const Caso &caso : casos) {
        SCOPED_TRACE(caso.titulo);
        EXPECT_EQ(filtro::ordenaPor(caso.sql, caso.campo), caso.esperado);
    }
    // QStringList::filter matches substrings, so the ORDER BY marker line counts too. Two means
    // one marker and one clause; a leftover first clause would make three.
    const QStringList duasVezes =
        filtro::ordenaPor(filtro::ordenaPor(base, QStringLiteral("a")), QStringLiteral("b"));
    EXPECT_EQ(duasVezes.filter(QStringLiteral("ORDER BY")).size(), 2) << "the marker and one clause";
    EXPECT_EQ(duasVezes.last(), QStringLiteral("ORDER BY \"b\""));
}

// --- the dialog on a list window --------------------------------------------------------------

/// A list of the slaughter lots up to :ULTIMO, with a number, a text, a date-time and a
/// boolean column.
class ListaLotes : public TF_EntryGrid5 {
public:
    // The inner query is wrapped as SELECT * FROM(...) Q, so filter and sort sections appended
    // after ") Q" act on its output columns, including the computed boolean IMPORTADA.
    ListaLotes()
    {
        setObjectName(QStringLiteral("F_ListaLotes"));
        // :ULTIMO caps the lots shown at 10, while the table holds 11 (lotesNoBanco expects 11),
        // so lot 11 never reaches the list.
        MainTable->sql() << QStringLiteral("SELECT * FROM(")
                         << QStringLiteral("  SELECT L.ID_LOTE_ABATE, L.NUMERO_LOTE, L.SEQUENCIA, L.DATA,")
                         << QStringLiteral(
                                "         L.USUARIO_ENCERRAMENTO, (L.PESAGENS_IMPORTADAS = 1) IMPORTADA")
                         << QStringLiteral("    FROM NOVRA_PEC.LOTE_ABATE L")
                         << QStringLiteral("   WHERE L.ID_LOTE_ABATE <= :ULTIMO") << QStringLiteral(") Q");
        // Set as a double; ParameterValueIsKept checks that a filter keeps both the kind and the
        // value.
        MainTable->paramByName(QStringLiteral("ULTIMO")).setDouble(10);
        // The grid is parented to the client area and named DBGrid1. The title-click test reaches
        // its columns through this pointer.
        DBGrid1 = new ui::DataGrid(clientArea());
        DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
        DBGrid1->setQuery(MainTable);
        auto *layout = new QVBoxLayout(clientArea());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(DBGrid1);
        resize(700, 400);
    }
    // Public so tests can pass the grid to CliqueTitulo and look up its column indexes.
    ui::DataGrid *DBGrid1;

    // What this list shows its tests of the base; the controls are found by name.
    using TF_EntryGrid5::CliqueTitulo;
    using TF_EntryGrid5::F_FiltroGlobal2;
    using TF_EntryGrid5::MainTable;
};

/// The lot keys of the rows of `q`, in the order of the rows.
QList<int> lotes(db::Query &q)
{
    // Walks the rows from first to eof and reads each key as an int.
    QList<int> ids;
    for (q.first(); !q.eof(); q.next())
        ids << int(q.fieldByName(QStringLiteral("id_lote_abate")).asInteger());
    // The loop leaves the cursor at eof; rewinding keeps the query at its first row for later
    // reads.
    q.first();
    return ids;
}

/// The lot keys of the rows of `q`, ascending (for a statement without its own order).
QList<int> conjunto(db::Query &q)
{
    // Sorted because a statement without ORDER BY gives no fixed row order, so these comparisons
    // do not depend on the server's order.
    QList<int> ids = lotes(q);
    std::sort(ids.begin(), ids.end());
    return ids;
}

// Same builder as the lambda in the first test, for the window tests.
Criterio criterio(const char *conector, const char *campo, const char *operador, const char *v1,
                  const char *v2 = "")
{
    return {QString::fromUtf8(conector), QString::fromUtf8(campo), QString::fromUtf8(operador),
            QString::fromUtf8(v1), QString::fromUtf8(v2)};
}

/// Replaces the dialog's criteria rows by `criterios`.
void defineCriterios(TF_FiltroGlobal2 &d, const std::vector<Criterio> &criterios)
{
    // Q_Criterio is the dataset behind the dialog's rows. Records are deleted one at a time until
    // it is empty, then the new criteria are appended.
    db::Query &q = *d.Q_Criterio;
    while (!q.isEmpty())
        q.deleteRecord();
    test::adicionaCriterios(q, criterios);
}

/// Answers the filter dialog: notes the criteria it was opened with, puts `criterios` in its
/// rows (unless none are given) and confirms or cancels.
ui::ModalRunner respondeFiltro(std::optional<std::vector<Criterio>> criterios, bool confirma,
                               std::vector<Criterio> *vistos = nullptr, int *aberturas = nullptr)
{
    // Captures by value because it runs later, when the filter command opens the dialog modally.
    // Criteria are read before the rows are replaced, so vistos holds what the dialog opened with.
    // std::nullopt leaves the rows as found, while an empty vector clears them.
    return [=](QWidget *w) {
        auto *d = qobject_cast<TF_FiltroGlobal2 *>(w);
        // An ASSERT here only leaves the lambda; the failure is still recorded for the test.
        ASSERT_NE(d, nullptr);
        if (aberturas)
            ++*aberturas;
        if (vistos)
            *vistos = d->Criterios();
        if (criterios)
            defineCriterios(*d, *criterios);
        // B_OK confirms and B_Cancela cancels; both buttons are found by object name.
        d->findChild<QToolButton *>(confirma ? QStringLiteral("B_OK") : QStringLiteral("B_Cancela"))->click();
    };
}

class FiltroTest : public test::ModuleDatabaseTest {
protected:
    // Gives lots 1, 2 and 3 their own dates and every other lot 1 May 2024 minus its key in days.
    // Lot 4 gets 27 April and lot 10 gets 21 April, so a date sort reads 1, 2, 3, 10, 9 and so on
    // down to 4.
    static void SetUpTestSuite()
    {
        ModuleDatabaseTest::SetUpTestSuite();
        // dates and a closing user that the cases can tell apart
        test::exec(s_db->db(),
                   QStringLiteral("update novra_pec.lote_abate set data = case id_lote_abate "
                                  "when 1 then timestamp '2024-02-10' when 2 then timestamp '2024-02-20' "
                                  "when 3 then timestamp '2024-03-05' "
                                  "else timestamp '2024-05-01' - id_lote_abate * interval '1 day' end"));
        // The doubled quote in the SQL literal stores O'BRIEN; -- as lot 3's closing user. The
        // text tests use its quote, semicolon and comment marker.
        test::exec(s_db->db(), QStringLiteral("update novra_pec.lote_abate set usuario_encerramento = "
                                              "'O''BRIEN; --' where id_lote_abate = 3"));
    }
    // A new window per test, so the kept criteria, the statement and the parameter start the same
    // each time. The query is expected open once shown.
    void SetUp() override
    {
        m_lista = std::make_unique<ListaLotes>();
        m_lista->show();
        ASSERT_TRUE(m_lista->MainTable->isOpen());
    }
    // Destroys the window and the criteria it kept.
    void TearDown() override { m_lista.reset(); }

    /// Runs the filter command of the list with the dialog answered by `runner`.
    void filtra(ui::ModalRunner runner)
    {
        // The runner answers the modal dialog opened while r is in scope. The click returns only
        // after the dialog has been answered and closed.
        ui::ScopedModalRunner r(std::move(runner));
        m_lista->findChild<QToolButton *>(QStringLiteral("B_Filtro"))->click();
    }
    // Counts the whole table, ignoring :ULTIMO; tests compare it to 11 to show no row was deleted.
    static int lotesNoBanco()
    {
        return test::scalar(s_db->db(), QStringLiteral("select count(*) from novra_pec.lote_abate")).toInt();
    }

    std::unique_ptr<ListaLotes> m_lista;
};

// Each case confirms new criteria on the same window; the rows are replaced and the filter section
// is rewritten, so results do not carry over between cases. Any message box is answered OK and
// recorded, and an empty record list means none appeared.
TEST_F(FiltroTest, EachOperatorSelectsItsRows)
{
    struct Caso {
        const char *titulo;
        std::vector<Criterio> criterios;
        QList<int> lotes;
        QString linha; ///< the condition line of the first criterion
    };
    // Expected keys follow the rewritten data. IGUAL on "5/3/2024" finds lot 3 stored at midnight
    // of 5 March, so a one-digit day and month are accepted.
    const Caso casos[] = {
        {"IGUAL",
         {criterio("E", "numero_lote", "IGUAL", "1002")},
         {2},
         QStringLiteral("  \"numero_lote\" = 1002")},
        {"DIFERENTE", {criterio("E", "sequencia", "DIFERENTE", "1")}, {2, 3, 4, 5, 6, 7, 8, 10}, {}},
        {"MAIOR", {criterio("E", "id_lote_abate", "MAIOR", "8")}, {9, 10}, {}},
        {"MAIOR IGUAL", {criterio("E", "id_lote_abate", "MAIOR IGUAL", "9")}, {9, 10}, {}},
        {"MENOR", {criterio("E", "id_lote_abate", "MENOR", "2")}, {1}, {}},
        {"MENOR IGUAL", {criterio("E", "id_lote_abate", "MENOR IGUAL", "2")}, {1, 2}, {}},
        {"INICIADO with an apostrophe",
         {criterio("E", "usuario_encerramento", "INICIADO", "O'BR")},
         {3},
         QStringLiteral("  \"usuario_encerramento\" LIKE 'O''BR%'")},
        {"FINALIZADO with a comment marker",
         {criterio("E", "usuario_encerramento", "FINALIZADO", "; --")},
         {3},
         {}},
        {"CONTENDO with a semicolon", {criterio("E", "usuario_encerramento", "CONTENDO", "BRIEN;")}, {3}, {}},
        {"IGUAL on the whole value",
         {criterio("E", "usuario_encerramento", "IGUAL", "O'BRIEN; --")},
         {3},
         {}},
        {"ENTRE two dates",
         {criterio("E", "data", "ENTRE", "10/02/2024", "20/02/2024")},
         {1, 2},
         QStringLiteral("  \"data\" BETWEEN to_date('10/02/2024', 'DD-MM-YYYY') AND "
                        "to_date('20/02/2024', 'DD-MM-YYYY')")},
        {"IGUAL on a date", {criterio("E", "data", "IGUAL", "5/3/2024")}, {3}, {}},
        {"DENTRO",
         {criterio("E", "id_lote_abate", "DENTRO", "1, 2, 3")},
         {1, 2, 3},
         QStringLiteral("  \"id_lote_abate\" IN (1, 2, 3)")},
        {"NULO ignores its values",
         {criterio("E", "usuario_encerramento", "NULO", "x", "y")},
         {1, 2, 4, 5, 9, 10},
         QStringLiteral("  \"usuario_encerramento\" IS NULL")},
        {"E",
         {criterio("E", "numero_lote", "MAIOR", "1000"), criterio("E", "sequencia", "IGUAL", "1")},
         {1, 9},
         {}},
        {"OU",
         {criterio("E", "id_lote_abate", "IGUAL", "1"), criterio("OU", "id_lote_abate", "IGUAL", "10")},
         {1, 10},
         {}},
    };
    for (const Caso &caso : casos) {
        SCOPED_TRACE(caso.titulo);
        ui::ScopedDialogResponder dialogos(ui::DialogSeam::always(ui::Button::Ok));
        filtra(respondeFiltro(caso.criterios, true));
        EXPECT_TRUE(dialogos.records().isEmpty());
        // Compared as a sorted set, since no sort was chosen.
        EXPECT_EQ(conjunto(*m_lista->MainTable), caso.lotes);
        // Only some cases give a line; sql() holds it as a whole element, so contains() checks the
        // exact text.
        if (!caso.linha.isEmpty()) {
            EXPECT_TRUE(m_lista->MainTable->sql().contains(caso.linha))
                << m_lista->MainTable->text().toStdString();
        }
    }
}

// A valid filter (keys below 4) is applied first. Each refused criterion must then show exactly
// one error box with only an OK button, and leave the statement, the open state and the rows {1,
// 2, 3} unchanged. The server-refused case passes the line checks (known column, number value) but
// fails when the statement is run, and gets the same message.
TEST_F(FiltroTest, RefusedCriteriaLeaveTheListAsItWas)
{
    filtra(respondeFiltro(std::vector{criterio("E", "id_lote_abate", "MENOR", "4")}, true));
    const QStringList antes = m_lista->MainTable->sql();
    ASSERT_EQ(conjunto(*m_lista->MainTable), (QList<int>{1, 2, 3}));

    // The message for any refused criterion except an unreadable date.
    const QString invalido = QStringLiteral("Erro no Critério de Seleção!");
    // The date message, kept with its \n\r pair because the comparison is exact.
    const QString data = QStringLiteral("Data Inválida!\n\rFormato válido : DD/MM/AAAA");
    struct Caso {
        const char *titulo;
        Criterio criterio;
        QString mensagem;
    };
    const Caso casos[] = {
        {"text in a number column", criterio("E", "numero_lote", "IGUAL", "abc"), invalido},
        {"LIKE on a number", criterio("E", "numero_lote", "INICIADO", "10"), invalido},
        {"refused by the server", criterio("E", "importada", "IGUAL", "1"), invalido},
        {"a second statement after a number",
         criterio("E", "id_lote_abate", "IGUAL", "1; DELETE FROM novra_pec.lote_abate"), invalido},
        {"a condition after a number", criterio("E", "id_lote_abate", "IGUAL", "1 OR 1=1"), invalido},
        {"a column that is not the query's", criterio("E", "id_lote_abate\" > 0 OR \"x", "IGUAL", "1"),
         invalido},
        {"a date that does not exist", criterio("E", "data", "ENTRE", "01/02/2024", "31/02/2024"), data},
        {"a condition after a date", criterio("E", "data", "IGUAL", "01/01/2024') OR ('1'='1"), data},
    };
    for (const Caso &caso : casos) {
        SCOPED_TRACE(caso.titulo);
        ui::ScopedDialogResponder dialogos(ui::DialogSeam::always(ui::Button::Ok));
        filtra(respondeFiltro(std::vector{caso.criterio}, true));
        ASSERT_EQ(dialogos.records().size(), 1);
        EXPECT_EQ(dialogos.records().front().text, caso.mensagem);
        EXPECT_EQ(dialogos.records().front().kind, ui::MsgKind::Error);
        EXPECT_EQ(dialogos.records().front().buttons, ui::Buttons(ui::Button::Ok));
        EXPECT_EQ(m_lista->MainTable->sql(), antes);
        EXPECT_TRUE(m_lista->MainTable->isOpen());
        EXPECT_EQ(conjunto(*m_lista->MainTable), (QList<int>{1, 2, 3}));
    }
    // No value typed as a criterion removed a lot.
    EXPECT_EQ(lotesNoBanco(), 11);
}

// Each value holds quotes, comment markers, parameter-like text (":ULTIMO", "?"), dollar quoting
// or a backslash. Each is used twice, with IGUAL and with CONTENDO joined by OU. No closing user
// contains any of them, so a correctly quoted filter gives an open, empty list with no message.
TEST_F(FiltroTest, HostileTextValuesCannotChangeTheStatement)
{
    const char *valores[] = {
        "x'; DELETE FROM novra_pec.lote_abate; --",
        "x' OR '1'='1",
        "x' /* ",
        "*/ OR 1=1 --",
        "x:ULTIMO",
        "x?",
        "$$; DELETE FROM novra_pec.lote_abate; $$",
        "\\'; DELETE FROM novra_pec.lote_abate; --",
    };
    for (const char *valor : valores) {
        SCOPED_TRACE(valor);
        ui::ScopedDialogResponder dialogos(ui::DialogSeam::always(ui::Button::Ok));
        filtra(respondeFiltro(std::vector{criterio("E", "usuario_encerramento", "IGUAL", valor),
                                          criterio("OU", "usuario_encerramento", "CONTENDO", valor)},
                              true));
        EXPECT_TRUE(dialogos.records().isEmpty());
        EXPECT_TRUE(m_lista->MainTable->isOpen());
        EXPECT_TRUE(m_lista->MainTable->isEmpty());
        // the one parameter of the list is still the only one, with its value
        const auto params = m_lista->MainTable->params();
        // Text like ":ULTIMO" or "?" inside the literals must not add a parameter.
        ASSERT_EQ(params.size(), 1u);
        EXPECT_EQ(params.front()->value().toDouble(), 10.0);
    }
    EXPECT_EQ(lotesNoBanco(), 11);
}

// ULTIMO is changed to 3 and the query reopened. A filter on keys above 1 then gives {2, 3}, not 2
// to 10, so rebuilding the statement kept the current value, not the constructor's 10, and its
// Float kind.
TEST_F(FiltroTest, ParameterValueIsKept)
{
    m_lista->MainTable->close();
    m_lista->MainTable->paramByName(QStringLiteral("ULTIMO")).setDouble(3);
    m_lista->MainTable->open();
    filtra(respondeFiltro(std::vector{criterio("E", "id_lote_abate", "MAIOR", "1")}, true));
    EXPECT_EQ(conjunto(*m_lista->MainTable), (QList<int>{2, 3}));
    const db::Param &ultimo = m_lista->MainTable->paramByName(QStringLiteral("ULTIMO"));
    EXPECT_EQ(ultimo.kind(), db::Param::Kind::Float);
    EXPECT_EQ(ultimo.value().toDouble(), 3.0);
}

TEST_F(FiltroTest, ConfirmingNoCriteriaRemovesTheFilterAndKeepsTheSort)
{
    // by date: lots 1, 2, 3 in February and March, then 10 down to 4 in April
    m_lista->CliqueTitulo(*m_lista->MainTable, QStringLiteral("data"));
    // Under the date sort, sequencia 2 gives lot 2 (20 February) before lot 10 (21 April).
    filtra(respondeFiltro(std::vector{criterio("E", "sequencia", "IGUAL", "2")}, true));
    ASSERT_EQ(lotes(*m_lista->MainTable), (QList<int>{2, 10}));

    // An empty vector clears the rows. Confirming it drops the whole filter section, marker
    // included, and leaves the one sort section last.
    filtra(respondeFiltro(std::vector<Criterio>{}, true));
    EXPECT_EQ(lotes(*m_lista->MainTable), (QList<int>{1, 2, 3, 10, 9, 8, 7, 6, 5, 4}));
    const QStringList sql = m_lista->MainTable->sql();
    EXPECT_TRUE(sql.filter(QStringLiteral("/* Clausula WHERE */")).isEmpty());
    EXPECT_EQ(sql.filter(QStringLiteral("/* Clausula ORDER BY */")).size(), 1);
    EXPECT_EQ(sql.last(), QStringLiteral("ORDER BY \"data\""));

    // a title click after a filter keeps the filter
    filtra(respondeFiltro(std::vector{criterio("E", "id_lote_abate", "MAIOR", "7")}, true));
    // Keys above 7 in date order: 10 (21 April), 9, 8.
    ASSERT_EQ(lotes(*m_lista->MainTable), (QList<int>{10, 9, 8}));
    // The column index is looked up from the field name, so the click does not depend on the
    // grid's column order.
    m_lista->CliqueTitulo(m_lista->DBGrid1,
                          m_lista->DBGrid1->tableModel()->columnOfField(QStringLiteral("numero_lote")));
    EXPECT_EQ(lotes(*m_lista->MainTable), (QList<int>{8, 9, 10}));
    EXPECT_EQ(m_lista->MainTable->sql().last(), QStringLiteral("ORDER BY \"numero_lote\""));
}

// Five dialog openings in sequence. The first opens empty and confirms c1. The second sees c1,
// adds c2 and cancels. The third sees c1 again and confirms a refused criterion. The fourth still
// sees c1. After close and show, the fifth sees nothing.
TEST_F(FiltroTest, CriteriaAreKeptWhileTheWindowIsOpenAndOnlyWhenConfirmed)
{
    const auto c1 = criterio("E", "id_lote_abate", "MENOR", "5");
    const auto c2 = criterio("E", "sequencia", "IGUAL", "3");
    std::vector<Criterio> vistos;
    int aberturas = 0;
    // Answers the one error box the refused criterion raises.
    ui::ScopedDialogResponder dialogos(ui::DialogSeam::always(ui::Button::Ok));

    filtra(respondeFiltro(std::vector{c1}, true, &vistos, &aberturas));
    EXPECT_TRUE(vistos.empty());
    EXPECT_EQ(conjunto(*m_lista->MainTable), (QList<int>{1, 2, 3, 4}));

    filtra(respondeFiltro(std::vector{c1, c2}, false, &vistos, &aberturas));
    EXPECT_EQ(vistos, std::vector{c1});
    EXPECT_EQ(conjunto(*m_lista->MainTable), (QList<int>{1, 2, 3, 4}))
        << "a cancelled dialog changes nothing";

    // The value "x" in a number column is refused; vistos shows what this opening found, not what
    // was typed.
    filtra(
        respondeFiltro(std::vector{criterio("E", "numero_lote", "IGUAL", "x")}, true, &vistos, &aberturas));
    EXPECT_EQ(vistos, std::vector{c1}) << "cancelled criteria are not kept";
    EXPECT_EQ(dialogos.records().size(), 1) << "the refused criterion";

    filtra(respondeFiltro(std::nullopt, false, &vistos, &aberturas));
    EXPECT_EQ(vistos, std::vector{c1}) << "refused criteria are not kept";
    // The dialog pointer is cleared after each use, so the criteria survive outside the dialog
    // object.
    EXPECT_EQ(m_lista->F_FiltroGlobal2, nullptr) << "the dialog is released after each use";

    // closing the window drops them
    m_lista->close();
    m_lista->show();
    filtra(respondeFiltro(std::nullopt, false, &vistos, &aberturas));
    EXPECT_TRUE(vistos.empty());
    // Each filtra call opened the dialog exactly once, including the one whose criterion was
    // refused.
    EXPECT_EQ(aberturas, 5);
}

TEST_F(FiltroTest, StatementTestShowsNothingAndSparesAnOpenTransaction)
{
    // Counts errors that reach ui::errorHandler. The scope guard restores the old handler even
    // when an ASSERT leaves early.
    int erros = 0;
    const ui::ErrorHandler antes = ui::errorHandler();
    ui::setErrorHandler([&](const QString &) { ++erros; });
    const auto restaura = qScopeGuard([&] { ui::setErrorHandler(antes); });

    // The uncommitted change to lot 10 shows whether a failed statement ended the transaction.
    s_database->startTransaction();
    test::exec(s_db->db(),
               QStringLiteral("update novra_pec.lote_abate set sequencia = 99 where id_lote_abate = 10"));
    ui::ScopedDialogResponder dialogos(ui::DialogSeam::always(ui::Button::Ok));
    // the server refuses boolean = number
    filtra(respondeFiltro(std::vector{criterio("E", "importada", "IGUAL", "1")}, true));
    ASSERT_EQ(dialogos.records().size(), 1);
    EXPECT_EQ(dialogos.records().front().text, QStringLiteral("Erro no Critério de Seleção!"));
    // The refusal reaches the user only as the dialog's message, never through the error handler.
    EXPECT_EQ(erros, 0);
    // the transaction goes on: its change is there and a valid filter works inside it
    filtra(respondeFiltro(std::vector{criterio("E", "sequencia", "IGUAL", "99")}, true));
    // Only lot 10 has sequencia 99, and only inside the transaction, so the transaction survived
    // the failed statement.
    EXPECT_EQ(conjunto(*m_lista->MainTable), (QList<int>{10}));
    s_database->rollback();
    // Rolling back restores lot 10's sequencia of 2, so the update touched only this transaction.
    EXPECT_EQ(
        test::scalar(s_db->db(),
                     QStringLiteral("select sequencia from novra_pec.lote_abate where id_lote_abate = 10"))
            .toInt(),
        2);
}

TEST_F(FiltroTest, CriteriaRowsAreEditedInTheDialog)
{
    // setCurrentIndex alone does not emit activated in Qt, so the signal is emitted by hand for
    // the dialog's handlers to run.
    auto escolhe = [](QComboBox *lista, const QString &texto) {
        const int i = lista->findText(texto);
        ASSERT_GE(i, 0) << texto.toStdString();
        lista->setCurrentIndex(i);
        emit lista->activated(i);
    };
    ui::ScopedDialogResponder dialogos(ui::DialogSeam::always(ui::Button::Ok));
    filtra([&](QWidget *w) {
        auto *d = qobject_cast<TF_FiltroGlobal2 *>(w);
        ASSERT_NE(d, nullptr);
        // Shown so the row widgets are live while keys are typed into them.
        d->show();
        db::Query &q = *d->Q_Criterio;
        auto *insere = d->findChild<QToolButton *>(QStringLiteral("nbInsert"));
        auto *exclui = d->findChild<QToolButton *>(QStringLiteral("nbDelete"));

        // a new criterion: "E", "IGUAL" and the list's first column
        insere->click();
        ASSERT_EQ(d->Linhas(), 1);
        QWidget *linha = d->Linha(0);
        auto *conector = linha->findChild<QComboBox *>(QStringLiteral("DBComboBox3"));
        auto *campo = linha->findChild<QComboBox *>(QStringLiteral("DBComboBox1"));
        auto *operador = linha->findChild<QComboBox *>(QStringLiteral("DBComboBox2"));
        auto *valor1 = linha->findChild<QLineEdit *>(QStringLiteral("DBEdit1"));
        auto *valor2 = linha->findChild<QLineEdit *>(QStringLiteral("DBEdit2"));
        EXPECT_EQ(conector->currentText(), QStringLiteral("E"));
        EXPECT_EQ(campo->currentText(), QStringLiteral("id_lote_abate"));
        EXPECT_EQ(operador->currentText(), QStringLiteral("IGUAL"));
        // One field entry per column of the list's query, and twelve operators.
        EXPECT_EQ(campo->count(), m_lista->MainTable->fieldCount());
        EXPECT_EQ(operador->count(), 12);

        // ENTRE opens value 2; another operator clears and closes it; NULO clears value 1
        escolhe(operador, QStringLiteral("ENTRE"));
        EXPECT_FALSE(valor2->isReadOnly());
        QTest::keyClicks(valor1, QStringLiteral("2"));
        QTest::keyClicks(valor2, QStringLiteral("4"));
        // Typing into the line edits writes straight through to the VALOR1 and VALOR2 fields of
        // the criteria dataset.
        EXPECT_EQ(q.fieldByName(QStringLiteral("VALOR1")).asString(), QStringLiteral("2"));
        EXPECT_EQ(q.fieldByName(QStringLiteral("VALOR2")).asString(), QStringLiteral("4"));
        escolhe(operador, QStringLiteral("MAIOR"));
        // Leaving ENTRE clears value 2 in both the dataset and the editor, makes it read-only and
        // shows the forbidden cursor, while value 1 stays.
        EXPECT_TRUE(q.fieldByName(QStringLiteral("VALOR2")).isNull());
        EXPECT_EQ(valor2->text(), QString());
        EXPECT_TRUE(valor2->isReadOnly());
        EXPECT_EQ(valor2->cursor().shape(), Qt::ForbiddenCursor);
        EXPECT_EQ(q.fieldByName(QStringLiteral("VALOR1")).asString(), QStringLiteral("2"));
        escolhe(operador, QStringLiteral("NULO"));
        EXPECT_TRUE(q.fieldByName(QStringLiteral("VALOR1")).isNull());
        EXPECT_TRUE(valor1->isReadOnly());
        EXPECT_EQ(valor1->cursor().shape(), Qt::ForbiddenCursor);
        escolhe(operador, QStringLiteral("IGUAL"));
        EXPECT_FALSE(valor1->isReadOnly());
        EXPECT_EQ(valor1->cursor().shape(), Qt::IBeamCursor);
        // The row ends as numero_lote IGUAL 1005, the criterion checked after the second row is
        // deleted.
        escolhe(campo, QStringLiteral("numero_lote"));
        QTest::keyClicks(valor1, QStringLiteral("1005"));

        // a second criterion, then deleted again without a question
        insere->click();
        ASSERT_EQ(d->Linhas(), 2);
        // Each new row is also a new record in the criteria dataset.
        EXPECT_EQ(q.recordCount(), 2);
        // Deletes the current row, the one just inserted; the empty message records at the end
        // show no question was asked.
        exclui->click();
        ASSERT_EQ(d->Linhas(), 1);
        EXPECT_EQ(d->Criterios(), (std::vector{criterio("E", "numero_lote", "IGUAL", "1005")}));
        d->findChild<QToolButton *>(QStringLiteral("B_OK"))->click();
    });
    EXPECT_TRUE(dialogos.records().isEmpty());
    // Only lot 5 has numero_lote 1005.
    EXPECT_EQ(conjunto(*m_lista->MainTable), (QList<int>{5}));
}

} // namespace
