// Loading install.sql and demo.sql with psql into empty databases of the test cluster.
#include "tests/support/TestDatabase.h"

#include <QSqlQuery>
#include <QStringList>

#include <atomic>
#include <unistd.h>

using pesagem::pgserver::PrivateServer;
using pesagem::pgserver::ServerError;
using pesagem::test::scalar;
using pesagem::test::testServer;

namespace {

/// An empty database of the test cluster (cloned from template1), dropped at the end, with
/// one superuser connection opened on demand. The roles exist already (the test run's
/// template was loaded into the same cluster), as for any further database of a cluster.
class EmptyDatabase {
public:
    EmptyDatabase() : m_name(QStringLiteral("inst_%1_%2").arg(::getpid()).arg(++s_counter))
    {
        testServer().createDatabase(m_name);
    }
    ~EmptyDatabase()
    {
        if (!m_connection.isEmpty()) {
            QSqlDatabase::database(m_connection, false).close();
            QSqlDatabase::removeDatabase(m_connection);
        }
        try {
            testServer().dropDatabase(m_name);
        } catch (const std::exception &e) {
            ADD_FAILURE() << e.what();
        }
    }
    EmptyDatabase(const EmptyDatabase &) = delete;
    EmptyDatabase &operator=(const EmptyDatabase &) = delete;

    QString name() const { return m_name; }

    void load(const QString &file, const QStringList &variables = {}) const
    {
        testServer().runSqlFile(m_name, PrivateServer::sqlFolder() + QLatin1Char('/') + file, variables);
    }

    /// The message of a load that is expected to fail (empty when it succeeded).
    std::string failedLoad(const QString &file) const
    {
        try {
            load(file);
        } catch (const ServerError &e) {
            return e.what();
        }
        return {};
    }

    QSqlDatabase db()
    {
        if (m_connection.isEmpty()) {
            m_connection = m_name + QStringLiteral("_conn");
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_connection);
            db.setHostName(testServer().socketDir());
            db.setPort(testServer().port());
            db.setDatabaseName(m_name);
            db.setUserName(PrivateServer::superuser());
            EXPECT_TRUE(db.open()) << db.lastError().text().toStdString();
        }
        return QSqlDatabase::database(m_connection, false);
    }

private:
    static inline std::atomic<int> s_counter{0};
    QString m_name;
    QString m_connection;
};

} // namespace

TEST(InstallTest, loadsIntoAnEmptyDatabaseWithTheWorkstationAsScaleStation)
{
    EmptyDatabase target;
    ASSERT_NO_THROW(target.load(QStringLiteral("install.sql")));
    ASSERT_NO_THROW(target.load(QStringLiteral("demo.sql"), {QStringLiteral("estacao=pc-balanca-01")}));

    QSqlDatabase db = target.db();
    EXPECT_EQ(
        scalar(db, QStringLiteral("select count(*) from pg_namespace where nspname in "
                                  "('novra','novra_pec','novra_mat','novra_ven','novra_fis','novra_pcp')"))
            .toInt(),
        6);
    EXPECT_EQ(scalar(db, QStringLiteral("select count(*) from novra_pec.lote_abate")).toInt(), 11);
    EXPECT_EQ(
        scalar(db, QStringLiteral("select estacao from novra_pcp.parametro_balanca where codigo_empresa = 1"))
            .toString(),
        QStringLiteral("PC-BALANCA-01"));
    // Every lot of the demo except lot 11 is today's slaughter.
    EXPECT_EQ(
        scalar(db, QStringLiteral("select count(*) from novra_pec.lote_abate where data = current_date"))
            .toInt(),
        10);
    // Keys taken from the sequences continue after the demonstration's explicit keys.
    EXPECT_EQ(scalar(db, QStringLiteral("select nextval('novra_pec.sq_carcaca_pesagem')")).toInt(), 22);
    EXPECT_EQ(scalar(db, QStringLiteral("select nextval('novra_pec.sq_lote_abate_arquivo')")).toInt(), 2);
    EXPECT_EQ(scalar(db, QStringLiteral("select nextval('novra_pec.sq_carcaca_pesagem_importacao')")).toInt(),
              4);
}

TEST(InstallTest, demoWithoutWorkstationRegistersLocalhost)
{
    EmptyDatabase target;
    ASSERT_NO_THROW(target.load(QStringLiteral("install.sql")));
    ASSERT_NO_THROW(target.load(QStringLiteral("demo.sql")));
    EXPECT_EQ(
        scalar(target.db(), QStringLiteral("select estacao from novra_pcp.parametro_balanca")).toString(),
        QStringLiteral("LOCALHOST"));
}

TEST(InstallTest, secondLoadIntoTheSameDatabaseFailsAndChangesNothing)
{
    EmptyDatabase target;
    ASSERT_NO_THROW(target.load(QStringLiteral("install.sql")));
    ASSERT_NO_THROW(target.load(QStringLiteral("demo.sql")));

    const std::string install = target.failedLoad(QStringLiteral("install.sql"));
    EXPECT_NE(install.find("already holds the schema novra"), std::string::npos) << install;
    const std::string demo = target.failedLoad(QStringLiteral("demo.sql"));
    EXPECT_NE(demo.find("demonstration data is already loaded"), std::string::npos) << demo;

    QSqlDatabase db = target.db();
    EXPECT_EQ(scalar(db, QStringLiteral("select count(*) from novra_fis.empresa")).toInt(), 2);
    EXPECT_EQ(scalar(db, QStringLiteral("select count(*) from public.dual")).toInt(), 1);
}

TEST(InstallTest, failedInstallLeavesTheDatabaseEmpty)
{
    EmptyDatabase target;
    testServer().runSql(target.name(), QStringLiteral("create schema novra_pcp"));

    const std::string message = target.failedLoad(QStringLiteral("install.sql"));
    EXPECT_NE(message.find("novra_pcp"), std::string::npos) << message;
    EXPECT_EQ(
        scalar(target.db(), QStringLiteral("select count(*) from pg_namespace where nspname like 'novra%'"))
            .toInt(),
        1);
}

TEST(InstallTest, operatorLoginHasTheModulesPrivilegesOnly)
{
    pesagem::test::ScratchDatabase scratch(QStringLiteral("install_super"));
    QSqlDatabase db = scratch.openConnection(QStringLiteral("install_operador"), QStringLiteral("operador"));
    EXPECT_EQ(scalar(db, QStringLiteral("select dummy from dual")).toString(), QStringLiteral("X"));
    EXPECT_EQ(
        scalar(db, QStringLiteral("select count(*) from novra_pec.carcaca_pesagem where id_lote_abate = 1"))
            .toInt(),
        6);

    const struct {
        const char *statement;
        bool allowed;
    } cases[] = {
        {"update novra_pec.lote_abate set qtde_mortos_sequestro = 0 where id_lote_abate = 1", true},
        {"insert into novra.log_novra (usuario, data, form, action, observacao) "
         "values (user, localtimestamp, 'F_CarcacaPesagem', 'update', 'x')",
         true},
        {"select count(*) from novra.usuario_empresa", true},
        {"delete from novra.usuario_empresa", false},
        {"select * from novra.senha_papel", false},
        {"select * from novra.novra_session_dados", false},
    };
    for (const auto &c : cases) {
        QSqlQuery q(db);
        EXPECT_EQ(q.exec(QString::fromUtf8(c.statement)), c.allowed) << c.statement << "\n"
                                                                     << q.lastError().text().toStdString();
    }
}
