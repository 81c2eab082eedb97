#pragma once
/// A test group on a fresh clone of the demonstration database, with the module's database
/// component "Data_Base" attached to it as DBSync attaches the host's connection:
///
///     class LotTest : public pesagem::test::ModuleDatabaseTest {};
///     TEST_F(LotTest, ...) { db::TempQuery q; ...; test::exec(s_db->db(), "..."); }
///
/// A group that needs more data overrides SetUpTestSuite and calls this one first.

#include "platform/db/Database.h"
#include "tests/support/TestDatabase.h"

namespace pesagem::test {

class ModuleDatabaseTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_db = new ScratchDatabase(QStringLiteral("module_host"));
        s_database = new db::Database(QStringLiteral("Data_Base"));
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

} // namespace pesagem::test
