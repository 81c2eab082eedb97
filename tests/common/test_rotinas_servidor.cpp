// The server clock and the statement of the key lookup, as the server sees them.
#include "common/RotinasComuns.h"
#include "platform/db/Database.h"
#include "tests/support/ModuleDatabaseTest.h"
#include "tests/support/TestDatabase.h"

using namespace pesagem;

namespace {

class RotinasServidorTest : public test::ModuleDatabaseTest {
protected:
    /// Whether the server's clock is already at or past `momento` (whole seconds, session zone).
    static bool servidorJaPassou(const QDateTime &momento)
    {
        return test::scalar(s_db->db(), QStringLiteral("select ?::timestamp <= clock_timestamp()::timestamp"),
                            {momento.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))})
            .toBool();
    }
};

TEST_F(RotinasServidorTest, DataServidorIsTheStatementsTimeCutToTheSecond)
{
    // Readings spread over more than a second: rounded, those in its second half would lie
    // ahead of the server's clock.
    for (int i = 0; i < 20; ++i) {
        const QDateTime agora = common::DataServidor();
        EXPECT_EQ(agora.time().msec(), 0);
        EXPECT_TRUE(servidorJaPassou(agora)) << agora.toString(Qt::ISODateWithMs).toStdString();
        test::exec(s_db->db(), QStringLiteral("select pg_sleep(0.06)"));
    }
}

TEST_F(RotinasServidorTest, DataServidorInsideALongTransactionIsNotItsStart)
{
    s_database->startTransaction();
    const QDateTime inicio = QDateTime::fromString(
        test::scalar(s_db->db(), QStringLiteral("select to_char(now(), 'YYYY-MM-DD\"T\"HH24:MI:SS')"))
            .toString(),
        Qt::ISODate);
    test::exec(s_db->db(), QStringLiteral("select pg_sleep(2.2)"));
    const QDateTime agora = common::DataServidor();
    s_database->rollback();
    EXPECT_GE(inicio.secsTo(agora), 2)
        << inicio.toString(Qt::ISODate).toStdString() << " " << agora.toString(Qt::ISODate).toStdString();
}

TEST_F(RotinasServidorTest, BuscaCampoSendsOneLineWithoutACondition)
{
    // The statement the server runs for the lookup is read back through the lookup itself.
    const QString comando = QStringLiteral("current_query()");
    const QString semCondicao = common::BuscaCampo(QStringLiteral("NOVRA_PEC.ESPECIE_GADO"), comando,
                                                   QStringLiteral("ID_ESPECIE_GADO"), QString(), 1.0)
                                    .toString();
    EXPECT_TRUE(
        semCondicao.endsWith(QStringLiteral("SELECT ") + comando +
                             QStringLiteral(" FROM NOVRA_PEC.ESPECIE_GADO WHERE ID_ESPECIE_GADO = $1")))
        << semCondicao.toStdString();
    EXPECT_FALSE(semCondicao.contains(u'\n')) << semCondicao.toStdString();

    const QString comCondicao =
        common::BuscaCampo(QStringLiteral("NOVRA_PEC.ESPECIE_GADO"), comando,
                           QStringLiteral("ID_ESPECIE_GADO"), QStringLiteral("ATIVO = 1"), 1.0)
            .toString();
    EXPECT_TRUE(comCondicao.endsWith(QStringLiteral("WHERE ID_ESPECIE_GADO = $1\nAND (ATIVO = 1)")))
        << comCondicao.toStdString();
}

} // namespace
