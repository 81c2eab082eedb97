/*
 * Registers a gtest global environment that builds the legacy database on the private test server
 * before any test runs and drops it after the last one. SetUp first drops any leftover database
 * with the same name. It then creates the database as LATIN1 with C collation from template0 and
 * stores each entry of ajustes() as a per-database default. Next it loads install.sql and
 * demo.sql, and only after that names the database as the clone source, together with those
 * settings. TearDown clears the clone source before dropping the database.
 */
#include "tests/database/legacy/ServidorLegado.h"

#include "platform/pgserver/PrivateServer.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace pesagem::test::legado {

// Each entry is one "name = value" pair, used both in ALTER DATABASE ... SET and as the clone's
// session settings; TimeZone is built from kFusoHorario.
QStringList ajustes()
{
    return {
        QStringLiteral("standard_conforming_strings = off"),
        QStringLiteral("DateStyle = 'SQL, MDY'"),
        QStringLiteral("TimeZone = '%1'").arg(QLatin1String(kFusoHorario)),
        QStringLiteral("default_transaction_isolation = 'repeatable read'"),
        QStringLiteral("extra_float_digits = 0"),
    };
}

QString modelo()
{
    // The process id keeps two processes running at once apart, e.g. pid 4321 gives
    // pesagem_legado_4321.
    return QStringLiteral("pesagem_legado_%1").arg(::getpid());
}

namespace {

/// Creates the legacy database before the first test and drops it after the last; every
/// ScratchDatabase meanwhile clones it.
class ServidorLegado : public ::testing::Environment {
public:
    void SetUp() override
    {
        try {
            pgserver::PrivateServer &servidor = testServer();
            const QString nome = modelo();
            // Clears a database left behind by an earlier process that had the same pid, so CREATE
            // DATABASE does not fail on the name.
            servidor.dropDatabase(nome);
            servidor.runSql(QStringLiteral("postgres"),
                            QStringLiteral("CREATE DATABASE \"%1\" TEMPLATE template0 ENCODING 'LATIN1' "
                                           "LC_COLLATE 'C' LC_CTYPE 'C'")
                                .arg(nome));
            QStringList alter;
            for (const QString &ajuste : ajustes())
                alter << QStringLiteral("ALTER DATABASE \"%1\" SET %2").arg(nome, ajuste);
            // One call with statements separated by "; ". The defaults only reach sessions opened
            // afterwards, so this must come before the files are loaded.
            servidor.runSql(QStringLiteral("postgres"), alter.join(QStringLiteral("; ")));
            // As an administrator loads them: psql, whose session starts with the settings.
            const QString pasta = pgserver::PrivateServer::sqlFolder();
            servidor.runSqlFile(nome, pasta + QStringLiteral("/install.sql"));
            servidor.runSqlFile(
                nome, pasta + QStringLiteral("/demo.sql"),
                {QStringLiteral("estacao=%1").arg(pgserver::PrivateServer::workstationName())});
            // Set only after a complete load, so a SetUp that throws leaves no clone source.
            setCloneSource({nome, ajustes()});
        } catch (const std::exception &e) {
            // FAIL returns from SetUp and reports which step threw.
            FAIL() << "the legacy database could not be made: " << e.what();
        }
    }
    void TearDown() override
    {
        // Cleared before the drop, so no clone is made from a database that is being removed.
        setCloneSource({});
        try {
            testServer().dropDatabase(modelo());
        } catch (const std::exception &e) {
            ADD_FAILURE() << e.what();
        }
    }
};

// Runs at static initialization; gtest owns the environment from here on.
[[maybe_unused]] ::testing::Environment *const g_servidor =
    ::testing::AddGlobalTestEnvironment(new ServidorLegado);

} // namespace

} // namespace pesagem::test::legado
