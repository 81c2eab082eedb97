// The statement layer under Query: which ":name" the scanner takes for a parameter, how a
// number is written into a statement the server cannot prepare, that values travel apart from
// the text, that every server type reads as Qt's driver reads it, that a notification read with
// a reply still reaches its listeners, that a statement returning rows is read to its end, that
// queries opened together open as each would alone, and the transaction that joins an open one
// with its savepoint.
#include "platform/db/NotificationChannel.h"
#include "platform/db/PgStatement.h"
#include "platform/db/PreparedStatement.h"
#include "platform/db/Reopen.h"
#include "platform/db/SqlText.h"
#include "platform/db/TempQuery.h"
#include "platform/db/Transaction.h"
#include "platform/db/Vendor.h"
#include "tests/platform/db/DbFixture.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QSqlRecord>

#include <cmath>
#include <limits>

using namespace pesagem;
using pesagem::test::dbErrorOf;
using pesagem::test::DbFixture;

namespace {

/// Runs `call`: with `erro`, it must fail with a text containing it; without, it must not fail.
template <typename Call> void esperaFalha(const char *erro, Call call)
{
    // dbErrorOf returns the failure's text, or "(no error)" when the call returns normally. The
    // branch without an expected error compares against that text.
    const std::string texto = dbErrorOf(call);
    if (erro)
        EXPECT_NE(texto.find(erro), std::string::npos) << texto;
    else
        EXPECT_EQ(texto, "(no error)");
}

// One scanner case: a title for the trace, the SQL text, whether dollar-quoted bodies are scanned,
// and the expected names and tags. A name found twice is listed twice.
struct CasoScan {
    const char *titulo;
    const char *texto;
    bool dentroDeBlocos; ///< scan the bodies of dollar-quoted blocks too
    QStringList nomes;   ///< the parameters found, in order
    QStringList tags;    ///< the dollar quotes found
};

TEST(SqlTextScanTest, FindsOnlyTheParametersOutsideQuotesCommentsAndCasts)
{
    // The cases cover quoted texts, quoted identifiers with doubled quotes, line comments, nested
    // and unterminated block comments, :: casts, dollar blocks with and without tags, identifiers
    // containing $, positional $1 and escape strings.
    const CasoScan casos[] = {
        {"plain", "SELECT * FROM t WHERE a = :a AND b = :B_1", false, {"a", "B_1"}, {}},
        {"a number as a name", "SELECT :1, :2", false, {"1", "2"}, {}},
        {"inside a text", "SELECT ':x', 'it''s :y', :z", false, {"z"}, {}},
        {"inside a quoted name", "SELECT \"a:b\" FROM t WHERE \"c\"\":d\" = :e", false, {"e"}, {}},
        {"line comment", "SELECT 1 -- :x\nFROM t WHERE a = :y", false, {"y"}, {}},
        {"block comment", "SELECT /* :x */ :y", false, {"y"}, {}},
        {"nested block comments", "SELECT /* a /* :x */ :y */ :z", false, {"z"}, {}},
        {"comment left open", "SELECT :a /* :b", false, {"a"}, {}},
        {"casts", "SELECT :a::numeric, b::text FROM t WHERE c = :d::timestamp", false, {"a", "d"}, {}},
        {"dollar block skipped", "SELECT $$ :x $$, :y", false, {"y"}, {"$$"}},
        {"tagged dollar block skipped", "SELECT $f$ :x $$ :y $f$, :z", false, {"z"}, {"$f$"}},
        {"block body scanned when asked",
         "DO $bloco$ BEGIN PERFORM f(:x); END $bloco$",
         true,
         {"x"},
         {"$bloco$"}},
        {"a$b is a name, not a dollar quote", "SELECT a$b, :x FROM t$1", false, {"x"}, {}},
        {"$1 is a positional parameter", "SELECT $1, :x", false, {"x"}, {}},
        {"a lone colon", "SELECT a : b, :c", false, {"c"}, {}},
        {"repeated name", "SELECT :a, :A, :a", false, {"a", "A", "a"}, {}},
        {"escape-string literal", "SELECT E'a\\\\b'':x', :y", false, {"y"}, {}},
    };
    for (const CasoScan &caso : casos) {
        SCOPED_TRACE(caso.titulo);
        // scan returns each placeholder with its name, position and length, along with the dollar
        // tags it saw.
        const db::sqltext::Scan scan = db::sqltext::scan(QString::fromUtf8(caso.texto), caso.dentroDeBlocos);
        QStringList nomes;
        for (const db::sqltext::Placeholder &p : scan.placeholders) {
            nomes << p.name;
            // position and length are offsets into the scanned text. Each span is exactly the
            // colon plus the name as written, with its case kept.
            EXPECT_EQ(QString::fromUtf8(caso.texto).mid(p.position, p.length), u':' + p.name);
        }
        EXPECT_EQ(nomes, caso.nomes);
        EXPECT_EQ(scan.dollarTags, caso.tags);
    }
}

TEST(SqlTextScanTest, KindOfStatement)
{
    const std::tuple<const char *, const char *, bool, bool> casos[] = {
        // text, first keyword, preparable, blank
        {"select 1", "SELECT", true, false},
        {"  /* a /* b */ c */ -- x\n (WITH q AS (SELECT 1) SELECT * FROM q)", "WITH", true, false},
        {"DO $$ BEGIN END $$", "DO", false, false},
        {"CALL p(:x)", "CALL", false, false},
        {"/* only */ -- comments\n ;", "", false, true},
    };
    for (const auto &[texto, palavra, preparavel, vazio] : casos) {
        SCOPED_TRACE(texto);
        const QString t = QString::fromUtf8(texto);
        EXPECT_EQ(db::sqltext::firstKeyword(t), QString::fromUtf8(palavra));
        EXPECT_EQ(db::sqltext::isPreparable(t), preparavel);
        EXPECT_EQ(db::sqltext::isBlank(t), vazio);
    }
}

TEST(PgStatementLiteralTest, ANumberIsWrittenInItsShortestExactDigits)
{
    // 50.01 + 50.00 is a different double from 100.01, so its exact digits are longer. Negative
    // values are wrapped in parentheses, and NaN becomes the quoted 'NaN'.
    const std::pair<double, const char *> casos[] = {
        {0.1, "0.1"},
        {100.01, "100.01"},
        {50.01 + 50.00, "100.00999999999999"}, // a different double, written exactly
        {1e21, "1e+21"},
        {-2.5, "(-2.5)"},
        {0, "0"},
        {std::numeric_limits<double>::quiet_NaN(), "'NaN'"},
        {std::numeric_limits<double>::infinity(), "'NaN'"},
    };
    for (const auto &[valor, texto] : casos) {
        EXPECT_EQ(db::pg::floatLiteral(valor), QString::fromUtf8(texto)) << valor;
        if (std::isfinite(valor)) {
            QString digitos = db::pg::floatLiteral(valor);
            digitos.remove(u'(').remove(u')');
            EXPECT_EQ(digitos.toDouble(), valor) << "reads back as the same double";
        }
    }
}

class StatementTest : public DbFixture {};

TEST_F(StatementTest, ANumberWrittenIntoABlockIsStoredAsTyped)
{
    test::ddl(host(), QStringLiteral("CREATE TABLE pdb_valor (n integer, v numeric)"));
    const std::pair<double, const char *> casos[] = {
        {0.1, "0.1"}, {250.3, "250.3"}, {1.005, "1.005"}, {-2.5, "-2.5"}, {1e-7, "0.0000001"}};
    int n = 0;
    for (const auto &[valor, texto] : casos) {
        db::TempQuery q;
        // vendor::anonymousBlock wraps the INSERT in a block, so :n and :v are written into the
        // text as literals rather than bound.
        q->sql() << db::vendor::anonymousBlock({QStringLiteral("  INSERT INTO pdb_valor VALUES (:n, :v);")});
        // ++n numbers each insert 1, 2, 3 and so on, so the SELECT below finds the row of this
        // case.
        q->paramByName(QStringLiteral("n")).setDouble(++n);
        q->paramByName(QStringLiteral("v")).setDouble(valor);
        q->execSql();
        EXPECT_EQ(test::scalar(host(), QStringLiteral("SELECT v::text FROM pdb_valor WHERE n = %1").arg(n))
                      .toString(),
                  QString::fromUtf8(texto));
    }
}

TEST_F(StatementTest, ValuesTravelApartFromTheTextAndReadBackAsBound)
{
    db::TempQuery q;
    // Each parameter is read back in its own column. :t appears twice, once cast and once compared
    // with 'x'.
    q->sql() << QStringLiteral("SELECT :t::text t, :n::numeric n, :m m, :d d, :z::text z, :t = 'x' igual");
    // The text mixes a quote, a backslash, $1, :n and an injection pattern. It must come back
    // unchanged, which it can only do if it traveled apart from the SQL.
    const QString texto = QStringLiteral("O'Brien \\ $1 :n ' OR ''='");
    q->paramByName(QStringLiteral("t")).setText(texto);
    q->paramByName(QStringLiteral("n")).setDouble(-2.5);
    q->paramByName(QStringLiteral("m")).setDouble(1e21);
    // The 500 milliseconds must survive the round trip.
    q->paramByName(QStringLiteral("d")).setDateTime(QDateTime(QDate(2024, 3, 1), QTime(10, 20, 30, 500)));
    q->paramByName(QStringLiteral("z")).setNull();
    q->open();
    ASSERT_EQ(q->recordCount(), 1);
    EXPECT_EQ(q->fieldByName(QStringLiteral("t")).asString(), texto);
    EXPECT_EQ(q->fieldByName(QStringLiteral("n")).asFloat(), -2.5);
    EXPECT_EQ(q->fieldByName(QStringLiteral("m")).asFloat(), 1e21);
    EXPECT_EQ(q->fieldByName(QStringLiteral("d")).value().toDateTime(),
              QDateTime(QDate(2024, 3, 1), QTime(10, 20, 30, 500)));
    EXPECT_TRUE(q->fieldByName(QStringLiteral("z")).isNull());
    // igual is false because the text is not 'x', and false reads as 0 through asFloat.
    EXPECT_EQ(q->fieldByName(QStringLiteral("igual")).asFloat(), 0);
}

TEST_F(StatementTest, ANumberBoundIsReadByItsParametersType)
{
    // Whole numbers go as plain digits (an integer parameter refuses "1e+06", a text one would
    // keep it), others in their shortest exact digits, the special values by name.
    struct Caso {
        double valor;
        const char *tipo;
        const char *texto;
    };
    const Caso casos[] = {
        {1e6, "integer", "1000000"},
        {1e6, "text", "1000000"},
        {-2147483648.0, "integer", "-2147483648"},
        {12345678901234.0, "bigint", "12345678901234"},
        {-0.0, "integer", "0"},
        {0.1, "numeric", "0.1"},
        {1e-7, "float8", "1e-07"},
        {1e21, "numeric", "1000000000000000000000"},
        {std::numeric_limits<double>::infinity(), "float8", "Infinity"},
        {-std::numeric_limits<double>::infinity(), "float8", "-Infinity"},
        {std::numeric_limits<double>::quiet_NaN(), "numeric", "NaN"},
    };
    // Each case runs twice: through a Query, then through a PreparedStatement. Both must produce
    // the server's own text of the cast value.
    for (const Caso &c : casos) {
        db::TempQuery q;
        q->sql() << QStringLiteral("SELECT (:v::%1)::text t").arg(QString::fromLatin1(c.tipo));
        q->paramByName(QStringLiteral("v")).setDouble(c.valor);
        // Going through dbErrorOf lets a refused value fail this case and let the loop continue.
        // The text check runs only if the open succeeded.
        EXPECT_EQ(dbErrorOf([&] { q->open(); }), "(no error)") << c.texto;
        if (q->isOpen()) {
            EXPECT_EQ(q->fieldByName(QStringLiteral("t")).asString(), QString::fromLatin1(c.texto));
        }
        db::PreparedStatement p(QStringLiteral("Data_Base"),
                                {QStringLiteral("SELECT (:v::%1)::text t").arg(QString::fromLatin1(c.tipo))});
        p.setDouble(QStringLiteral("v"), c.valor);
        ASSERT_TRUE(p.open()) << c.texto;
        EXPECT_EQ(p.value(0, QStringLiteral("t")).toString(), QString::fromLatin1(c.texto));
    }
}

TEST_F(StatementTest, EveryServerTypeReadsAsTheDriverReadsIt)
{
    // Each expression read through a dataset and through Qt's own driver, the driver's value
    // then put into the field's class: the two must agree.
    const char *expressoes[] = {
        "true",
        "false",
        "7::int2",
        "12345678901::int8",
        "(-2.5)::numeric(10,2)",
        "0.1::float4",
        "'NaN'::numeric",
        "'Infinity'::float8",
        "'-Infinity'::float8",
        "'\\x41ff'::bytea",
        "'10:20:30.5'::time",
        "''::varchar",
        "'ab'::char(4)",
        "'Ação'::text",
        "interval '1 day 02:00'",
        "'2024-03-01'::date",
        "'2024-03-01 10:20:30.5'::timestamp",
        "'2024-03-01 10:20:30.5+00'::timestamptz",
        "'{1,2}'::int[]",
        "'{\"a\": 1}'::json",
        "'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11'::uuid",
        "'pdb'::name",
        "NULL::numeric",
    };
    // Both reads use the same SQL text. The driver runs on the host connection, and the field's
    // class decides how its value is converted before comparing.
    for (const char *expressao : expressoes) {
        const QString sql = QStringLiteral("SELECT %1 AS v").arg(QString::fromUtf8(expressao));
        db::TempQuery q;
        q->sql() << sql;
        q->open();
        ASSERT_EQ(q->recordCount(), 1) << expressao;
        const db::Field &campo = q->fieldByName(QStringLiteral("v"));

        QSqlQuery driver(host());
        ASSERT_TRUE(driver.exec(sql) && driver.next()) << expressao;
        const QVariant esperado = db::Field::convert(driver.value(0), campo.fieldClass(), 0);
        const QVariant lido = campo.value();
        // NaN never equals itself, so a NaN expectation only requires the field to hold a NaN
        // double too.
        if (esperado.typeId() == QMetaType::Double && std::isnan(esperado.toDouble())) {
            EXPECT_TRUE(lido.typeId() == QMetaType::Double && std::isnan(lido.toDouble())) << expressao;
            continue;
        }
        EXPECT_EQ(lido, esperado) << expressao << ": " << lido.toString().toStdString() << " / "
                                  << esperado.toString().toStdString();
    }
}

TEST_F(StatementTest, ANotificationReadWithAReplyStillReachesItsListeners)
{
    // The session notifies itself: the notification comes in the same reply as the rows, read
    // off the socket with them, so that only the statement layer can pass it on.
    db::NotificationChannel canal(QStringLiteral("Data_Base"), QStringLiteral("pdb_canal"));
    // listen() reports failure as false, and errorText() then holds the reason.
    ASSERT_TRUE(canal.listen()) << canal.errorText().toStdString();
    QSignalSpy avisos(&canal, &db::NotificationChannel::notified);
    QCoreApplication::processEvents(); // whatever the driver meant to look at after LISTEN
    db::TempQuery q;
    q->sql() << QStringLiteral("SELECT pg_notify('pdb_canal', :carga) AS n");
    q->paramByName(QStringLiteral("carga")).setText(QStringLiteral("lote 7"));
    q->open();
    // The notification may already have been emitted during open(). Otherwise the test waits up to
    // five seconds for the signal.
    ASSERT_TRUE(avisos.count() > 0 || avisos.wait(5000));
    // The signal's first argument is the payload, and the second tells whether this session sent
    // it.
    EXPECT_EQ(avisos.at(0).at(0).toString(), QStringLiteral("lote 7"));
    EXPECT_TRUE(avisos.at(0).at(1).toBool()) << "sent by this very session";
}

TEST_F(StatementTest, APreparedStatementRunsManyTimesAndIsReleasedWithTheObject)
{
    const QString preparados = QStringLiteral("SELECT count(*) FROM pg_prepared_statements");
    // The count of the session's prepared statements is taken before the block. It shows each
    // PreparedStatement adds one preparation for many runs and none is left once the objects are
    // gone.
    const int antes = test::scalar(host(), preparados).toInt();
    {
        db::PreparedStatement insere(QStringLiteral("Data_Base"),
                                     {QStringLiteral("INSERT INTO pdb_animal (id, nome, peso, abate)"),
                                      QStringLiteral("VALUES (:id, :nome, :peso, :abate)")});
        const QDateTime abate(QDate(2024, 3, 2), QTime(7, 5, 9, 250));
        struct Linha {
            double id;
            QString nome;
            double peso;
        };
        // The rows use a quote, an empty QString and an SQL-shaped text. Each exec returns 1, the
        // count of rows written.
        for (const Linha &l : {Linha{10, QStringLiteral("D'Ávila"), 0.1}, Linha{11, QString(), 250.25},
                               Linha{12, QStringLiteral("x'); DROP TABLE pdb_animal; --"), 1e6}}) {
            insere.setDouble(QStringLiteral("id"), l.id);
            // "NOME" in capitals sets :nome, so names match ignoring case.
            insere.setText(QStringLiteral("NOME"), l.nome);
            insere.setDouble(QStringLiteral("peso"), l.peso);
            insere.setDateTime(QStringLiteral("abate"), abate);
            EXPECT_EQ(insere.exec(), 1);
        }
        EXPECT_EQ(test::scalar(host(), preparados).toInt(), antes + 1) << "prepared once";

        // A refused run reports the server's text and code; the statement goes on working.
        insere.setDouble(QStringLiteral("id"), 13);
        // A negative peso breaks the table's check constraint. The error carries SQLSTATE 23514
        // and the constraint's name.
        insere.setDouble(QStringLiteral("peso"), -1);
        try {
            insere.exec();
            ADD_FAILURE() << "a negative weight was written";
        } catch (const db::DbError &e) {
            EXPECT_EQ(e.sqlState(), QStringLiteral("23514"));
            EXPECT_NE(std::string(e.what()).find("pdb_animal_peso_check"), std::string::npos) << e.what();
        }
        insere.setDouble(QStringLiteral("peso"), 1);
        // The retry with peso 1 writes id 13. The other parameters keep the values last set,
        // including the third row's name.
        EXPECT_EQ(insere.exec(), 1);

        db::PreparedStatement le(
            QStringLiteral("Data_Base"),
            {QStringLiteral("SELECT id, nome, peso, abate, peso > 100 grande FROM pdb_animal"),
             QStringLiteral("WHERE id >= :id ORDER BY id")});
        le.setDouble(QStringLiteral("id"), 10);
        ASSERT_TRUE(le.open());
        // Four rows match id >= 10: ids 10, 11, 12 and 13.
        ASSERT_EQ(le.rowCount(), 4);
        EXPECT_EQ(le.value(0, QStringLiteral("NOME")), QVariant(QStringLiteral("D'Ávila")));
        // Numbers read as doubles, abate keeps its 250 milliseconds, and the boolean column stays
        // a bool.
        EXPECT_EQ(le.value(0, QStringLiteral("peso")), QVariant(0.1));
        EXPECT_EQ(le.value(0, QStringLiteral("abate")), QVariant(abate));
        EXPECT_EQ(le.value(0, QStringLiteral("grande")), QVariant(false));
        EXPECT_FALSE(le.value(1, QStringLiteral("nome")).isValid()) << "an empty text is stored as null";
        EXPECT_EQ(le.value(1, QStringLiteral("id")), QVariant(11.0));
        EXPECT_EQ(le.value(2, QStringLiteral("nome")),
                  QVariant(QStringLiteral("x'); DROP TABLE pdb_animal; --")));
        EXPECT_EQ(le.value(2, QStringLiteral("grande")), QVariant(true));
        le.setDouble(QStringLiteral("id"), 99);
        // No row has id >= 99, so open() returns false and any value read from it throws.
        EXPECT_FALSE(le.open());
        EXPECT_THROW(le.value(0, QStringLiteral("id")), db::DbError);

        db::PreparedStatement semValor(QStringLiteral("Data_Base"),
                                       {QStringLiteral("SELECT :a::numeric a, :b::numeric b")});
        semValor.setDouble(QStringLiteral("a"), 1);
        // Only :a has a value, so open() reports :b as missing.
        EXPECT_NE(dbErrorOf([&] { semValor.open(); }).find("Sem valor para o parâmetro 'b'"),
                  std::string::npos);
    }
    // Leaving the block destroys the three statements, and the count returns to where it began.
    EXPECT_EQ(test::scalar(host(), preparados).toInt(), antes) << "released with the objects";
}

TEST_F(StatementTest, TwoPreparedStatementsRunInOneRoundTripAsIfOneAfterTheOther)
{
    db::PreparedStatement grava(QStringLiteral("Data_Base"),
                                {QStringLiteral("UPDATE pdb_animal SET peso = :peso WHERE id = :id")});
    db::PreparedStatement le(
        QStringLiteral("Data_Base"),
        {QStringLiteral("SELECT peso, 10 / :divisor::integer q FROM pdb_animal WHERE id = :id")});
    // A negative peso breaks the check on the UPDATE, and divisor 0 breaks the SELECT.
    // aposPrimeiro is whether the callback ran.
    struct Caso {
        const char *titulo;
        double peso;    ///< what the first statement writes (negative: refused)
        double divisor; ///< 0: the second statement fails
        const char *erro;
        bool aposPrimeiro;
    };
    const Caso casos[] = {
        {"both run; the second sees the first", 300, 2, nullptr, true},
        {"the first refused, the second still runs", -1, 2, "pdb_animal_peso_check", false},
        {"the second fails after the first", 310, 0, "division by zero", true},
    };
    // The cases run in order on row 1. The refused second case leaves the 300 written by the
    // first, and the third writes 310 even though reading it back fails.
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.titulo);
        grava.setDouble(QStringLiteral("peso"), c.peso);
        grava.setDouble(QStringLiteral("id"), 1);
        le.setDouble(QStringLiteral("divisor"), c.divisor);
        le.setDouble(QStringLiteral("id"), 1);
        bool aposPrimeiro = false;
        esperaFalha(c.erro, [&] {
            // execThenOpen runs grava, then opens le in the same round trip. The callback between
            // them runs only when grava succeeded, as the second case shows.
            EXPECT_TRUE(db::PreparedStatement::execThenOpen(grava, le, [&] { aposPrimeiro = true; }));
            // le sees grava's new peso, so the second statement runs after the first.
            EXPECT_EQ(le.value(0, QStringLiteral("peso")).toDouble(), c.peso);
        });
        EXPECT_EQ(aposPrimeiro, c.aposPrimeiro);
        EXPECT_FALSE(database().inTransaction()) << "each committed or rolled back alone";
        // the connection is out of the pipeline and goes on as before
        EXPECT_EQ(test::scalar(host(), QStringLiteral("SELECT peso FROM pdb_animal WHERE id = 1")).toDouble(),
                  c.peso > 0 ? c.peso : 300);
    }
    // A fresh query after the combined runs shows the connection working as usual.
    db::TempQuery depois;
    depois->sql() << QStringLiteral("SELECT count(*) n FROM pdb_animal WHERE id = :id");
    depois->paramByName(QStringLiteral("id")).setDouble(1);
    depois->open();
    EXPECT_EQ(depois->fieldByName(QStringLiteral("n")).asInteger(), 1);
}

TEST_F(StatementTest, AQueryKeptPreparedReopensForNewValuesAndReleasesItsStatement)
{
    const QString preparados = QStringLiteral("SELECT count(*) FROM pg_prepared_statements");
    const int antes = test::scalar(host(), preparados).toInt();
    {
        db::Query q(QStringLiteral("Data_Base"));
        q.setKeepPrepared(true);
        q.sql() << QStringLiteral("SELECT nome FROM pdb_animal WHERE id = :id");
        // Reopening with ids 1, 2 and 1 reuses a single server preparation, so the count stays one
        // above the start each time.
        for (const auto &[id, nome] : {std::pair{1, "Boi"}, std::pair{2, "Vaca"}, std::pair{1, "Boi"}}) {
            q.close();
            q.paramByName(QStringLiteral("id")).setDouble(id);
            q.open();
            EXPECT_EQ(q.fieldByName(QStringLiteral("nome")).asString(), QString::fromUtf8(nome));
            EXPECT_EQ(test::scalar(host(), preparados).toInt(), antes + 1) << "one preparation, reused";
        }
        // Another text is prepared in place of the first.
        q.close();
        q.sql().clear();
        // :antes appears twice. With a date it counts the one row before 09:00 on 2024-03-01. With
        // a null the OR holds for every row, so the count is 3.
        q.sql() << QStringLiteral("SELECT count(*) n FROM pdb_animal WHERE abate < :antes OR :antes IS NULL");
        q.paramByName(QStringLiteral("antes")).setDateTime(QDateTime(QDate(2024, 3, 1), QTime(9, 0)));
        q.open();
        EXPECT_EQ(q.fieldByName(QStringLiteral("n")).asInteger(), 1);
        q.close();
        q.paramByName(QStringLiteral("antes")).setNull();
        q.open();
        EXPECT_EQ(q.fieldByName(QStringLiteral("n")).asInteger(), 3);
        EXPECT_EQ(test::scalar(host(), preparados).toInt(), antes + 1);

        // A preparation the session lost (dropped on the server) is prepared again and run.
        q.close();
        // DEALLOCATE ALL on the host drops the preparation behind the query. Reopening prepares it
        // again, and the count is still one above the start.
        test::exec(host(), QStringLiteral("DEALLOCATE ALL"));
        q.open();
        EXPECT_EQ(q.fieldByName(QStringLiteral("n")).asInteger(), 3);
        EXPECT_EQ(test::scalar(host(), preparados).toInt(), antes + 1);

        // A refused run leaves the query closed and usable.
        q.close();
        q.sql().clear();
        q.sql() << QStringLiteral("SELECT 1 / :zero::integer AS r");
        q.paramByName(QStringLiteral("zero")).setDouble(0);
        EXPECT_NE(dbErrorOf([&] { q.open(); }).find("division by zero"), std::string::npos);
        q.paramByName(QStringLiteral("zero")).setDouble(1);
        q.open();
        EXPECT_EQ(q.fieldByName(QStringLiteral("r")).asInteger(), 1);
    }
    // The query is destroyed at the end of the block, and its preparation goes with it.
    EXPECT_EQ(test::scalar(host(), preparados).toInt(), antes) << "released with the query";
}

// Queries opened together (one round trip) open as each would alone: every beforeOpen first,
// then each with its rows and its afterOpen and afterScroll in order; a failure leaves the ones
// before it open and the rest closed, each statement its own transaction; a kept preparation
// the session lost is prepared again.
TEST_F(StatementTest, QueriesOpenedTogetherOpenAsEachWouldAlone)
{
    db::Query linhas(QStringLiteral("Data_Base")), divide(QStringLiteral("Data_Base")),
        conta(QStringLiteral("Data_Base"));
    linhas.setObjectName(QStringLiteral("linhas"));
    linhas.sql() << QStringLiteral("SELECT id, nome FROM pdb_animal WHERE id >= :de ORDER BY id");
    divide.setObjectName(QStringLiteral("divide"));
    divide.sql() << QStringLiteral("SELECT 10 / :divisor::integer AS q");
    conta.setObjectName(QStringLiteral("conta"));
    // Only conta keeps its preparation, so the lost-preparation case affects that query.
    conta.setKeepPrepared(true);
    conta.sql() << QStringLiteral("SELECT count(*) n FROM pdb_animal WHERE id >= :de");
    QStringList eventos;
    // Each query logs ":before" and ":after" under its object name. nome is copied into each
    // lambda, so every query logs its own name.
    for (db::Query *q : {&linhas, &divide, &conta}) {
        const QString nome = q->objectName();
        q->beforeOpen = [&eventos, nome](db::Query &) { eventos << nome + QStringLiteral(":before"); };
        q->afterOpen = [&eventos, nome](db::Query &) { eventos << nome + QStringLiteral(":after"); };
    }
    struct Caso {
        const char *titulo;
        double divisor;
        bool perdePreparacao; ///< the session drops its prepared statements first
        const char *erro;
        QStringList eventos;
    };
    const Caso casos[] = {
        {"all open",
         2,
         false,
         nullptr,
         {"linhas:before", "divide:before", "conta:before", "linhas:after", "divide:after", "conta:after"}},
        {"the second fails",
         0,
         false,
         "division by zero",
         {"linhas:before", "divide:before", "conta:before", "linhas:after"}},
        {"a lost preparation is made again",
         5,
         true,
         nullptr,
         {"linhas:before", "divide:before", "conta:before", "linhas:after", "divide:after", "conta:after"}},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.titulo);
        if (c.perdePreparacao)
            test::exec(host(), QStringLiteral("DEALLOCATE ALL"));
        eventos.clear();
        esperaFalha(c.erro, [&] {
            // reopen takes each query with its parameter values. In the second case divisor 0
            // fails divide, so linhas stays open and divide and conta stay closed.
            db::reopen({{linhas, {{QStringLiteral("de"), 2}}},
                        {divide, {{QStringLiteral("divisor"), c.divisor}}},
                        {conta, {{QStringLiteral("de"), 2}}}});
        });
        EXPECT_EQ(eventos, c.eventos);
        ASSERT_TRUE(linhas.isOpen());
        // id >= 2 gives two rows, ids 2 and 3, and the cursor stands on the first, Vaca.
        EXPECT_EQ(linhas.recordCount(), 2);
        EXPECT_EQ(linhas.fieldByName(QStringLiteral("nome")).asString(), QStringLiteral("Vaca"));
        EXPECT_EQ(divide.isOpen(), !c.erro);
        EXPECT_EQ(conta.isOpen(), !c.erro);
        if (!c.erro) {
            // 10 / 2 = 5 in the first case and 10 / 5 = 2 in the third.
            EXPECT_EQ(divide.fieldByName(QStringLiteral("q")).asInteger(), 10 / int(c.divisor));
            EXPECT_EQ(conta.fieldByName(QStringLiteral("n")).asInteger(), 2);
        }
        EXPECT_FALSE(database().inTransaction()) << "each committed or rolled back alone";
        EXPECT_EQ(test::scalar(host(), QStringLiteral("SELECT count(*) FROM pdb_animal")).toInt(), 3)
            << "the connection goes on";
    }

    // A parameter without value fails its query at its turn; the ones before it open.
    db::Query semValor(QStringLiteral("Data_Base"));
    semValor.sql() << QStringLiteral("SELECT :nunca::integer AS v");
    // linhas and divide are closed first, so the checks below show this call opened them.
    linhas.close();
    divide.close();
    EXPECT_NE(dbErrorOf([&] {
                  // semValor comes last, so its missing :nunca fails only it, after the two before
                  // it have opened.
                  db::Query::openTogether({&linhas, &divide, &semValor});
              }).find("Sem valor para o parâmetro 'nunca'"),
              std::string::npos);
    EXPECT_TRUE(linhas.isOpen());
    EXPECT_TRUE(divide.isOpen());
    EXPECT_FALSE(semValor.isOpen());

    // Inside an open transaction, a kept statement that the server refuses to prepare fails
    // alone, with its own error: the ones before it still open.
    db::Query malFeita(QStringLiteral("Data_Base"));
    malFeita.setKeepPrepared(true);
    malFeita.sql() << QStringLiteral("SELECT sem_coluna FROM pdb_animal WHERE id = :id");
    malFeita.paramByName(QStringLiteral("id")).setDouble(1);
    linhas.close();
    divide.close();
    // The statements run inside this transaction. The failing kept preparation must not keep
    // linhas from opening.
    db::Transaction t(database());
    EXPECT_NE(dbErrorOf([&] {
                  db::Query::openTogether({&linhas, &malFeita, &divide});
              }).find("sem_coluna"),
              std::string::npos);
    EXPECT_TRUE(linhas.isOpen());
    EXPECT_EQ(linhas.recordCount(), 2);
    EXPECT_FALSE(malFeita.isOpen());
}

TEST_F(StatementTest, ExecSqlOnAStatementReturningRowsReportsAFailureOnALaterRow)
{
    db::TempQuery q;
    // The division fails only at g = 5, after rows 1 to 4 were produced. execSql must read the
    // result to its end to see the failure.
    q->sql() << QStringLiteral("SELECT 10 / (5 - g) FROM generate_series(1, 10) g");
    EXPECT_NE(dbErrorOf([&] { q->execSql(); }).find("division by zero"), std::string::npos);
    // The failure leaves no transaction open on the connection.
    EXPECT_FALSE(database().inTransaction());

    // rows without a failure run to the end, and the session goes on
    db::TempQuery ok;
    // Skipping g = 5 lets the other nine rows run without error.
    ok->sql() << QStringLiteral("SELECT g FROM generate_series(1, 10) g WHERE g <> :x");
    ok->paramByName(QStringLiteral("x")).setDouble(5);
    EXPECT_NO_THROW(ok->execSql());
    db::TempQuery depois;
    depois->sql() << QStringLiteral("SELECT count(*) n FROM pdb_animal");
    depois->open();
    EXPECT_EQ(depois->fieldByName(QStringLiteral("n")).asInteger(), 3);
}

TEST_F(StatementTest, AJoiningTransactionBeginsOrJoinsAndCommitsTheSessions)
{
    {
        // With no transaction open, JoinOrBegin begins one, so joined() is false.
        db::Transaction t(database(), db::Transaction::JoinOrBegin);
        EXPECT_FALSE(t.joined());
        EXPECT_TRUE(database().inTransaction());
        test::exec(host(), QStringLiteral("UPDATE pdb_animal SET nome = 'A' WHERE id = 1"));
    }
    // t left its scope without commit, so the update made inside it is gone.
    EXPECT_EQ(nameInDatabase(1), "Boi") << "rolled back unless committed";

    database().startTransaction(); // the host's transaction
    test::exec(host(), QStringLiteral("UPDATE pdb_animal SET nome = 'Host' WHERE id = 2"));
    {
        // With the host's transaction open, JoinOrBegin joins it instead of beginning another.
        db::Transaction t(database(), db::Transaction::JoinOrBegin);
        EXPECT_TRUE(t.joined());
        EXPECT_EQ(dbErrorOf([&] { db::Transaction begin(database()); }),
                  "Já existe uma transação ativa em 'Data_Base'")
            << "the plain mode still refuses to nest";
        test::exec(host(), QStringLiteral("UPDATE pdb_animal SET nome = 'Junto' WHERE id = 1"));
        // Committing the joined Transaction commits the host's transaction too. Both updates
        // persist and no transaction remains open.
        t.commit();
    }
    EXPECT_FALSE(database().inTransaction());
    EXPECT_EQ(nameInDatabase(1), "Junto");
    EXPECT_EQ(nameInDatabase(2), "Host") << "the joined transaction is committed as a whole";

    // a work that ended the transaction itself is not committed again
    db::Transaction t(database(), db::Transaction::JoinOrBegin);
    // The connection is committed directly, so t.commit() finds no active transaction and returns
    // without throwing.
    database().commit();
    EXPECT_NO_THROW(t.commit());
}

TEST_F(StatementTest, ASavepointKeepsAFailureToItsStatements)
{
    database().startTransaction();
    test::exec(host(), QStringLiteral("UPDATE pdb_animal SET nome = 'Antes' WHERE id = 1"));
    {
        // The savepoint named teste is set inside the transaction already open.
        db::Savepoint ponto(database(), QStringLiteral("teste"));
        db::TempQuery bad;
        // Setting peso to -1 breaks the check constraint. The failure must stay inside the
        // savepoint.
        bad->sql() << QStringLiteral("UPDATE pdb_animal SET peso = -1");
        EXPECT_THROW(bad->execSql(), db::DbError);
        // Rolling back to the savepoint undoes only the failed update. 'Antes' survives, and the
        // transaction takes the next update and the commit.
        ponto.rollback();
        EXPECT_FALSE(ponto.isActive());
    }
    test::exec(host(), QStringLiteral("UPDATE pdb_animal SET nome = 'Depois' WHERE id = 2"));
    database().commit();
    EXPECT_EQ(nameInDatabase(1), "Antes");
    EXPECT_EQ(nameInDatabase(2), "Depois");

    // Without an open transaction a Savepoint cannot be created, and the error names the
    // connection.
    EXPECT_EQ(dbErrorOf([&] { db::Savepoint fora(database()); }), "Não há transação ativa em 'Data_Base'");
}

TEST_F(StatementTest, AFailedRollbackToTheSavepointIsReportedWithTheFailure)
{
    // the savepoint is gone (released behind the object's back) when the work fails
    database().startTransaction();
    {
        db::Savepoint ponto(database(), QStringLiteral("teste"));
        // The savepoint is released with plain SQL while the object still expects it, so rolling
        // back to it will fail.
        test::exec(host(), QStringLiteral("RELEASE SAVEPOINT teste"));
        const std::string erro = dbErrorOf([&] {
            try {
                db::TempQuery bad;
                bad->sql() << QStringLiteral("UPDATE pdb_animal SET peso = -1");
                bad->execSql();
            } catch (...) {
                // undo receives the work's exception, tries to roll back to the savepoint, and
                // reports both failures in one error.
                ponto.undo(std::current_exception());
            }
        });
        EXPECT_NE(erro.find("pdb_animal_peso_check"), std::string::npos) << erro;
        EXPECT_NE(erro.find("A transação não pôde ser desfeita"), std::string::npos) << erro;
        // Even though its rollback failed, the savepoint is no longer active.
        EXPECT_FALSE(ponto.isActive());
    }
    // The outer transaction is rolled back after the failed work.
    database().rollback();

    // a failure that could be undone is reported alone, and the transaction goes on
    database().startTransaction();
    db::TempQuery q;
    q->sql() << QStringLiteral("UPDATE pdb_animal SET peso = -1");
    // execCommitting runs q inside the open transaction. Its failure is undone and reported alone,
    // and the later update and commit show the transaction still works.
    const std::string sozinho = dbErrorOf([&] { db::vendor::execCommitting(*q); });
    EXPECT_NE(sozinho.find("pdb_animal_peso_check"), std::string::npos) << sozinho;
    EXPECT_EQ(sozinho.find("A transação não pôde ser desfeita"), std::string::npos) << sozinho;
    test::exec(host(), QStringLiteral("UPDATE pdb_animal SET nome = 'Segue' WHERE id = 3"));
    database().commit();
    EXPECT_EQ(nameInDatabase(3), "Segue");
}

} // namespace
