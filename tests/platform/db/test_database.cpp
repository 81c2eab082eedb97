// The named database component: registry, the host's shared connection, a connection of its
// own, transactions and the server-specific helpers.
#include "tests/platform/db/DbFixture.h"

#include "platform/db/TempQuery.h"
#include "platform/db/Transaction.h"
#include "platform/db/Vendor.h"

using namespace pesagem;
using namespace pesagem::test;
using db::Database;
using db::Query;

// Each test gets a fresh scratch database with pdb_animal and a "Data_Base" component attached to
// its host connection.
class DatabaseTest : public DbFixture {};

// Names match without regard to case: byName returns null for an unknown name while named throws,
// and a second component whose name differs only in case cannot be created.
TEST_F(DatabaseTest, FoundByNameWithoutCase)
{
    EXPECT_EQ(Database::byName("data_base"), &database());
    EXPECT_EQ(&Database::named("DATA_BASE"), &database());
    EXPECT_EQ(Database::byName("Outro"), nullptr);
    EXPECT_EQ(dbErrorOf([] { Database::named("Outro"); }), "Banco de dados 'Outro' não encontrado");
    EXPECT_THROW(Database("DATA_base"), db::DbError);
    {
        // The inner block ends this component's life, showing that destruction removes its name
        // from the registry.
        Database other("Outro");
        EXPECT_EQ(Database::byName("outro"), &other);
    }
    EXPECT_EQ(Database::byName("outro"), nullptr);
}

// Parameter lines are NAME=value; lookup ignores case and takes the first match, so LANGUAGE=2
// wins over language=3. A line without '=' defines nothing, "VAZIO=" defines an empty value, and
// an absent name also reads as empty.
TEST_F(DatabaseTest, ParameterLinesGiveTheFirstValueOfAName)
{
    database().params() = QStringList{"USER NAME=novra", "LANGUAGE=2", "language=3", "SEM IGUAL", "VAZIO="};
    EXPECT_EQ(database().paramValue("Language"), "2");
    EXPECT_EQ(database().paramValue("USER NAME"), "novra");
    EXPECT_TRUE(database().hasParam("VAZIO"));
    EXPECT_EQ(database().paramValue("VAZIO"), "");
    EXPECT_FALSE(database().hasParam("SEM IGUAL"));
    EXPECT_EQ(database().paramValue("DEFAULT COMPANY"), "");
}

TEST_F(DatabaseTest, DetachAndCloseNeverCloseTheHostsConnection)
{
    auto a = animals();
    auto b = animals();
    a->open();
    b->open();
    // Every opened query registers with its component, which lets closeDatasets, detach and close
    // reach it.
    EXPECT_EQ(database().datasets().size(), 2u);
    database().closeDatasets();
    EXPECT_FALSE(a->isOpen());
    EXPECT_FALSE(b->isOpen());

    a->open();
    database().detach();
    EXPECT_FALSE(a->isOpen()) << "detaching closes the datasets";
    EXPECT_FALSE(database().isConnected());
    EXPECT_TRUE(host().isOpen());
    // Detaching only drops the component's use of the connection: the host connection stays open
    // and still answers queries.
    EXPECT_EQ(scalar(host(), "SELECT count(*) FROM pdb_animal").toInt(), 3);

    database().attach(QString::fromLatin1(kHost));
    // Attaching while already attached throws instead of replacing the connection.
    EXPECT_THROW(database().attach(QString::fromLatin1(kHost)), db::DbError);
    a->open();
    EXPECT_EQ(a->recordCount(), 3);
    database().close();
    EXPECT_FALSE(a->isOpen());
    EXPECT_TRUE(host().isOpen());
    // Attaching to a connection name that does not exist throws.
    EXPECT_THROW(Database("Solto").attach("nenhuma"), db::DbError);
}

// A transaction begun on the host connection counts as the component's own, so starting another
// throws. The insert is undone by the host's rollback, showing the query ran in that same session.
TEST_F(DatabaseTest, SharesTheHostsSessionAndItsTransaction)
{
    ASSERT_SQL(host().transaction(), host());
    EXPECT_TRUE(database().inTransaction()) << "the host's transaction is the component's";
    EXPECT_EQ(dbErrorOf([&] { database().startTransaction(); }),
              "Já existe uma transação ativa em 'Data_Base'");
    {
        db::TempQuery q;
        q->sql() << "INSERT INTO pdb_animal (id, nome) VALUES (:id, :nome)";
        q->paramByName("id").setDouble(30);
        q->paramByName("nome").setText("Bezerro");
        q->execSql();
    }
    ASSERT_SQL(host().rollback(), host());
    EXPECT_FALSE(database().inTransaction());
    EXPECT_EQ(nameInDatabase(30), "<none>");

    EXPECT_EQ(dbErrorOf([&] { database().commit(); }), "Não há transação ativa em 'Data_Base'");
    // Unlike commit, rollback without an active transaction is silently accepted.
    database().rollback(); // nothing to roll back: no error
}

// A Transaction rolls back when destroyed uncommitted; it can be built from a name (matched
// without case) or a reference, and moving it leaves the source inactive, so only one rollback
// happens.
TEST_F(DatabaseTest, TransactionCommitsOnlyWhenAsked)
{
    {
        db::Transaction t("data_base");
        EXPECT_TRUE(database().inTransaction());
        exec(host(), "UPDATE pdb_animal SET nome = 'A' WHERE id = 1");
        db::Transaction moved(std::move(t));
        EXPECT_FALSE(t.isActive());
        EXPECT_TRUE(moved.isActive());
    }
    // The update went through the host connection, yet it was undone when the Transaction was
    // destroyed, because both share one session.
    EXPECT_EQ(nameInDatabase(1), "Boi");
    {
        db::Transaction t(database());
        exec(host(), "UPDATE pdb_animal SET nome = 'B' WHERE id = 1");
        t.commit();
    }
    EXPECT_EQ(nameInDatabase(1), "B");

    // a transaction whose statement failed cannot be committed, and is rolled back
    db::Transaction t(database());
    db::TempQuery bad;
    bad->sql() << "UPDATE pdb_animal SET peso = -1";
    EXPECT_THROW(bad->execSql(), db::DbError);
    EXPECT_THROW(t.commit(), db::DbError);
    EXPECT_FALSE(database().inTransaction());
}

// A component with no host connection connects from its SERVER NAME line and then runs
// afterConnect. The expected "2 ISO, DMY" requires that DEFAULT COMPANY reaches the hook and that
// the session DateStyle is ISO, DMY.
TEST_F(DatabaseTest, ConnectsByItselfFromItsParameterLinesAndRunsTheAfterConnectStep)
{
    Database own("Proprio");
    own.params() << "SERVER NAME=" + m_scratch->connInfo() << "DEFAULT COMPANY=2";
    QString company;
    own.afterConnect = [&](Database &db) {
        // The hook queries through "proprio", which resolves to this component because names
        // ignore case.
        db::TempQuery q("proprio");
        q->sql() << "SELECT :empresa::numeric * 1 AS empresa, current_setting('DateStyle') AS estilo";
        q->paramByName("empresa").setDouble(db.paramValue("DEFAULT COMPANY").toDouble());
        q->open();
        company = q->fieldByName("empresa").asString() + " " + q->fieldByName("estilo").asString();
    };
    own.connectFromParams();
    EXPECT_TRUE(own.isConnected());
    EXPECT_FALSE(own.isAttached());
    EXPECT_EQ(company, "2 ISO, DMY");
    // Connecting again while connected throws.
    EXPECT_THROW(own.connectFromParams(), db::DbError);
    own.close();
    EXPECT_FALSE(own.isConnected());

    // a query opened before anything connected the component connects it
    own.afterConnect = {};
    // The query's open connects the component on demand, because it was left closed.
    Query q("Proprio");
    q.sql() << "SELECT count(*) AS n FROM pdb_animal";
    q.open();
    EXPECT_TRUE(own.isConnected());
    EXPECT_EQ(q.fieldByName("n").asFloat(), 3);
    own.close();

    // a failing after-connect step closes the connection and reaches the caller
    own.afterConnect = [](Database &) { throw db::DbError(QStringLiteral("papel recusado")); };
    EXPECT_EQ(dbErrorOf([&] { own.connectFromParams(); }), "papel recusado");
    EXPECT_FALSE(own.isConnected());

    Database wrong("Errado");
    // Appending a nonexistent dbname to the connection string makes the connect fail and leaves
    // the component disconnected.
    wrong.params() << "SERVER NAME=" + m_scratch->connInfo() + " dbname=pdb_nao_existe";
    EXPECT_THROW(wrong.connectFromParams(), db::DbError);
    EXPECT_FALSE(wrong.isConnected());
}

TEST_F(DatabaseTest, VendorHelpersSpeakThisServer)
{
    ddl(host(), "CREATE SEQUENCE pdb_sq_teste");
    ddl(host(), "CREATE TABLE pdb_chamada (texto varchar(80))");
    ddl(host(), "CREATE SCHEMA pdb");
    ddl(host(), "CREATE PROCEDURE pdb.pkg_teste_gravar(p_texto varchar) LANGUAGE plpgsql AS $$ "
                "BEGIN INSERT INTO pdb_chamada VALUES (p_texto); COMMIT; END $$");

    // The next-value SQL returns its value in a column named SEQUENCIAL, and a fresh sequence
    // yields 1, then 2.
    for (double expected : {1.0, 2.0}) {
        db::TempQuery q;
        q->sql() << db::vendor::nextValueSql("pdb_sq_teste");
        q->open();
        EXPECT_EQ(q->fieldByName("SEQUENCIAL").asFloat(), expected);
    }
    {
        db::TempQuery q;
        q->sql() << "SELECT " + db::vendor::serverDateTime() + " \"Data\", " + db::vendor::currentUser() +
                        " \"USER\"";
        q->open();
        // The server time carries no milliseconds, and the current user comes back in upper case
        // and never null.
        EXPECT_EQ(q->fieldByName("Data").asDateTime().time().msec(), 0);
        EXPECT_EQ(q->fieldByName("USER").asString(), q->fieldByName("USER").asString().toUpper());
        EXPECT_FALSE(q->fieldByName("USER").isNull());
    }
    // A three-part package.routine name is joined into schema.package_routine; a two-part name
    // passes through unchanged.
    EXPECT_EQ(db::vendor::routineName("novra_pec.pkg_lote_abate.encerrar_pesagem"),
              "novra_pec.pkg_lote_abate_encerrar_pesagem");
    EXPECT_EQ(db::vendor::routineName("novra.permissao_empresa"), "novra.permissao_empresa");

    // a procedure that commits, called with a bound text
    db::TempQuery call;
    // pdb.pkg_teste.gravar maps to the procedure created above. The text holds a quote, a
    // semicolon and a comment marker, and it is stored exactly, so it is bound as a parameter
    // rather than spliced into the SQL.
    call->sql() << db::vendor::callSql(db::vendor::routineName("pdb.pkg_teste.gravar"), ":texto");
    call->paramByName("texto").setText("d'Ávila; -- fim");
    db::vendor::execCommitting(*call);
    EXPECT_EQ(scalar(host(), "SELECT texto FROM pdb_chamada").toString(), "d'Ávila; -- fim");

    // a block run inside an open transaction commits it, as a server block ending in COMMIT did
    database().startTransaction();
    db::TempQuery block;
    block->sql() = db::vendor::anonymousBlock({"  UPDATE pdb_animal SET nome = :nome WHERE id = :id;"});
    block->paramByName("nome").setText("Zebu");
    block->paramByName("id").setDouble(2);
    // After a block runs inside an open transaction, that transaction is committed and is no
    // longer active, so the rollback below cannot undo Zebu.
    db::vendor::execCommitting(*block);
    EXPECT_FALSE(database().inTransaction());
    database().rollback();
    EXPECT_EQ(nameInDatabase(2), "Zebu");

    // a failing block inside an open transaction fails alone: the transaction goes on
    database().startTransaction();
    db::TempQuery before;
    before->sql() << "UPDATE pdb_animal SET nome = 'Gir' WHERE id = 2";
    before->execSql();
    db::TempQuery failing;
    failing->sql() = db::vendor::anonymousBlock({"  PERFORM 1 / 0;"});
    // A failing block throws, but the surrounding transaction stays open, and the earlier Gir
    // update is committed with it.
    EXPECT_THROW(db::vendor::execCommitting(*failing), db::DbError);
    ASSERT_TRUE(database().inTransaction());
    database().commit();
    EXPECT_EQ(nameInDatabase(2), "Gir");
}
