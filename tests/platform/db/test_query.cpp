// Datasets on the real server: reading, navigating, fields, parameters, states and events.
#include "tests/platform/db/DbFixture.h"

#include "platform/db/Format.h"
#include "platform/db/UpdateSql.h"

#include <QSignalSpy>

using namespace pesagem;
using namespace pesagem::test;
using db::FieldClass;
using db::Query;

namespace {

// Walks the dataset with first() and next() until eof() and collects each row's NOME. It leaves
// the cursor on the last row with eof() set, which the first test checks right after calling it.
QStringList names(Query &q)
{
    QStringList out;
    for (q.first(); !q.eof(); q.next())
        out << q.fieldByName(QStringLiteral("NOME")).asString();
    return out;
}

} // namespace

// Inherits DbFixture, whose animals(), host(), ddl(), scalar(), nameInDatabase() and dbErrorOf()
// the tests below use. The animals() query reads three rows, Boi, Vaca and Novilho, with ids 1 to
// 3.
class QueryTest : public DbFixture {};

TEST_F(QueryTest, OpensWholeResultAndNavigates)
{
    auto q = animals();
    q->open();
    ASSERT_EQ(q->recordCount(), 3);
    EXPECT_TRUE(q->bof());
    EXPECT_FALSE(q->eof());
    EXPECT_EQ(names(*q), (QStringList{"Boi", "Vaca", "Novilho"}));
    EXPECT_TRUE(q->eof());
    EXPECT_EQ(q->recNo(), 3); // next() on the last row stays there

    // prior() from the last row, where next() left eof() set, moves back to row 2 and clears
    // eof().
    q->prior();
    EXPECT_EQ(q->fieldByName("nome").asString(), "Vaca");
    EXPECT_FALSE(q->eof());
    q->first();
    // prior() on the first row does not move. It sets bof() and recNo() stays 1.
    q->prior();
    EXPECT_TRUE(q->bof());
    EXPECT_EQ(q->recNo(), 1);
    q->last();
    EXPECT_TRUE(q->eof());
    // moveTo takes a zero-based index while recNo() counts from 1. So moveTo(1) lands on the
    // second row, id 2.
    q->moveTo(1);
    EXPECT_EQ(q->fieldByName("id").asFloat(), 2);
    // With three rows the valid indexes are 0 to 2, so 3 throws instead of clamping.
    EXPECT_THROW(q->moveTo(3), db::DbError);
}

TEST_F(QueryTest, LocateComparesNumbersAsNumbersAndTextsByOption)
{
    auto q = animals();
    q->open();
    // An integer key matches the numeric ID column, and the field name is matched ignoring case.
    EXPECT_TRUE(q->locate("ID", 3));
    EXPECT_EQ(q->fieldByName("nome").asString(), "Novilho");
    // The text "2" is compared as a number against the numeric id and finds row 2.
    EXPECT_TRUE(q->locate("id", QStringLiteral("2")));
    EXPECT_EQ(q->recNo(), 2);

    // By default the match is whole and case-sensitive, so "vac" does not find "Vaca".
    EXPECT_FALSE(q->locate("nome", QStringLiteral("vac")));
    EXPECT_EQ(q->recNo(), 2) << "a failed locate stays on its row";
    // Both options together let "NOV" match the start of "Novilho" ignoring case.
    EXPECT_TRUE(q->locate("nome", QStringLiteral("NOV"), Query::CaseInsensitive | Query::PartialKey));
    EXPECT_EQ(q->recNo(), 3);
    // A text that is not a number never equals a numeric column, and locate reports false instead
    // of throwing.
    EXPECT_FALSE(q->locate("id", QStringLiteral("abc")));
    EXPECT_TRUE(q->locate("peso", QVariant()));
    EXPECT_EQ(q->recNo(), 3) << "null finds the row whose value is null";
}

TEST_F(QueryTest, FieldClassFollowsTheColumnType)
{
    // Each case gives a server expression, the FieldClass its field must get, and the size
    // expected: the declared length for varchar(n) and char(n), and 0 otherwise, including an
    // unbounded varchar.
    const struct {
        const char *expression;
        FieldClass cls;
        int size;
    } cases[] = {
        {"1::integer", FieldClass::Float, 0},         {"2::bigint", FieldClass::Float, 0},
        {"2.5::numeric(10,2)", FieldClass::Float, 0}, {"2.5::double precision", FieldClass::Float, 0},
        {"'x'::varchar(30)", FieldClass::Text, 30},   {"'x'::char(2)", FieldClass::Text, 2},
        {"'x'::varchar", FieldClass::Text, 0},        {"'x'::text", FieldClass::LargeText, 0},
        {"current_date", FieldClass::DateTime, 0},    {"localtimestamp", FieldClass::DateTime, 0},
        {"now()", FieldClass::DateTime, 0},
    };
    for (const auto &c : cases) {
        // Each case uses a fresh Query on the "Data_Base" connection because each opens a
        // different statement.
        Query q(QStringLiteral("Data_Base"));
        q.sql()
            << QStringLiteral("SELECT %1 AS \"Valor\", 0 AS outro").arg(QString::fromLatin1(c.expression));
        q.open();
        ASSERT_EQ(q.fieldCount(), 2);
        const db::Field &f = q.fieldByName("VALOR");
        EXPECT_EQ(f.index(), 0);
        EXPECT_EQ(f.name(), "Valor");
        // The enum class is compared as int so that a mismatch prints as a number.
        EXPECT_EQ(int(f.fieldClass()), int(c.cls)) << c.expression;
        EXPECT_EQ(f.size(), c.size) << c.expression;
    }
}

TEST_F(QueryTest, FieldsGiveTheirValueInEachForm)
{
    auto q = animals();
    q->open();
    db::Field &peso = q->fieldByName("peso");
    db::Field &abate = q->fieldByName("abate");
    EXPECT_EQ(peso.value(), QVariant(250.5));
    // asString writes the decimal with a comma, so 250.5 becomes "250,5".
    EXPECT_EQ(peso.asString(), "250,5");
    // The display format pads to two decimals, so 250.5 shows as "250,50". The setting stays with
    // the Field object, as the checks after close() show.
    peso.setDisplayFormat("##,###,##0.00");
    EXPECT_EQ(peso.displayText(), "250,50");
    EXPECT_EQ(abate.asDateTime(), QDateTime(QDate(2024, 3, 1), QTime(8, 30)));
    EXPECT_EQ(abate.asString(), "01/03/2024 08:30:00");
    // The whole part counts days and the fraction is the time of day: 08:30 is 8.5 hours out of
    // 24.
    EXPECT_DOUBLE_EQ(abate.asFloat(), 45352 + 8.5 / 24);
    EXPECT_TRUE(q->fieldByName("obs").isNull());
    EXPECT_EQ(q->fieldByName("obs").asString(), "");

    // The Field references taken on the first row stay valid after moving and read the current
    // row. On the last row peso and abate are null.
    q->last();
    EXPECT_TRUE(peso.isNull());
    // A null number reads as 0, a null date as an invalid QDateTime, and the display text is
    // empty.
    EXPECT_EQ(peso.asFloat(), 0);
    EXPECT_EQ(peso.displayText(), "");
    EXPECT_FALSE(abate.asDateTime().isValid());

    EXPECT_EQ(dbErrorOf([&] { q->fieldByName("inexistente"); }), "Campo 'inexistente' não encontrado");
    q->close();
    EXPECT_EQ(peso.displayFormat(), "##,###,##0.00") << "fields keep their settings while closed";
    // Reading a value with the dataset closed throws, even though the Field object still exists.
    EXPECT_THROW(peso.value(), db::DbError);
}

TEST_F(QueryTest, DateTimesKeepTheirClockReadingBothWays)
{
    // One table with date, timestamp and timestamptz columns stores the same local clock reading
    // three ways.
    ddl(host(), QStringLiteral("CREATE TABLE pdb_datas (d date, t timestamp, z timestamptz)"));
    const QDateTime late(QDate(2024, 12, 31), QTime(23, 30, 15));
    Query ins(QStringLiteral("Data_Base"));
    ins.sql() << QStringLiteral("INSERT INTO pdb_datas VALUES (:d, :t, :z)");
    // The date column gets only the date part, so it reads back as midnight of that day.
    ins.paramByName("d").setDate(late.date());
    ins.paramByName("t").setDateTime(late);
    ins.paramByName("z").setDateTime(late);
    ins.execSql();

    Query q(QStringLiteral("Data_Base"));
    // t::text is the server's own rendering of the stored timestamp. It shows that 23:30:15 went
    // in without any time-zone shift.
    q.sql() << QStringLiteral("SELECT d, t, z, t::text AS texto FROM pdb_datas");
    q.open();
    EXPECT_EQ(q.fieldByName("d").asDateTime(), QDateTime(late.date(), QTime(0, 0)));
    EXPECT_EQ(q.fieldByName("t").asDateTime(), late);
    // The timestamptz column must also give back the same wall-clock reading it was given.
    EXPECT_EQ(q.fieldByName("z").asDateTime(), late);
    EXPECT_EQ(q.fieldByName("texto").asString(), "2024-12-31 23:30:15");
}

TEST_F(QueryTest, ParametersAreBoundNotWrittenIntoTheText)
{
    // a text that would break a statement built by concatenation
    const QString tricky = QStringLiteral("O'Brien; DELETE FROM pdb_animal; -- /* :nome */ $$ 'x'");
    Query ins(QStringLiteral("Data_Base"));
    // :id and :PESO are written in different cases from the paramByName calls below, so parameter
    // names match ignoring case.
    ins.sql() << QStringLiteral("INSERT INTO pdb_animal (id, nome, peso, abate, obs)")
              << QStringLiteral("VALUES (:id, :nome, :PESO, :abate, :obs)");
    ins.paramByName("ID").setDouble(4);
    ins.paramByName("nome").setText(QStringLiteral("Boi"));
    ins.paramByName("peso").setDouble(233.24);
    ins.paramByName("abate").setDateTime(QDateTime(QDate(2024, 3, 2), QTime(7, 15, 30)));
    // The text holds a quote, a semicolon, comment openers, ":nome" and $$. Because it is bound as
    // a value, none of it is parsed as SQL.
    ins.paramByName("obs").setText(tricky);
    ins.execSql();
    EXPECT_EQ(ins.rowsAffected(), 1);

    // the same values as literals in a block, which the server cannot prepare
    Query block(QStringLiteral("Data_Base"));
    block.sql() << QStringLiteral("DO $$BEGIN")
                << QStringLiteral(
                       "  INSERT INTO pdb_animal (id, nome, peso, obs) VALUES (:id, :nome, :peso, :obs);")
                << QStringLiteral("END$$");
    block.paramByName("id").setDouble(5);
    // setNull writes NULL into the block. nameInDatabase later reads it back as "<null>".
    block.paramByName("nome").setNull();
    block.paramByName("peso").setDouble(0.5);
    // Inside the literal, ":x" after a comment opener must stay text and must not be taken for a
    // parameter.
    block.paramByName("obs").setText(QStringLiteral("O'Brien; -- /* */ :x"));
    block.execSql();

    EXPECT_EQ(scalar(host(), QStringLiteral("SELECT obs FROM pdb_animal WHERE id = 4")).toString(), tricky);
    // 233.24 must come back as exactly the same double, so no rounding happened on the way in.
    EXPECT_EQ(scalar(host(), QStringLiteral("SELECT peso FROM pdb_animal WHERE id = 4")).toDouble(), 233.24);
    EXPECT_EQ(scalar(host(), QStringLiteral("SELECT abate::text FROM pdb_animal WHERE id = 4")).toString(),
              "2024-03-02 07:15:30");
    EXPECT_EQ(scalar(host(), QStringLiteral("SELECT obs FROM pdb_animal WHERE id = 5")).toString(),
              "O'Brien; -- /* */ :x");
    EXPECT_EQ(nameInDatabase(5), "<null>");
    // Five rows are the three from the fixture plus ids 4 and 5, so the DELETE inside the text
    // never ran.
    EXPECT_EQ(scalar(host(), QStringLiteral("SELECT count(*) FROM pdb_animal")).toInt(), 5);

    // one parameter used twice, once with a cast
    Query sel(QStringLiteral("Data_Base"));
    // Both occurrences of :obs take the one value set, and the ::varchar cast after the second is
    // not read as part of the name.
    sel.sql() << QStringLiteral("SELECT nome FROM pdb_animal WHERE obs = :obs OR nome = :obs::varchar");
    sel.paramByName("obs").setText(tricky);
    sel.open();
    // Only id 4 has that obs and no nome equals it, so the single row is id 4's "Boi".
    EXPECT_EQ(names(sel), QStringList{"Boi"});
}

TEST_F(QueryTest, UnknownOrUnboundParametersAreErrors)
{
    Query q(QStringLiteral("Data_Base"));
    // ':texto' is inside quotes, so it is not a parameter and only :id is.
    q.sql() << QStringLiteral("SELECT nome FROM pdb_animal WHERE id = :id AND nome <> ':texto'");
    EXPECT_EQ(dbErrorOf([&] { q.paramByName("texto"); }), "Parâmetro 'texto' não encontrado");
    // open() refuses while :id has no value, and the error names the parameter.
    EXPECT_EQ(dbErrorOf([&] { q.open(); }), "Sem valor para o parâmetro 'id'");
    q.paramByName("id").setDouble(1);
    q.open();
    EXPECT_EQ(names(q), QStringList{"Boi"});
}

TEST_F(QueryTest, ServerErrorsCarryTheServersText)
{
    Query q(QStringLiteral("Data_Base"));
    q.sql() << QStringLiteral("SELECT * FROM pdb_nao_existe");
    try {
        q.open();
        FAIL() << "opened a missing table";
    } catch (const db::DbError &e) {
        // The DbError carries the server's message, which names the table, the SQLSTATE 42P01
        // (PostgreSQL's undefined table), and the driver's own text.
        EXPECT_NE(std::string(e.what()).find("pdb_nao_existe"), std::string::npos) << e.what();
        EXPECT_EQ(e.sqlState(), "42P01");
        EXPECT_FALSE(e.driverText().isEmpty());
    }
    // A failed open leaves the query closed.
    EXPECT_FALSE(q.isOpen());
}

TEST_F(QueryTest, StatementLinesRewrittenBetweenMarkersReopenTheQuery)
{
    auto q = animals();
    // The inner select is wrapped so that filters and sorts can be added after the marker comments
    // without touching it. The parameter inside it binds as usual.
    q->sql() = QStringList{"SELECT * FROM(",
                           "  SELECT id, nome FROM pdb_animal WHERE id <= :maximo",
                           ") Q",
                           "/* Clausula WHERE */",
                           "/* Clausula ORDER BY */",
                           "ORDER BY \"id\""};
    q->paramByName("maximo").setDouble(2);
    q->open();
    EXPECT_EQ(names(*q), (QStringList{"Boi", "Vaca"}));

    // a filter goes between the markers; the parameter keeps its value
    const int where = int(q->sql().indexOf("/* Clausula WHERE */"));
    // Inserting a line changes the statement text, so open() on the already open query runs it
    // again with the filter.
    q->sql().insert(where + 1, "WHERE nome LIKE 'V%'");
    q->open();
    EXPECT_EQ(names(*q), QStringList{"Vaca"});

    // a new sort replaces everything from the ORDER BY marker on
    const int order = int(q->sql().lastIndexOf("/* Clausula ORDER BY */"));
    // Everything from the last ORDER BY marker to the end is removed and written again. The marker
    // itself must be re-added so later rewrites can find it.
    q->sql().erase(q->sql().begin() + order, q->sql().end());
    q->sql() << "/* Clausula ORDER BY */"
             << "ORDER BY \"nome\"";
    // Removing the filter line at where + 1 still works because no line before it changed
    // position.
    q->sql().removeAt(where + 1);
    q->open();
    EXPECT_EQ(names(*q), (QStringList{"Boi", "Vaca"}));
    q->paramByName("maximo").setDouble(3);
    q->open();
    // Only a parameter value changed here, not the text. So the query stays open with the two rows
    // of maximo 2 until close() and open() read it again.
    EXPECT_EQ(q->recordCount(), 2) << "open() of an unchanged open query does nothing";
    q->close();
    q->open();
    // With maximo 3 and the sort by nome, the three names come back alphabetically.
    EXPECT_EQ(names(*q), (QStringList{"Boi", "Novilho", "Vaca"}));
}

TEST_F(QueryTest, FieldsChangeOnlyInEditOrInsertAndReadOnlyQueriesRefuse)
{
    auto q = animals();
    q->open();
    EXPECT_EQ(dbErrorOf([&] { q->fieldByName("nome").setValue("X"); }),
              "Conjunto de dados não está em modo de edição ou inserção");
    // Without cached updates or an update object, the query cannot modify. Edit, append and delete
    // all throw and the state stays Browse.
    EXPECT_FALSE(q->canModify());
    EXPECT_THROW(q->edit(), db::DbError);
    EXPECT_THROW(q->append(), db::DbError);
    EXPECT_THROW(q->deleteRecord(), db::DbError);
    EXPECT_EQ(q->state(), Query::State::Browse);

    q->close();
    // Cached updates are switched on while closed, and after reopening edit() is accepted.
    q->setCachedUpdates(true);
    q->open();
    q->edit();
    db::Field &nome = q->fieldByName("nome");
    nome.setReadOnly(true);
    EXPECT_EQ(dbErrorOf([&] { nome.setValue("X"); }), "O campo 'nome' não pode ser modificado");
    nome.setReadOnly(false);
    nome.setValue(QStringLiteral("Um nome longo demais para trinta caracteres"));
    // nome's column holds 30 characters, so the 43-character text keeps only its first 30, ending
    // in "trin".
    EXPECT_EQ(nome.asString(), "Um nome longo demais para trin") << "cut to the column's size";
    nome.setValue(QString());
    EXPECT_TRUE(nome.isNull()) << "an empty text is null";
    try {
        // setAsString parses in the display format. Letters throw fmt::ConvertError, and "1.234,5"
        // (dot for thousands, comma for decimals) becomes 1234.5.
        q->fieldByName("peso").setAsString("abc");
        ADD_FAILURE() << "letters written into a number";
    } catch (const fmt::ConvertError &e) {
        EXPECT_STREQ(e.what(), "'abc' não é um número válido");
    }
    q->fieldByName("peso").setAsString("1.234,5");
    EXPECT_EQ(q->fieldByName("peso").value(), QVariant(1234.5));
}

TEST_F(QueryTest, MovingWhileEditingPostsAndAnUntouchedNewRowIsDropped)
{
    auto q = animals();
    q->setCachedUpdates(true);
    q->open();
    q->edit();
    q->fieldByName("nome").setValue(QStringLiteral("Boi Gordo"));
    // next() while editing posts the edit first. With cached updates the change is held in the
    // cache, so updatesPending() becomes true.
    q->next();
    EXPECT_EQ(q->state(), Query::State::Browse);
    EXPECT_TRUE(q->updatesPending());
    q->first();
    EXPECT_EQ(q->fieldByName("nome").asString(), "Boi Gordo");
    // oldValue() keeps the value as read from the server beside the posted new one.
    EXPECT_EQ(q->fieldByName("nome").oldValue(), QVariant(QStringLiteral("Boi")));

    q->append();
    // append() adds the fourth row at once. Leaving it with nothing typed removes it again.
    EXPECT_EQ(q->recordCount(), 4);
    q->first();
    EXPECT_EQ(q->recordCount(), 3) << "a new row nobody typed in disappears";

    q->append();
    // Setting id counts as typing, so the locate that moves away posts the row instead of dropping
    // it.
    q->fieldByName("id").setValue(9);
    EXPECT_TRUE(q->locate("id", 2));
    EXPECT_EQ(q->recordCount(), 4);
    EXPECT_TRUE(q->locate("id", 9));
}

TEST_F(QueryTest, ASavedValueIsShownWithoutBecomingAChange)
{
    // What a trigger wrote beside the saved columns: taken into the row, nothing to write, and
    // a cancelled edit afterwards goes back to it.
    auto q = animals();
    q->setCachedUpdates(true);
    q->open();
    // setSavedValue writes the value and the oldValue alike. So nothing becomes pending, the state
    // stays Browse, and a later cancel goes back to it.
    q->setSavedValue(QStringLiteral("peso"), 321.5);
    EXPECT_EQ(q->fieldByName("peso").value(), QVariant(321.5));
    EXPECT_EQ(q->fieldByName("peso").oldValue(), QVariant(321.5));
    EXPECT_FALSE(q->updatesPending());
    EXPECT_EQ(q->state(), Query::State::Browse);
    q->edit();
    q->fieldByName("peso").setValue(1.0);
    q->cancel();
    // cancel() restores the saved 321.5, not the 1.0 typed in the edit.
    EXPECT_EQ(q->fieldByName("peso").value(), QVariant(321.5));
}

TEST_F(QueryTest, LargeTextFieldTellsWhetherItWasWrittenInThisEdit)
{
    auto q = animals();
    q->setCachedUpdates(true);
    q->open();
    db::Field &obs = q->fieldByName("obs");
    ASSERT_EQ(obs.fieldClass(), FieldClass::LargeText);
    q->edit();
    // Entering edit alone marks neither the field nor the dataset as modified.
    EXPECT_FALSE(obs.isModified());
    EXPECT_FALSE(q->isModified());
    obs.setValue(QStringLiteral("anotação"));
    EXPECT_TRUE(obs.isModified());
    EXPECT_FALSE(q->fieldByName("nome").isModified());
    q->post();
    // post() clears the per-edit flag, and a new insert starts with it clear too.
    EXPECT_FALSE(obs.isModified());
    q->insert();
    EXPECT_FALSE(obs.isModified());
    // The inserted row was never typed in, so cancel() discards it and the test ends in Browse.
    q->cancel();
}

TEST_F(QueryTest, EventsRunInTheirOrder)
{
    auto q = animals();
    q->setCachedUpdates(true);
    std::vector<std::string> log;
    // note returns a handler that logs its name. The name pointer is captured by value, while log
    // is captured by reference so every handler writes into the same vector.
    auto note = [&](const char *name) { return [&log, name](Query &) { log.push_back(name); }; };
    q->beforeOpen = note("beforeOpen");
    q->afterOpen = note("afterOpen");
    q->beforeClose = note("beforeClose");
    q->beforeEdit = note("beforeEdit");
    q->beforeInsert = note("beforeInsert");
    q->onNewRecord = [&log](Query &ds) {
        log.push_back("onNewRecord");
        ds.fieldByName("peso").setValue(0); // a default does not count as typed
    };
    q->afterInsert = note("afterInsert");
    q->beforePost = note("beforePost");
    q->afterPost = note("afterPost");
    q->afterCancel = note("afterCancel");
    q->beforeDelete = note("beforeDelete");
    q->afterDelete = note("afterDelete");
    q->afterScroll = note("afterScroll");

    // Each step pairs an action with the events it must fire, in order, and the log is cleared
    // before each step. Edit and post fire no afterScroll. append scrolls to the new row. prior()
    // on that untouched new row cancels it before scrolling.
    const struct {
        std::function<void()> action;
        std::vector<std::string> expected;
    } steps[] = {
        {[&] { q->open(); }, {"beforeOpen", "afterOpen", "afterScroll"}},
        {[&] { q->next(); }, {"afterScroll"}},
        {[&] {
             q->edit();
             q->fieldByName("nome").setValue("V");
             q->post();
         },
         {"beforeEdit", "beforePost", "afterPost"}},
        {[&] { q->append(); }, {"beforeInsert", "onNewRecord", "afterInsert", "afterScroll"}},
        {[&] { q->prior(); }, {"afterCancel", "afterScroll"}},
        {[&] { q->deleteRecord(); }, {"beforeDelete", "afterDelete", "afterScroll"}},
        {[&] { q->close(); }, {"beforeClose"}},
    };
    for (const auto &step : steps) {
        log.clear();
        step.action();
        // Comparing whole vectors also catches extra events, not only missing or reordered ones.
        EXPECT_EQ(log, step.expected);
    }
}

TEST_F(QueryTest, AbortInABeforeEventLeavesTheDatasetAsItWas)
{
    db::UpdateSql upd;
    // Giving the query an UpdateSql makes it modifiable without cached updates. The three
    // statements are what a post, delete or insert would run.
    upd.modifySql() << "UPDATE pdb_animal SET nome = :nome WHERE id = :OLD_id";
    upd.deleteSql() << "DELETE FROM pdb_animal WHERE id = :OLD_id";
    upd.insertSql() << "INSERT INTO pdb_animal (id, nome) VALUES (:id, :nome)";
    // Throwing db::Abort from a before-event stops the operation. Each block below checks the
    // dataset stayed as it was.
    auto refuse = [](Query &) { throw db::Abort(); };

    {
        auto q = animals();
        q->setUpdateObject(&upd);
        q->beforePost = refuse;
        q->open();
        q->edit();
        q->fieldByName("nome").setValue(QStringLiteral("Touro"));
        EXPECT_THROW(q->post(), db::Abort);
        // The aborted post leaves the edit open with the typed value, ready to be posted again or
        // cancelled.
        EXPECT_EQ(q->state(), Query::State::Edit);
        EXPECT_EQ(q->fieldByName("nome").asString(), "Touro");
        EXPECT_THROW(q->next(), db::Abort) << "the move posts first, and stops with it";
        // The move never happened, so the cursor is still on row 1.
        EXPECT_EQ(q->recNo(), 1);
        q->cancel();
        EXPECT_EQ(q->fieldByName("nome").asString(), "Boi");
        // Nothing reached the table: the row in the database still reads "Boi".
        EXPECT_EQ(nameInDatabase(1), "Boi");
    }
    {
        auto q = animals();
        q->setUpdateObject(&upd);
        q->beforeDelete = refuse;
        q->open();
        EXPECT_THROW(q->deleteRecord(), db::Abort);
        // The refused delete keeps all three rows in the dataset and in the table.
        EXPECT_EQ(q->recordCount(), 3);
        EXPECT_EQ(nameInDatabase(1), "Boi");
    }
    {
        auto q = animals();
        q->setUpdateObject(&upd);
        q->beforeInsert = refuse;
        q->open();
        // The spy checks that rowInserted never fires for a refused append or insert.
        QSignalSpy inserted(q.get(), &Query::rowInserted);
        EXPECT_THROW(q->append(), db::Abort);
        EXPECT_THROW(q->insert(), db::Abort);
        EXPECT_EQ(q->state(), Query::State::Browse);
        EXPECT_EQ(q->recordCount(), 3);
        EXPECT_EQ(inserted.count(), 0);
    }
}

TEST_F(QueryTest, SignalsLetATableModelFollowTheRows)
{
    auto q = animals();
    q->setCachedUpdates(true);
    QSignalSpy opened(q.get(), &Query::opened);
    QSignalSpy inserted(q.get(), &Query::rowInserted);
    QSignalSpy removed(q.get(), &Query::rowRemoved);
    QSignalSpy changed(q.get(), &Query::rowChanged);
    QSignalSpy reset(q.get(), &Query::rowsReset);
    QSignalSpy states(q.get(), &Query::stateChanged);
    q->open();
    EXPECT_EQ(opened.count(), 1);

    q->moveTo(1);
    // insert() at index 1 puts the new row before the current one. rowInserted reports 1 and the
    // old second row moves to index 2.
    q->insert();
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(inserted.at(0).at(0).toInt(), 1);
    EXPECT_EQ(states.last().at(0).value<Query::State>(), Query::State::Insert);
    q->fieldByName("id").setValue(7);
    // Setting a field emits rowChanged with the current row's index.
    EXPECT_EQ(changed.last().at(0).toInt(), 1);
    EXPECT_EQ(q->valueAt(1, 0), QVariant(7.0));
    // valueAt takes a zero-based row and column. Ids read as doubles, so 7 comes back as 7.0, and
    // id 2 now sits at index 2.
    EXPECT_EQ(q->valueAt(2, 0), QVariant(2.0));
    q->post();
    // After post the cursor stays on the new row, so deleteRecord removes index 1.
    q->deleteRecord();
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(removed.at(0).at(0).toInt(), 1);
    // cancelUpdates discards the cached insert and delete, emits rowsReset once, and restores the
    // three rows.
    q->cancelUpdates();
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(q->recordCount(), 3);
}

// The rows of a result are converted when first read; whatever happens to the rows before
// that (rows inserted and removed around them, a cache cancelled, a reopen), each row still
// reads its own values, and a text repeated down the rows reads the same as one that is not.
TEST_F(QueryTest, EachRowReadsItsOwnValuesInAnyOrderAndAfterChanges)
{
    Query q(QStringLiteral("Data_Base"));
    q.setObjectName(QStringLiteral("Q_Serie"));
    // The result has 300 rows. Each row holds n, a text shared by runs of ten consecutive n, a
    // null peso for every multiple of 7, and a date n days after 2024-01-01.
    q.sql() << QStringLiteral("SELECT n, 'grupo ' || (n / 10) AS grupo,")
            << QStringLiteral("       CASE WHEN n % 7 = 0 THEN NULL ELSE n * 1.5 END AS peso,")
            << QStringLiteral("       DATE '2024-01-01' + n AS dia")
            << QStringLiteral("  FROM generate_series(1, :ate) AS n ORDER BY n");
    q.setCachedUpdates(true);
    q.paramByName(QStringLiteral("ate")).setDouble(300);
    q.open();
    ASSERT_EQ(q.recordCount(), 300);

    // the row of number n, as the server gave it
    const auto confere = [&](int row, int n) {
        SCOPED_TRACE(testing::Message() << "row " << row << ", n " << n);
        EXPECT_EQ(q.valueAt(row, 0), QVariant(double(n)));
        EXPECT_EQ(q.valueAt(row, 1), QVariant(QStringLiteral("grupo %1").arg(n / 10)));
        EXPECT_EQ(q.valueAt(row, 2), n % 7 == 0 ? QVariant() : QVariant(n * 1.5));
        EXPECT_EQ(q.valueAt(row, 3).toDateTime().date(), QDate(2024, 1, 1).addDays(n));
    };

    // moveTo(249) is the 250th row, where n is 250.
    q.moveTo(249);
    EXPECT_EQ(q.fieldByName(QStringLiteral("n")).asInteger(), 250);
    EXPECT_EQ(q.fieldByName(QStringLiteral("n")).oldValue(), QVariant(250.0));
    // Reads backwards in steps of 37 (299, 262, … 40, 3), so rows are converted out of order and
    // far from the cursor.
    for (int row = 299; row >= 0; row -= 37)
        confere(row, row + 1);

    // a row inserted before rows never read, another deleted without being read first
    q.moveTo(100);
    q.insert();
    q.fieldByName(QStringLiteral("n")).setValue(-1);
    q.post();
    q.moveTo(51);
    q.deleteRecord();
    ASSERT_EQ(q.recordCount(), 300);
    // the inserted row is now at 99, the rows after the deleted one a place up
    for (int row = 0; row < 300; ++row) {
        if (row == 99)
            EXPECT_EQ(q.valueAt(row, 0), QVariant(-1.0));
        else
            confere(row, row < 51 ? row + 1 : row < 99 ? row + 2 : row + 1);
    }

    // cancelUpdates brings back the server's 300 rows in their first order, with the insert and
    // delete undone.
    q.cancelUpdates();
    ASSERT_EQ(q.recordCount(), 300);
    for (int row = 0; row < 300; ++row)
        confere(row, row + 1);

    // a reopen reads the new result, also in rows of the old one never read
    q.close();
    // The reopen with ate 20 must read the new result, including rows 0 to 19 that were never read
    // in any earlier pass.
    q.paramByName(QStringLiteral("ate")).setDouble(20);
    q.open();
    ASSERT_EQ(q.recordCount(), 20);
    for (int row = 19; row >= 0; --row)
        confere(row, row + 1);
}

TEST_F(QueryTest, InMemoryTableHoldsRowsWithoutDatabase)
{
    // A Query with no connection and no statement becomes a table built from the declared fields.
    Query t;
    t.setObjectName("cdsCarcaca");
    t.addField("SEQUENCIA_ABATE", FieldClass::Float);
    t.addField("PESO1", FieldClass::Float);
    t.addField("SELECIONADO", FieldClass::Text, 1);
    // createTable opens the table with no rows, so it is empty and at eof().
    t.createTable();
    EXPECT_TRUE(t.isOpen());
    EXPECT_TRUE(t.isEmpty());
    EXPECT_TRUE(t.eof());

    for (int seq : {7, 3, 9}) {
        t.append();
        t.fieldByName("sequencia_abate").setValue(seq);
        t.fieldByName("peso1").setValue(seq * 10.5);
        // "XY" is cut to "X" by the size of 1 declared for the field.
        t.fieldByName("selecionado").setValue(QStringLiteral("XY"));
        t.post();
    }
    EXPECT_EQ(t.recordCount(), 3);
    // After the last post the cursor stays on the row just appended.
    EXPECT_EQ(t.fieldByName("selecionado").asString(), "X");

    ASSERT_TRUE(t.locate("SEQUENCIA_ABATE", 3.0));
    t.edit();
    t.fieldByName("peso1").setValue(1.5);
    ASSERT_TRUE(t.locate("SEQUENCIA_ABATE", 9.0)); // posts the edit
    ASSERT_TRUE(t.locate("SEQUENCIA_ABATE", 3.0));
    EXPECT_EQ(t.fieldByName("peso1").asFloat(), 1.5);
    // This deletes the row with sequence 3, whose peso1 was edited to 1.5.
    t.deleteRecord();
    EXPECT_EQ(t.recordCount(), 2);
    double total = 0;
    for (t.first(); !t.eof(); t.next())
        total += t.fieldByName("peso1").asFloat();
    // The remaining rows are 7 and 9, so the total is 73.5 + 94.5 = 168.
    EXPECT_DOUBLE_EQ(total, 7 * 10.5 + 9 * 10.5);

    // emptyTable removes the rows but keeps the table open and its fields declared.
    t.emptyTable();
    EXPECT_TRUE(t.isEmpty());
    t.close();
    t.open(); // a statement-less query with declared fields opens as an empty table again
    EXPECT_TRUE(t.isOpen());
    // All three declared fields survive the close and reopen.
    EXPECT_EQ(t.fieldCount(), 3);
}
