/*
 * Creates, connects to and drops throwaway databases on one private PostgreSQL server shared by
 * the whole test process. testServer builds that server on first use from PESAGEM_TEST_PGDIR. Each
 * ScratchDatabase clones the template named by the process-wide clone source and applies that
 * source's settings to the clone. It records every connection it opens so that its destructor can
 * close them all before dropping the database. openSession is the common way to connect, and exec
 * and scalar run statements that report failure through gtest instead of throwing.
 */
#include "tests/support/TestDatabase.h"

#include <QCoreApplication>
#include <QSqlRecord>

#include <atomic>
#include <unistd.h>

namespace pesagem::test {

pgserver::PrivateServer &testServer()
{
    // As a function-local static it is built once, on the first call; a throw here reaches that
    // caller, and the next call tries to build it again.
    static pgserver::PrivateServer server = [] {
        const QString dir = qEnvironmentVariable("PESAGEM_TEST_PGDIR");
        if (dir.isEmpty())
            throw std::runtime_error("PESAGEM_TEST_PGDIR is not set: run the tests through ctest");
        return pgserver::PrivateServer(dir, pgserver::PrivateServer::Mode::Tests);
    }();
    return server;
}

namespace {
std::atomic<int> g_counter{0};

CloneSource &source()
{
    static CloneSource s;
    return s;
}

} // namespace

QSqlDatabase openSession(const QString &connectionName, const QString &database, const QString &user)
{
    const pgserver::PrivateServer &server = testServer();
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName);
    db.setHostName(server.socketDir());
    db.setPort(server.port());
    db.setDatabaseName(database);
    db.setUserName(user.isEmpty() ? pgserver::PrivateServer::superuser() : user);
    if (!db.open())
        throw std::runtime_error("cannot open the test database: " + db.lastError().text().toStdString());
    QSqlQuery q(db);
    // As the launcher prepares its session: day-month dates, the server's own time zone (the
    // driver switches sessions to UTC).
    for (const char *sql : {"SET DateStyle TO ISO, DMY", "SET TIME ZONE LOCAL"})
        if (!q.exec(QString::fromLatin1(sql)))
            throw std::runtime_error(q.lastError().text().toStdString());
    return db;
}

void setCloneSource(const CloneSource &s)
{
    source() = s;
}

ScratchDatabase::ScratchDatabase(const QString &connectionName)
{
    // The process id keeps names apart across test executables run side by side, and the counter
    // keeps them apart within one process, e.g. t_4711_1 and then t_4711_2.
    m_name = QStringLiteral("t_%1_%2").arg(::getpid()).arg(++g_counter);
    testServer().createDatabase(m_name, source().templateName);
    if (!source().settings.isEmpty()) {
        QStringList alter;
        for (const QString &setting : std::as_const(source().settings))
            alter << QStringLiteral("ALTER DATABASE \"%1\" SET %2").arg(m_name, setting);
        testServer().runSql(QStringLiteral("postgres"), alter.join(QStringLiteral("; ")));
    }
    openSession(connectionName, m_name);
    m_connections << connectionName;
}

ScratchDatabase::~ScratchDatabase()
{
    // The inner scope drops the QSqlDatabase handle before removeDatabase, which otherwise would
    // find the connection still in use.
    for (const QString &c : std::as_const(m_connections)) {
        {
            QSqlDatabase db = QSqlDatabase::database(c, false);
            if (db.isValid())
                db.close();
        }
        QSqlDatabase::removeDatabase(c);
    }
    try {
        // A failed drop is reported to the test instead of thrown, because an exception leaving a
        // destructor would terminate the program.
        testServer().dropDatabase(m_name);
    } catch (const std::exception &e) {
        ADD_FAILURE() << e.what();
    }
}

QSqlDatabase ScratchDatabase::db() const
{
    // The first recorded connection is the one the constructor opened; passing false keeps Qt from
    // reopening a closed connection.
    return QSqlDatabase::database(m_connections.front(), false);
}

QString ScratchDatabase::connInfo(const QString &user) const
{
    return testServer().connInfo(m_name, user);
}

QSqlDatabase ScratchDatabase::openConnection(const QString &connectionName, const QString &user)
{
    QSqlDatabase db = openSession(connectionName, m_name, user);
    m_connections << connectionName;
    return db;
}

void ScratchDatabase::closeConnection(const QString &connectionName)
{
    {
        QSqlDatabase db = QSqlDatabase::database(connectionName, false);
        if (db.isValid())
            db.close();
    }
    QSqlDatabase::removeDatabase(connectionName);
    m_connections.removeAll(connectionName);
}

QSqlQuery exec(const QSqlDatabase &db, const QString &sql, const QVariantList &binds)
{
    QSqlQuery q(db);
    bool ok = false;
    if (binds.isEmpty()) {
        // Not prepared: DO blocks, GRANT, SET and the like cannot be.
        ok = q.exec(sql);
    } else {
        ok = q.prepare(sql);
        for (const QVariant &v : binds)
            q.addBindValue(v);
        ok = ok && q.exec();
    }
    EXPECT_TRUE(ok) << sql.toStdString() << "\n" << q.lastError().text().toStdString();
    return q;
}

QVariant scalar(const QSqlDatabase &db, const QString &sql, const QVariantList &binds)
{
    QSqlQuery q = exec(db, sql, binds);
    return q.next() ? q.value(0) : QVariant();
}

} // namespace pesagem::test
