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
#include <QStringList>

#include <gtest/gtest.h>

namespace pesagem::test {

/// The test run's private server (folder from PESAGEM_TEST_PGDIR).
pgserver::PrivateServer &testServer();

/// What every ScratchDatabase of this process clones: by default the test run's template, as
/// it is. A test executable that runs on a database of its own (the server-settings check)
/// names it here, with the settings each clone gets (ALTER DATABASE ... SET, which a clone
/// does not inherit), so that every session on the clone starts with them.
struct CloneSource {
    QString templateName = QString::fromLatin1(kTemplateDatabase);
    QStringList settings; ///< "name = value", e.g. "standard_conforming_strings = off"
};
void setCloneSource(const CloneSource &source);

/// Opens a QPSQL connection named `connectionName` on `database` as `user` (default: the
/// cluster's superuser), prepared as the launcher prepares its session (DateStyle ISO, DMY; the
/// server's time zone). The connection belongs to the calling thread, which closes and removes
/// it; ScratchDatabase::openConnection opens one for the test's thread and closes it itself.
QSqlDatabase openSession(const QString &connectionName, const QString &database, const QString &user = {});

class ScratchDatabase {
public:
    /// Creates a fresh database from the clone source (the template) and opens a QPSQL
    /// connection named `connectionName` on it as the cluster's superuser, prepared as the
    /// launcher prepares its session (DateStyle ISO, DMY; the server's time zone).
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
