#pragma once
/// The module's database component "Data_Base" attached to a fresh clone of the demonstration
/// database, as DBSync attaches the host's connection: once for a test group (ModuleDatabaseTest)
/// or anew for each test (FreshModuleDatabaseTest), for tests whose writes the next test must
/// not see.
///
///     class LotTest : public pesagem::test::ModuleDatabaseTest {};
///     TEST_F(LotTest, ...) { db::TempQuery q; ...; test::exec(s_db->db(), "..."); }
///
///     class ImportTest : public pesagem::test::FreshModuleDatabaseTest {
///     protected: ImportTest() : FreshModuleDatabaseTest(QStringLiteral("import_host")) {} };
///     TEST_F(ImportTest, ...) { ...; EXPECT_EQ(conta("select count(*) from ..."), 6); }
///
/// A group that needs more data overrides SetUpTestSuite (or SetUp) and calls this one first; a
/// fixture that holds queries or windows on the clone drops them in its own TearDown before
/// calling this one.

#include "platform/db/Database.h"
#include "platform/db/DatabaseName.h"
#include "tests/support/TestDatabase.h"

#include <QString>

#include <memory>
#include <utility>

namespace pesagem::test {

class ModuleDatabaseTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_db = new ScratchDatabase(QStringLiteral("module_host"));
        s_database = new db::Database(db::kDataBase);
        s_database->attach(s_db->connectionName());
    }
    static void TearDownTestSuite()
    {
        delete s_database;
        s_database = nullptr;
        delete s_db;
        s_db = nullptr;
    }

    static inline ScratchDatabase *s_db = nullptr;
    static inline db::Database *s_database = nullptr;
};

class FreshModuleDatabaseTest : public ::testing::Test {
protected:
    /// `conexao` names the clone's connection.
    explicit FreshModuleDatabaseTest(QString conexao) : m_conexao(std::move(conexao)) {}

    void SetUp() override
    {
        m_db = std::make_unique<ScratchDatabase>(m_conexao);
        m_database = std::make_unique<db::Database>(db::kDataBase);
        m_database->attach(m_db->connectionName());
    }
    void TearDown() override
    {
        m_database.reset(); // before the clone closes the connection it shares
        m_db.reset();
    }

    void exec(const QString &sql) const { test::exec(m_db->db(), sql); }
    int conta(const QString &sql) const { return scalar(m_db->db(), sql).toInt(); }

    QString m_conexao;
    std::unique_ptr<ScratchDatabase> m_db;
    std::unique_ptr<db::Database> m_database;
};

} // namespace pesagem::test
