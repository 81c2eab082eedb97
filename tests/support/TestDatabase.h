#pragma once
/// Test databases on the test run's private PostgreSQL (started by the "database_start" test).
///
///     class LotTest : public ::testing::Test {
///     protected:
///         static void SetUpTestSuite() { s_db = new pesagem::test::ScratchDatabase("Data_Base_test"); }
///         static void TearDownTestSuite() { delete s_db; }
///         static inline pesagem::test::ScratchDatabase *s_db = nullptr;
///     };
///
/// Each ScratchDatabase is a fresh clone of the template that holds the enterprise schema and
/// the demonstration data, so no test depends on another's data or on the order of tests.

#include "platform/pgserver/PrivateServer.h"
#include "tests/support/TemplateName.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>

#include <gtest/gtest.h>

namespace pesagem::test {

/// The test run's private server (folder from PESAGEM_TEST_PGDIR).
pgserver::PrivateServer &testServer();

class ScratchDatabase {
public:
    /// Creates a fresh database from the template and opens a QPSQL connection named
    /// `connectionName` on it as the cluster's superuser, with DateStyle ISO, DMY.
    explicit ScratchDatabase(const QString &connectionName = QStringLiteral("Data_Base_test"));
    /// Closes every connection opened through this object and drops the database.
    ~ScratchDatabase();
    ScratchDatabase(const ScratchDatabase &) = delete;
    ScratchDatabase &operator=(const ScratchDatabase &) = delete;

    QSqlDatabase db() const;
    QString name() const { return m_name; }
    QString connectionName() const { return m_connections.front(); }
    /// libpq connection string for this database (superuser unless a user is given).
    QString connInfo(const QString &user = {}) const;
    /// Opens another connection on this database, as `user` (default: the superuser).
    QSqlDatabase openConnection(const QString &connectionName, const QString &user = {});
    /// Closes and removes a connection opened by openConnection.
    void closeConnection(const QString &connectionName);

private:
    QString m_name;
    QStringList m_connections;
};

/// Runs one statement on `db`; fails the test with the server's error when it fails.
/// Returns the query positioned before its first row.
QSqlQuery exec(const QSqlDatabase &db, const QString &sql, const QVariantList &binds = {});
/// The first column of the first row of a statement (null when no row).
QVariant scalar(const QSqlDatabase &db, const QString &sql, const QVariantList &binds = {});

} // namespace pesagem::test

/// Asserts that a QSqlQuery or QSqlDatabase call succeeded, printing the driver's error.
#define ASSERT_SQL(ok, obj) ASSERT_TRUE(ok) << (obj).lastError().text().toStdString()
#define EXPECT_SQL(ok, obj) EXPECT_TRUE(ok) << (obj).lastError().text().toStdString()
