// The session handover view novra.novra_session: rows belong to the session that wrote them.
#include "tests/support/TestDatabase.h"

#include <QDeadlineTimer>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>

using pesagem::test::exec;
using pesagem::test::scalar;
using pesagem::test::ScratchDatabase;

namespace {

// Picks the rows whose name begins with the literal text *BDE*. In LIKE only % is a wildcard, so
// the asterisks must match exactly and a name such as X*BDE* is left out. Ordering by n_value
// returns the rows in the order handOver numbered them.
const QString kSelect =
    QStringLiteral("select * from novra.novra_session where name like '*BDE*%' order by n_value");
// Uses the same *BDE* prefix filter as kSelect, so deleting leaves out exactly the rows that
// reading leaves out.
const QString kDelete = QStringLiteral("delete from novra.novra_session where name like '*BDE*%'");

// The helpers are static and take the connection to use, so the same call can act as the writing
// session, another session or the superuser.
class SessionTest : public ::testing::Test {
protected:
    // Each test gets its own scratch database. Its db() connection is the one the tests use as the
    // superuser stranger and as the observer of server processes.
    ScratchDatabase scratch{QStringLiteral("session_super")};

    // Inserts one row per name, with c_value set to "valor de " plus the name and n_value set to
    // the name's 1-based position. For example, {A, B} gives n_value 1 and 2.
    static void handOver(const QSqlDatabase &db, const QStringList &names)
    {
        // The pre-increment at the bind makes the first row 1, not 0.
        int order = 0;
        for (const QString &name : names)
            exec(db,
                 QStringLiteral("insert into novra.novra_session (name, c_value, n_value) values (?, ?, ?)"),
                 {name, QStringLiteral("valor de ") + name, ++order});
    }

    // Collects the name column of kSelect, so it returns only the *BDE* rows this connection can
    // see, in n_value order.
    static QStringList names(const QSqlDatabase &db)
    {
        QStringList result;
        QSqlQuery q = exec(db, kSelect);
        while (q.next())
            result << q.value(QStringLiteral("name")).toString();
        return result;
    }

    // Returns the affected-row count of kDelete. The result counts only rows visible to the
    // session that runs it, which is how the tests tell filtering from refusal.
    static int deleted(const QSqlDatabase &db)
    {
        QSqlQuery q = exec(db, kDelete);
        return q.numRowsAffected();
    }

    // Gets the server process id of this connection from PostgreSQL's pg_backend_pid(). It is also
    // the value looked up in pg_stat_activity.
    static int backendPid(const QSqlDatabase &db)
    {
        return scalar(db, QStringLiteral("select pg_backend_pid()")).toInt();
    }
};

// Four rows go in, but X*BDE* does not start with *BDE*. The prefix filter therefore reads 3 rows
// and deletes 3, while an unfiltered count still sees 1.
TEST_F(SessionTest, HostRowsAreReadInOrderWithTheirThreeColumns)
{
    QSqlDatabase host = scratch.openConnection(QStringLiteral("session_host"), QStringLiteral("operador"));
    handOver(host, {QStringLiteral("*BDE*USER NAME"), QStringLiteral("*BDE*PASSWORD"),
                    QStringLiteral("X*BDE*"), QStringLiteral("*BDE*LANGUAGE")});

    QSqlQuery q = exec(host, kSelect);
    const QSqlRecord columns = q.record();
    ASSERT_EQ(columns.count(), 3);
    EXPECT_EQ(columns.fieldName(0), QStringLiteral("name"));
    EXPECT_EQ(columns.fieldName(1), QStringLiteral("c_value"));
    EXPECT_EQ(columns.fieldName(2), QStringLiteral("n_value"));
    // The expected order skips X*BDE*, whose n_value is 3, between PASSWORD (2) and LANGUAGE (4).
    EXPECT_EQ(names(host), (QStringList{QStringLiteral("*BDE*USER NAME"), QStringLiteral("*BDE*PASSWORD"),
                                        QStringLiteral("*BDE*LANGUAGE")}));

    EXPECT_EQ(deleted(host), 3);
    EXPECT_TRUE(names(host).isEmpty());
    EXPECT_EQ(scalar(host, QStringLiteral("select count(*) from novra.novra_session")).toInt(),
              1); // X*BDE* stays
}

// Rows written by one session must be invisible to every other session: the same account on a
// second connection and the superuser alike.
TEST_F(SessionTest, OtherSessionsNeitherSeeNorDeleteTheRows)
{
    QSqlDatabase host = scratch.openConnection(QStringLiteral("session_host"), QStringLiteral("operador"));
    QSqlDatabase other = scratch.openConnection(QStringLiteral("session_other"), QStringLiteral("operador"));
    handOver(host, {QStringLiteral("*BDE*USER NAME"), QStringLiteral("*BDE*PASSWORD")});

    // Each stranger must see no rows and delete none. Its update must succeed yet touch nothing,
    // which shows the rows are filtered out rather than refused.
    for (const QSqlDatabase &stranger : {other, scratch.db()}) { // same account, and a superuser
        SCOPED_TRACE(stranger.connectionName().toStdString());
        EXPECT_EQ(scalar(stranger, QStringLiteral("select count(*) from novra.novra_session")).toInt(), 0);
        EXPECT_EQ(deleted(stranger), 0);
        QSqlQuery update(stranger);
        EXPECT_TRUE(update.exec(QStringLiteral("update novra.novra_session set c_value = 'x'")));
        EXPECT_EQ(update.numRowsAffected(), 0);
    }
    // After the strangers' attempts, the host still has both rows and its original c_value.
    EXPECT_EQ(names(host).size(), 2);
    EXPECT_EQ(
        scalar(host, QStringLiteral("select c_value from novra.novra_session where name = '*BDE*PASSWORD'"))
            .toString(),
        QStringLiteral("valor de *BDE*PASSWORD"));

    // The rows themselves are out of reach of the module's role.
    QSqlQuery base(other);
    // Reading the underlying table straight from an operador connection must fail with a
    // permission error, so the view is the only way in.
    EXPECT_FALSE(base.exec(QStringLiteral("select * from novra.novra_session_dados")));
    EXPECT_TRUE(base.lastError().text().contains(QStringLiteral("permission denied")))
        << base.lastError().text().toStdString();
}

// Rows of a closed session must neither reach a later session of the same account nor stay in the
// underlying table.
TEST_F(SessionTest, RowsOfEndedSessionsAreNotInheritedAndArePurged)
{
    QSqlDatabase ended = scratch.openConnection(QStringLiteral("session_ended"), QStringLiteral("operador"));
    // The pid is read before the connection closes, because it is needed afterwards to find that
    // session's rows and process.
    const int endedPid = backendPid(ended);
    handOver(ended, {QStringLiteral("*BDE*PASSWORD")});
    scratch.closeConnection(QStringLiteral("session_ended"));

    QSqlDatabase super = scratch.db();
    // Polls every 20 ms for up to 10 s until the ended backend leaves pg_stat_activity. An expired
    // deadline does not fail the test; the checks below decide the outcome.
    QDeadlineTimer deadline(10'000);
    while (scalar(super, QStringLiteral("select count(*) from pg_stat_activity where pid = ?"), {endedPid})
                   .toInt() > 0 &&
           !deadline.hasExpired())
        QThread::msleep(20);

    // The new connection uses the same account, yet it must not inherit the ended session's row.
    QSqlDatabase next = scratch.openConnection(QStringLiteral("session_next"), QStringLiteral("operador"));
    EXPECT_TRUE(names(next).isEmpty());
    handOver(next, {QStringLiteral("*BDE*USER NAME")});
    // After the next session has written, the superuser must find no row left in the underlying
    // table under the ended pid.
    EXPECT_EQ(scalar(super,
                     QStringLiteral("select count(*) from novra.novra_session_dados where sessao_pid = ?"),
                     {endedPid})
                  .toInt(),
              0);
    EXPECT_EQ(names(next), QStringList{QStringLiteral("*BDE*USER NAME")});
}

} // namespace
