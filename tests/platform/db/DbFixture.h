#pragma once
// A scratch database with the module's "Data_Base" attached to it and one small table,
// pdb_animal, holding three rows:
//   id 1 'Boi'     250.50  01/03/2024 08:30  obs null
//   id 2 'Vaca'    180     01/03/2024 09:00  obs 'x'
//   id 3 'Novilho' null    null              obs null
// peso may not be negative (a check constraint), so a write can be made to fail on purpose.

#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

#include <memory>

namespace pesagem::test {

/// Runs a statement that the server cannot prepare (CREATE ...) on `db`, failing the test when
/// it fails.
inline void ddl(const QSqlDatabase &db, const QString &statement)
{
    QSqlQuery q(db);
    EXPECT_TRUE(q.exec(statement)) << statement.toStdString() << "\n" << q.lastError().text().toStdString();
}

class DbFixture : public ::testing::Test {
protected:
    static constexpr const char *kHost = "platform_db_host";

    void SetUp() override
    {
        m_scratch = std::make_unique<ScratchDatabase>(QString::fromLatin1(kHost));
        ddl(host(), QStringLiteral("CREATE TABLE pdb_animal (id numeric(10) PRIMARY KEY, "
                                   "nome varchar(30), peso numeric(10,2) CHECK (peso >= 0), "
                                   "abate timestamp, obs text)"));
        exec(host(), QStringLiteral("INSERT INTO pdb_animal VALUES "
                                    "(1, 'Boi', 250.5, '2024-03-01 08:30', NULL), "
                                    "(2, 'Vaca', 180, '2024-03-01 09:00', 'x'), "
                                    "(3, 'Novilho', NULL, NULL, NULL)"));
        m_database = std::make_unique<db::Database>(QStringLiteral("Data_Base"));
        m_database->attach(QString::fromLatin1(kHost));
    }

    void TearDown() override
    {
        m_database.reset(); // before the scratch database closes the host's connection
        m_scratch.reset();
    }

    QSqlDatabase host() const { return m_scratch->db(); }
    db::Database &database() { return *m_database; }

    /// A query on "Data_Base" over the whole table, ordered by id.
    static std::unique_ptr<db::Query> animals()
    {
        auto q = std::make_unique<db::Query>(QStringLiteral("Data_Base"));
        q->setObjectName(QStringLiteral("Q_Animal"));
        q->sql() << QStringLiteral("SELECT id, nome, peso, abate, obs FROM pdb_animal")
                 << QStringLiteral("ORDER BY id");
        return q;
    }

    /// nome of the row with that id, as the database has it now ("<none>" when no such row).
    QString nameInDatabase(int id) const
    {
        const QVariant v = scalar(
            host(), QStringLiteral("SELECT coalesce(nome, '<null>') FROM pdb_animal WHERE id = ?"), {id});
        return v.isValid() ? v.toString() : QStringLiteral("<none>");
    }

    std::unique_ptr<ScratchDatabase> m_scratch;
    std::unique_ptr<db::Database> m_database;
};

/// Runs `call`, which must throw DbError; returns its message.
template <typename Call> std::string dbErrorOf(Call call)
{
    try {
        call();
    } catch (const db::DbError &e) {
        return e.what();
    }
    return "(no error)";
}

} // namespace pesagem::test
