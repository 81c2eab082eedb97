// Writing rows: the update object, the cache of changes and transactions around them.
#include "tests/platform/db/DbFixture.h"

#include "platform/db/Transaction.h"
#include "platform/db/UpdateSql.h"

using namespace pesagem;
using namespace pesagem::test;
using db::Query;

class UpdatesTest : public DbFixture {
protected:
    UpdatesTest()
    {
        // The WHERE clause binds :OLD_ID, so the row is found by the key it had before the edit.
        // The first test changes id from 1 to 10 and depends on the row still being found by 1.
        m_upd.modifySql() << "UPDATE pdb_animal SET id = :id, nome = :NOME, peso = :peso, abate = :abate"
                          << " WHERE id = :OLD_ID";
        m_upd.insertSql()
            << "INSERT INTO pdb_animal (id, nome, peso, abate) VALUES (:id, :nome, :peso, :abate)";
        m_upd.deleteSql() << "DELETE FROM pdb_animal WHERE id = :old_id";
    }

    // Opens the fixture's animals query with m_upd attached, setting both the update object and
    // the mode before open(). With cached false each post and delete runs its statement at once;
    // with cached true the changes wait until applyUpdates.
    std::unique_ptr<Query> animalsWithUpdates(bool cached)
    {
        auto q = animals();
        q->setUpdateObject(&m_upd);
        q->setCachedUpdates(cached);
        q->open();
        return q;
    }

    // Counts the table itself rather than the query's rows, so it reports what has actually been
    // written.
    int rowsInDatabase() const { return scalar(host(), "SELECT count(*) FROM pdb_animal").toInt(); }

    // Each query gets only the address of this object, and each test destroys its query before the
    // fixture is destroyed.
    db::UpdateSql m_upd;
};

TEST_F(UpdatesTest, UpdateObjectWritesThePostedRowFoundByItsOldKey)
{
    auto q = animalsWithUpdates(false);
    q->edit();
    q->fieldByName("id").setValue(10);
    q->fieldByName("nome").setValue(QStringLiteral("Boi Ruano"));
    q->fieldByName("abate").setValue(QDateTime(QDate(2024, 3, 5), QTime(6, 0)));
    q->post();

    // Key 1 is gone and key 10 holds the new name, so the UPDATE found the row by its old id and
    // moved it.
    EXPECT_EQ(nameInDatabase(1), "<none>");
    EXPECT_EQ(nameInDatabase(10), "Boi Ruano");
    EXPECT_EQ(scalar(host(), "SELECT abate::text FROM pdb_animal WHERE id = 10").toString(),
              "2024-03-05 06:00:00");
    // After a successful write the posted values become the old values. A later edit of this row
    // therefore looks it up by 10. Numeric ids come back as doubles.
    EXPECT_EQ(q->fieldByName("id").oldValue(), QVariant(10.0)) << "the written row is the new original";
    EXPECT_FALSE(q->updatesPending());

    q->append();
    q->fieldByName("id").setValue(11);
    q->fieldByName("nome").setValue(QStringLiteral("Garrote"));
    q->post();
    EXPECT_EQ(nameInDatabase(11), "Garrote");

    q->first();
    q->deleteRecord();
    EXPECT_EQ(nameInDatabase(10), "<none>");
    // Three seeded rows plus Garrote make four; deleting the first row leaves three.
    EXPECT_EQ(q->recordCount(), 3);
}

TEST_F(UpdatesTest, FailedWriteLeavesTheRowInEdit)
{
    auto q = animalsWithUpdates(false);
    q->edit();
    q->fieldByName("peso").setValue(-1); // refused by the table's check
    // The failed post leaves the query in Edit with the typed value kept, so the user can correct
    // the value and post again.
    EXPECT_THROW(q->post(), db::DbError);
    EXPECT_EQ(q->state(), Query::State::Edit);
    EXPECT_EQ(q->fieldByName("peso").asFloat(), -1);
    q->fieldByName("peso").setValue(260);
    q->post();
    EXPECT_EQ(scalar(host(), "SELECT peso FROM pdb_animal WHERE id = 1").toDouble(), 260);

    // a row that someone else deleted meanwhile cannot be written
    exec(host(), "DELETE FROM pdb_animal WHERE id = 2");
    q->next();
    q->edit();
    q->fieldByName("nome").setValue(QStringLiteral("Vaca Velha"));
    // The UPDATE matched no row. The query treats an affected count other than one as an error and
    // stays in Edit.
    EXPECT_EQ(dbErrorOf([&] { q->post(); }),
              "Falha na atualização do registro: 0 linhas afetadas em vez de 1");
    EXPECT_EQ(q->state(), Query::State::Edit);
}

TEST_F(UpdatesTest, CancelledCacheLeavesNothingBehind)
{
    auto q = animalsWithUpdates(true);
    q->edit();
    q->fieldByName("nome").setValue(QStringLiteral("Mudado"));
    q->post();
    q->append();
    q->fieldByName("id").setValue(20);
    q->post();
    q->moveTo(1);
    q->deleteRecord();
    EXPECT_TRUE(q->updatesPending());
    // Nothing has been written yet: 3 rows, plus 1 appended, minus 1 deleted, gives 3.
    EXPECT_EQ(q->recordCount(), 3);

    q->cancelUpdates();
    EXPECT_FALSE(q->updatesPending());
    QStringList seen;
    for (q->first(); !q->eof(); q->next())
        seen << q->fieldByName("nome").asString();
    // cancelUpdates restores both the original values and the original set of rows.
    EXPECT_EQ(seen, (QStringList{"Boi", "Vaca", "Novilho"}));
    EXPECT_EQ(nameInDatabase(1), "Boi");
    EXPECT_EQ(rowsInDatabase(), 3);
}

TEST_F(UpdatesTest, AppliedCacheRolledBackByTheTransactionLeavesNothingBehind)
{
    auto q = animalsWithUpdates(true);
    q->edit();
    q->fieldByName("nome").setValue(QStringLiteral("Mudado"));
    q->append();
    q->fieldByName("id").setValue(20);
    q->post();
    {
        // The transaction is never committed. Leaving the scope rolls it back, as the
        // inTransaction check below shows.
        db::Transaction t(database());
        q->applyUpdates();
        // The inserted row is visible to this count before the commit, since it is read inside the
        // same transaction.
        EXPECT_EQ(scalar(host(), "SELECT count(*) FROM pdb_animal").toInt(), 4) << "written inside";
    } // not committed
    EXPECT_FALSE(database().inTransaction());
    EXPECT_EQ(nameInDatabase(1), "Boi");
    EXPECT_EQ(rowsInDatabase(), 3);
    EXPECT_TRUE(q->updatesPending()) << "the cache survives until it is committed or cancelled";
}

TEST_F(UpdatesTest, FailureInTheMiddleOfApplyingRollsBackEveryRow)
{
    auto q = animalsWithUpdates(true);
    const double pesos[] = {300, -5, 10}; // the second row breaks the table's check
    for (double peso : pesos) {
        q->edit();
        q->fieldByName("peso").setValue(peso);
        // Moving to the next row is what puts each edit into the cache; no explicit post is made.
        // Rows 0, 1 and 2 get 300, -5 and 10.
        q->next();
    }
    try {
        db::Transaction t(database());
        q->applyUpdates();
        t.commit();
        FAIL() << "the negative weight was written";
    } catch (const db::DbError &e) {
        // The server's error names the check constraint that rejected the row.
        EXPECT_NE(std::string(e.what()).find("pdb_animal_peso_check"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(database().inTransaction());
    // Row 1's UPDATE ran before the failure, yet its original 250.5 remains because the rollback
    // undid it.
    EXPECT_EQ(scalar(host(), "SELECT peso FROM pdb_animal WHERE id = 1").toDouble(), 250.5);
    EXPECT_TRUE(q->updatesPending());
}

TEST_F(UpdatesTest, CommittedCacheMakesTheRowsOriginal)
{
    auto q = animalsWithUpdates(true);
    q->edit();
    q->fieldByName("nome").setValue(QStringLiteral("Mudado"));
    q->post();
    q->last();
    q->deleteRecord();

    db::Transaction t(database());
    q->applyUpdates();
    t.commit();
    // commitUpdates comes after the transaction's commit. It clears the cache and makes the cached
    // values the rows' new originals.
    q->commitUpdates();

    EXPECT_FALSE(t.isActive());
    EXPECT_FALSE(q->updatesPending());
    EXPECT_EQ(nameInDatabase(1), "Mudado");
    EXPECT_EQ(nameInDatabase(3), "<none>");
    q->first();
    EXPECT_EQ(q->fieldByName("nome").oldValue(), QVariant(QStringLiteral("Mudado")));
    // With nothing left in the cache, cancelling keeps the written name and the deleted row stays
    // gone: 3 - 1 = 2 rows.
    q->cancelUpdates();
    EXPECT_EQ(q->fieldByName("nome").asString(), "Mudado");
    EXPECT_EQ(q->recordCount(), 2);
}

TEST_F(UpdatesTest, CommentOnlyStatementsKeepCachedRowsEditable)
{
    db::UpdateSql criteria;
    criteria.insertSql() << "/* inserido para permitir inserir */";
    criteria.modifySql() << "/* inserido para permitir alterar */";
    criteria.deleteSql() << "/* inserido para permitir excluir */";
    // WHERE 1 = 0 returns no rows. The result is an empty two-column set used only to enter rows.
    Query q(QStringLiteral("Data_base"));
    q.setObjectName("Q_Criterio_Filtro2");
    q.sql() << "SELECT CAST(' ' AS char(2)) conector, CAST(' ' AS char(30)) campo"
            << "WHERE 1 = 0";
    q.setCachedUpdates(true);
    q.setUpdateObject(&criteria);
    q.open();
    q.append();
    // The field is set as CAMPO and read back as campo, so the lookup ignores case.
    q.fieldByName("CAMPO").setValue(QStringLiteral("PESO1"));
    q.post();
    // The statements hold only comments, yet applying and committing them keeps the appended row
    // in the query.
    q.applyUpdates();
    q.commitUpdates();
    EXPECT_EQ(q.recordCount(), 1);
    EXPECT_EQ(q.fieldByName("campo").asString(), "PESO1");
}
