// The filter's literals on a server that reads backslashes either way, backslashes in LIKE
// patterns, typed marker texts, and a statement that passes the test but fails to open.
// The dialog is driven through its own interface on a query of a table of this file.
#include "framework/C_FiltroGlobal2.h"
#include "framework/FiltroSql.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Guard.h"
#include "platform/ui/Modal.h"
#include "tests/framework/Criterios.h"
#include "tests/support/ModuleDatabaseTest.h"
#include "tests/support/TestDatabase.h"

#include <QToolButton>

#include <algorithm>

using namespace pesagem;
using framework::TF_FiltroGlobal2;
using framework::filtro::Criterio;
namespace filtro = framework::filtro;

namespace {

Criterio criterio(const char *conector, const char *campo, const char *operador, const char *v1,
                  const char *v2 = "")
{
    return {QString::fromUtf8(conector), QString::fromUtf8(campo), QString::fromUtf8(operador),
            QString::fromUtf8(v1), QString::fromUtf8(v2)};
}

// Each expected line is checked under both settings, so every value with a backslash is written as
// an E'' literal with the backslash doubled. For example, a\b gives E'a\\b', which reads back as
// a\b. In a LIKE pattern it is doubled again, giving E'%a\\\\b%'. The literal reads that as a\\b,
// and LIKE reads it as one literal backslash. A value with no backslash stays a plain literal,
// where % and _ keep their wildcard meaning. A quote is doubled, so "\' OR 1=1 --" stays inside
// one literal.
TEST(FiltroSqlLiteralTest, ABackslashIsWrittenAlikeUnderEitherSettingAndPlainInAPattern)
{
    // The single text column that every criterion below names.
    const QList<filtro::Coluna> colunas = {{QStringLiteral("nome"), filtro::Classe::Texto}};
    const std::pair<Criterio, QString> casos[] = {
        {criterio("E", "nome", "IGUAL", "a\\b"), QStringLiteral("  \"nome\" = E'a\\\\b'")},
        {criterio("E", "nome", "IGUAL", "\\' OR 1=1 --"), QStringLiteral("  \"nome\" = E'\\\\'' OR 1=1 --'")},
        {criterio("E", "nome", "CONTENDO", "a\\b"), QStringLiteral("  \"nome\" LIKE E'%a\\\\\\\\b%'")},
        {criterio("E", "nome", "FINALIZADO", "C:\\"), QStringLiteral("  \"nome\" LIKE E'%C:\\\\\\\\'")},
        {criterio("E", "nome", "INICIADO", "5%_"), QStringLiteral("  \"nome\" LIKE '5%_%'")},
        {criterio("E", "nome", "DENTRO", "a\\, b"), QStringLiteral("  \"nome\" IN (E'a\\\\', 'b')")},
    };
    // SCOPED_TRACE labels each failure with the value that caused it, since the six cases share
    // one loop.
    for (const auto &[c, linha] : casos) {
        SCOPED_TRACE(c.valor1.toStdString());
        // A case passes only when the conversion reports no failure and returns exactly the
        // expected WHERE line.
        const filtro::Condicao r = filtro::linhaCondicao(c, true, colunas);
        EXPECT_EQ(r.falha, filtro::Falha::Nenhuma);
        EXPECT_EQ(r.linha, linha);
    }
}

// Only whole lines equal to a marker count as sections, even with the spaces around the ORDER BY
// marker. Marker texts inside the quoted values on the two WHERE lines do not count, so the
// markers are found at 3 and 7.
TEST(FiltroSqlLiteralTest, OnlyTheMarkerLinesThemselvesAreSections)
{
    const QStringList sql = {QStringLiteral("SELECT * FROM("),
                             QStringLiteral("  SELECT 'a' nome"),
                             QStringLiteral(") Q"),
                             filtro::marcaWhere(),
                             QStringLiteral("WHERE "),
                             QStringLiteral("  \"nome\" = '/* Clausula ORDER BY */'"),
                             QStringLiteral("AND  \"nome\" = '/* Clausula WHERE */'"),
                             QStringLiteral("  ") + filtro::marcaOrderBy() + QStringLiteral("  "),
                             QStringLiteral("ORDER BY \"nome\"")};
    EXPECT_EQ(filtro::ultimaLinha(sql, filtro::marcaWhere()), 3);
    EXPECT_EQ(filtro::ultimaLinha(sql, filtro::marcaOrderBy()), 7);
    const filtro::Filtro f = filtro::aplicaCriterios(sql, {criterio("E", "nome", "IGUAL", "x")},
                                                     {{QStringLiteral("nome"), filtro::Classe::Texto}});
    EXPECT_EQ(f.comando(), (QStringList{sql.mid(0, 3) +
                                        QStringList{filtro::marcaWhere(), QStringLiteral("WHERE "),
                                                    QStringLiteral("  \"nome\" = 'x'")} +
                                        sql.mid(7)}));
    // Here the input ends before the ORDER BY marker, so ordenaPor appends the marker and the
    // ORDER BY line after the seven lines it was given.
    const QStringList ordenado = filtro::ordenaPor(sql.mid(0, 7), QStringLiteral("nome"));
    EXPECT_EQ(ordenado.mid(0, 7), sql.mid(0, 7)) << "the filter stays whole";
    EXPECT_EQ(ordenado.mid(7), (QStringList{filtro::marcaOrderBy(), QStringLiteral("ORDER BY \"nome\"")}));
}

// The fixture shares one server session across the suite. Column apelido uses a non-deterministic
// ICU collation, and the rows hold backslashes and quotes. With standard_conforming_strings on,
// row 4 holds a backslash then a quote, and row 5 holds x'y.
class FiltroLiteralTest : public test::ModuleDatabaseTest {
protected:
    static void SetUpTestSuite()
    {
        ModuleDatabaseTest::SetUpTestSuite();
        test::exec(s_db->db(), QStringLiteral("create collation public.sem_caixa (provider = icu, "
                                              "locale = 'und-u-ks-level2', deterministic = false)"));
        test::exec(s_db->db(),
                   QStringLiteral("create table public.filtro_texto (id numeric primary key, "
                                  "nome varchar(40), apelido varchar(40) collate public.sem_caixa)"));
        test::exec(s_db->db(), QStringLiteral("insert into public.filtro_texto values "
                                              "(1, 'a\\b', 'um'), (2, 'C:\\', 'dois'), (3, 'ab', 'tres'), "
                                              "(4, '\\''', 'quatro'), (5, 'x''y', 'cinco')"));
    }
    void SetUp() override
    {
        // Filters are applied to this query. ULTIMO is 10, so all five ids are listed at first.
        // The last test checks that the value survives a failed filter.
        m_lista = std::make_unique<db::Query>(QStringLiteral("Data_Base"));
        m_lista->setObjectName(QStringLiteral("MainTable"));
        m_lista->sql() << QStringLiteral("SELECT * FROM(")
                       << QStringLiteral(
                              "  SELECT id, nome, apelido FROM public.filtro_texto WHERE id <= :ULTIMO")
                       << QStringLiteral(") Q");
        m_lista->paramByName(QStringLiteral("ULTIMO")).setDouble(10);
        m_lista->open();
    }
    void TearDown() override
    {
        // The query goes first, and then the session setting is restored, because the first test
        // switches it and the connection outlives each test.
        m_lista.reset();
        test::exec(s_db->db(), QStringLiteral("set standard_conforming_strings = on"));
    }

    /// Runs the filter dialog on the list with `criterios`, confirmed; returns the ids listed.
    QList<int> filtra(const std::vector<Criterio> &criterios)
    {
        // The runner's callback fires once the dialog goes modal. It adds the criteria and clicks
        // OK, so Filtro returns with the filter applied or refused.
        TF_FiltroGlobal2 dialogo;
        ui::ScopedModalRunner runner([&](QWidget *) {
            test::adicionaCriterios(*dialogo.Q_Criterio, criterios);
            dialogo.findChild<QToolButton *>(QStringLiteral("B_OK"))->click();
        });
        ui::guard([&] { dialogo.Filtro(*m_lista); });
        return ids();
    }
    QList<int> ids()
    {
        QList<int> out;
        // A closed query gives an empty list rather than reading rows.
        if (!m_lista->isOpen())
            return out;
        for (m_lista->first(); !m_lista->eof(); m_lista->next())
            out << int(m_lista->fieldByName(QStringLiteral("id")).asInteger());
        // Sorted so the comparison does not depend on the order the rows come back in.
        std::sort(out.begin(), out.end());
        return out;
    }
    static int linhasNoBanco()
    {
        // Counts rows straight on the server, bypassing the filtered query.
        return test::scalar(s_db->db(), QStringLiteral("select count(*) from public.filtro_texto")).toInt();
    }

    std::unique_ptr<db::Query> m_lista;
};

// Every case runs with the setting off and on. The quote and injection cases must match no row and
// raise no message. The final count of five shows that no appended statement ran.
TEST_F(FiltroLiteralTest, TextValuesFindTheirRowsAndChangeNothingUnderEitherSetting)
{
    struct Caso {
        const char *titulo;
        std::vector<Criterio> criterios;
        QList<int> ids;
    };
    const Caso casos[] = {
        {"IGUAL a backslash", {criterio("E", "nome", "IGUAL", "a\\b")}, {1}},
        {"CONTENDO a backslash", {criterio("E", "nome", "CONTENDO", "a\\b")}, {1}},
        {"FINALIZADO in a backslash", {criterio("E", "nome", "FINALIZADO", "C:\\")}, {2}},
        {"INICIADO with a backslash and a quote", {criterio("E", "nome", "INICIADO", "\\'")}, {4}},
        {"a quote", {criterio("E", "nome", "IGUAL", "x'y")}, {5}},
        {"an escaped quote that would end the literal",
         {criterio("E", "nome", "IGUAL", "\\' OR 1=1 --"),
          criterio("OU", "nome", "CONTENDO", "\\' OR 1=1 --")},
         {}},
        {"a function call after an escaped quote",
         {criterio("E", "nome", "IGUAL", "\\' OR pg_sleep(0) IS NOT NULL OR '1'='1")},
         {}},
        {"a statement after an escaped quote",
         {criterio("E", "nome", "IGUAL", "\\'; DELETE FROM public.filtro_texto; --")},
         {}},
        {"percent and underscore stay wildcards", {criterio("E", "nome", "INICIADO", "_:")}, {2}},
    };
    for (const char *ajuste : {"on", "off"}) {
        test::exec(s_db->db(), QStringLiteral("set standard_conforming_strings = ") + QLatin1String(ajuste));
        for (const Caso &caso : casos) {
            SCOPED_TRACE(std::string(caso.titulo) + ", standard_conforming_strings " + ajuste);
            // Any message the dialog raises is answered with OK and recorded, and none is
            // expected.
            ui::ScopedDialogResponder dialogos(ui::DialogSeam::always(ui::Button::Ok));
            EXPECT_EQ(filtra(caso.criterios), caso.ids);
            // gtest builds the streamed message only on failure, so front() is read only when at
            // least one record exists.
            EXPECT_TRUE(dialogos.records().isEmpty()) << dialogos.records().front().text.toStdString();
        }
    }
    EXPECT_EQ(linhasNoBanco(), 5);
}

// The typed marker texts must stay inside literals. The filter matches nothing, and the statement
// keeps exactly two section lines.
TEST_F(FiltroLiteralTest, TypedMarkerTextsDecideNoSection)
{
    EXPECT_EQ(filtra({criterio("E", "nome", "IGUAL", "/* Clausula ORDER BY */"),
                      criterio("OU", "nome", "IGUAL", "/* Clausula WHERE */")}),
              QList<int>{});
    // Sorting and reopening must keep the empty filter, which shows the typed marker lines were
    // not taken as sections.
    m_lista->sql() = filtro::ordenaPor(m_lista->sql(), QStringLiteral("nome"));
    m_lista->open();
    EXPECT_EQ(ids(), QList<int>{}) << "the sort kept the filter";
    // id < 3 gives rows 1 and 2. The old filter's lines are gone, since only the two markers still
    // contain Clausula.
    EXPECT_EQ(filtra({criterio("E", "id", "MENOR", "3")}), (QList<int>{1, 2}))
        << "the new filter replaced it";
    const QStringList sql = m_lista->sql();
    EXPECT_EQ(sql.filter(QStringLiteral("Clausula")).size(), 2) << sql.join(u'\n').toStdString();
    EXPECT_EQ(sql.last(), QStringLiteral("ORDER BY \"nome\"")) << sql.join(u'\n').toStdString();
}

// The first filter, id > 1, sets the statement that must come back after the failing one.
TEST_F(FiltroLiteralTest, AStatementThatFailsOnlyWhenOpenedReopensThePreviousOne)
{
    // LIKE on a column of a non-deterministic collation fails only when rows are read
    ASSERT_EQ(filtra({criterio("E", "id", "MAIOR", "1")}), (QList<int>{2, 3, 4, 5}));
    const QStringList antes = m_lista->sql();
    // The failure is tried first outside and then inside a transaction.
    for (const bool transacao : {false, true}) {
        SCOPED_TRACE(transacao ? "inside a transaction" : "outside a transaction");
        if (transacao) {
            s_database->startTransaction();
            // This change is made inside the transaction, so it can show whether the failed reopen
            // rolled the transaction back.
            test::exec(s_db->db(),
                       QStringLiteral("update public.filtro_texto set nome = 'mudado' where id = 3"));
        }
        ui::ScopedDialogResponder dialogos(ui::DialogSeam::always(ui::Button::Ok));
        // LIKE on apelido fails only when rows are read. The list shows rows 2 to 5 again, from
        // the earlier filter, with its statement and parameter restored.
        EXPECT_EQ(filtra({criterio("E", "apelido", "CONTENDO", "o")}), (QList<int>{2, 3, 4, 5}));
        ASSERT_EQ(dialogos.records().size(), 1);
        EXPECT_EQ(dialogos.records().front().text, QStringLiteral("Erro no Critério de Seleção!"));
        EXPECT_EQ(dialogos.records().front().kind, ui::MsgKind::Error);
        EXPECT_TRUE(m_lista->isOpen());
        EXPECT_EQ(m_lista->sql(), antes);
        EXPECT_EQ(m_lista->paramByName(QStringLiteral("ULTIMO")).value().toDouble(), 10.0);
        if (transacao) {
            // the transaction goes on with its change
            EXPECT_EQ(
                test::scalar(s_db->db(), QStringLiteral("select nome from public.filtro_texto where id = 3"))
                    .toString(),
                QStringLiteral("mudado"));
            // Undoes the update, so the final check sees the inserted value ab.
            s_database->rollback();
        }
    }
    EXPECT_EQ(test::scalar(s_db->db(), QStringLiteral("select nome from public.filtro_texto where id = 3"))
                  .toString(),
              QStringLiteral("ab"));
}

} // namespace
