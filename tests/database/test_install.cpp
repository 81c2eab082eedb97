// Loading install.sql and demo.sql with psql into empty databases of the test cluster.
#include "tests/support/TestDatabase.h"

#include <QProcess>
#include <QSqlQuery>
#include <QStringList>

#include <atomic>
#include <unistd.h>

using pesagem::pgserver::PrivateServer;
using pesagem::pgserver::ServerError;
using pesagem::test::exec;
using pesagem::test::scalar;
using pesagem::test::testServer;

namespace {

/// An empty database of the test cluster (cloned from template1), dropped at the end, with
/// one superuser connection opened on demand. The roles exist already (the test run's
/// template was loaded into the same cluster), as for any further database of a cluster.
class EmptyDatabase {
public:
    // Each instance gets its own name from the process id and a shared counter that is incremented
    // before use, so the first database in process 4321 is inst_4321_1 and the next is
    // inst_4321_2. Tests in other processes on the same cluster therefore never pick the same
    // name.
    EmptyDatabase() : m_name(QStringLiteral("inst_%1_%2").arg(::getpid()).arg(++s_counter))
    {
        testServer().createDatabase(m_name);
    }
    // Any thrown exception is turned into a gtest failure, because an exception escaping a
    // destructor would terminate the test run.
    ~EmptyDatabase()
    {
        // The connection has to be closed before the drop, since PostgreSQL refuses to drop a
        // database that still has sessions. The handle from database(..., false) is a temporary
        // that dies at the end of its statement, so removeDatabase finds no copy still in use.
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
    // Copying is forbidden: two copies would each close the same connection name and drop the same
    // database.
    EmptyDatabase(const EmptyDatabase &) = delete;
    EmptyDatabase &operator=(const EmptyDatabase &) = delete;

    QString name() const { return m_name; }

    // The path is the shared SQL folder plus the file name, and the variables are handed on
    // unchanged. Errors come back as exceptions, and failedLoad catches these as ServerError.
    void load(const QString &file, const QStringList &variables = {}) const
    {
        testServer().runSqlFile(m_name, PrivateServer::sqlFolder() + QLatin1Char('/') + file, variables);
    }

    /// The message of a load that is expected to fail (empty when it succeeded).
    std::string failedLoad(const QString &file) const
    {
        // Callers search the returned text for an expected message. A load that unexpectedly
        // succeeds returns an empty string, so their find returns npos and the check fails.
        try {
            load(file);
        } catch (const ServerError &e) {
            return e.what();
        }
        return {};
    }

    /// Loads `file` with psql as the superuser; its exit code and what psql wrote (the server's
    /// warnings among it).
    std::pair<int, QString> loadWithOutput(const QString &file) const
    {
        // stdout and stderr are merged so that server notices and warnings, which psql prints on
        // stderr, show up in readAll together with the rest. -X skips any psqlrc and -q silences
        // command tags. ON_ERROR_STOP=1 makes psql stop at the first error and exit nonzero, so an
        // exit code of 0 means the whole file ran.
        QProcess psql;
        psql.setProcessChannelMode(QProcess::MergedChannels);
        psql.start(PrivateServer::binDir() + QStringLiteral("/psql"),
                   {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-v"),
                    QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-h"), testServer().socketDir(),
                    QStringLiteral("-p"), QString::number(testServer().port()), QStringLiteral("-U"),
                    PrivateServer::superuser(), QStringLiteral("-d"), m_name, QStringLiteral("-f"),
                    PrivateServer::sqlFolder() + QLatin1Char('/') + file});
        // The timeout is 120000 ms, which is two minutes for the whole file.
        EXPECT_TRUE(psql.waitForFinished(120000)) << file.toStdString();
        return {psql.exitCode(), QString::fromUtf8(psql.readAll())};
    }

    // The connection is created on the first call only and reused after that, under the name
    // "<database>_conn". The socket directory is passed as the host name, which libpq treats as a
    // Unix-socket path. No password is set, and the login is the cluster's superuser.
    QSqlDatabase db()
    {
        if (m_connection.isEmpty()) {
            m_connection = m_name + QStringLiteral("_conn");
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_connection);
            db.setHostName(testServer().socketDir());
            db.setPort(testServer().port());
            db.setDatabaseName(m_name);
            db.setUserName(PrivateServer::superuser());
            // A failed open only records a failure here. The closed connection is still returned,
            // so later queries on it fail too.
            EXPECT_TRUE(db.open()) << db.lastError().text().toStdString();
        }
        return QSqlDatabase::database(m_connection, false);
    }

private:
    // The counter is atomic, so tests that run on several threads still get distinct numbers.
    static inline std::atomic<int> s_counter{0};
    QString m_name;
    QString m_connection;
};

} // namespace

// A fresh install followed by the demo, with the station passed to psql as the variable estacao.
// The expected station is the upper-case form of the value passed in.
TEST(InstallTest, LoadsIntoAnEmptyDatabaseWithTheWorkstationAsScaleStation)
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
    // The demo has eleven slaughter lots, and the test below expects ten of them to be dated
    // today.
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
    // The demo's explicit keys must be followed by setting each sequence past them. Later tests
    // count 21 weighing rows after the demo, so the first free key of sq_carcaca_pesagem is 22.
    EXPECT_EQ(scalar(db, QStringLiteral("select nextval('novra_pec.sq_lote_abate_arquivo')")).toInt(), 2);
    EXPECT_EQ(scalar(db, QStringLiteral("select nextval('novra_pec.sq_carcaca_pesagem_importacao')")).toInt(),
              4);
}

TEST(InstallTest, DemoWithoutWorkstationRegistersLocalhost)
{
    EmptyDatabase target;
    ASSERT_NO_THROW(target.load(QStringLiteral("install.sql")));
    // Without the estacao variable, demo.sql registers LOCALHOST as the scale station.
    ASSERT_NO_THROW(target.load(QStringLiteral("demo.sql")));
    EXPECT_EQ(
        scalar(target.db(), QStringLiteral("select estacao from novra_pcp.parametro_balanca")).toString(),
        QStringLiteral("LOCALHOST"));
}

TEST(InstallTest, SecondLoadIntoTheSameDatabaseFailsAndChangesNothing)
{
    EmptyDatabase target;
    ASSERT_NO_THROW(target.load(QStringLiteral("install.sql")));
    ASSERT_NO_THROW(target.load(QStringLiteral("demo.sql")));

    // Each file must refuse a second run with its own message.
    const std::string install = target.failedLoad(QStringLiteral("install.sql"));
    EXPECT_NE(install.find("already holds the schema novra"), std::string::npos) << install;
    const std::string demo = target.failedLoad(QStringLiteral("demo.sql"));
    EXPECT_NE(demo.find("demonstration data is already loaded"), std::string::npos) << demo;

    QSqlDatabase db = target.db();
    // The counts match a single load: two companies and one dual row. This shows the refused
    // second runs inserted nothing.
    EXPECT_EQ(scalar(db, QStringLiteral("select count(*) from novra_fis.empresa")).toInt(), 2);
    EXPECT_EQ(scalar(db, QStringLiteral("select count(*) from public.dual")).toInt(), 1);
}

// The scale-link columns are dropped from a demo database, and the result after the upgrade is
// compared with a fresh install. The comparison uses a single sorted string of column types and
// constraint definitions.
TEST(InstallTest, ScaleLinkUpgradeKeepsTheStationsAndMatchesANewInstall)
{
    // The columns and checks of the scale link, as the catalogue describes them.
    const QString descricao = QStringLiteral(
        "select string_agg(x, ' | ' order by x) from ("
        " select column_name || ' ' || data_type || coalesce('(' || character_maximum_length || ')', '')"
        "        || coalesce('(' || numeric_precision || ',' || numeric_scale || ')', '') || ' ' || "
        "is_nullable as x"
        "   from information_schema.columns"
        "  where table_schema = 'novra_pcp' and table_name = 'parametro_balanca'"
        " union all"
        " select conname || ' ' || pg_get_constraintdef(oid) from pg_constraint"
        "  where conrelid = 'novra_pcp.parametro_balanca'::regclass) t");
    EmptyDatabase nova;
    ASSERT_NO_THROW(nova.load(QStringLiteral("install.sql")));
    // A fresh install's description is the expected result. The contains check makes sure the
    // query really sees the link column, so an empty description cannot trivially match.
    const QString esperado = scalar(nova.db(), descricao).toString();
    ASSERT_TRUE(esperado.contains(QStringLiteral("balanca_ligacao character varying(200)")));

    // An older database: the table without the link; two stations in it.
    EmptyDatabase antiga;
    ASSERT_NO_THROW(antiga.load(QStringLiteral("install.sql")));
    ASSERT_NO_THROW(antiga.load(QStringLiteral("demo.sql"), {QStringLiteral("estacao=pc-balanca-01")}));
    QSqlDatabase db = antiga.db();
    // All eleven scale-link columns are dropped in one statement, which turns the table back into
    // its shape before the link.
    exec(db, QStringLiteral(
                 "alter table novra_pcp.parametro_balanca drop column balanca_ligacao,"
                 " drop column balanca_baud, drop column balanca_bits_dados, drop column balanca_paridade,"
                 " drop column balanca_bits_parada, drop column balanca_formato, drop column balanca_padrao,"
                 " drop column balanca_unidade, drop column balanca_capacidade,"
                 " drop column balanca_peso_minimo, drop column balanca_leituras_estaveis"));
    // The demo with a station leaves two rows in this table.
    ASSERT_EQ(scalar(db, QStringLiteral("select count(*) from novra_pcp.parametro_balanca")).toInt(), 2);

    // Twice: the second run finds everything there and changes nothing.
    ASSERT_NO_THROW(antiga.load(QStringLiteral("upgrade_balanca.sql")));
    // The second run must succeed on a table that already has every column and check.
    ASSERT_NO_THROW(antiga.load(QStringLiteral("upgrade_balanca.sql")));
    // The same db connection is read after psql's separate session has committed, so it sees the
    // upgraded catalogue.
    EXPECT_EQ(scalar(db, descricao).toString(), esperado);
    // Both existing stations survive, and their new link column stays null.
    EXPECT_EQ(scalar(db, QStringLiteral("select count(*) from novra_pcp.parametro_balanca"
                                        " where balanca_ligacao is null and descricao is not null"))
                  .toInt(),
              2);

    // The checks hold on the upgraded table.
    struct Recusado {
        const char *colunas;
        QVariantList valores;
    };
    // Each update has no WHERE clause, so it touches both rows, and every one must be refused by a
    // check. For example, a capacity of 10 with a minimum weight of 20 puts the minimum above the
    // capacity.
    const Recusado recusados[] = {
        {"balanca_formato = ?", {QStringLiteral("XYZ")}},
        {"balanca_formato = ?", {QStringLiteral("REGEX")}}, // without its pattern
        {"balanca_paridade = ?", {QStringLiteral("X")}},
        {"balanca_bits_parada = ?", {3}},
        {"balanca_capacidade = ?, balanca_peso_minimo = ?", {10, 20}},
        {"balanca_leituras_estaveis = ?", {0}},
    };
    for (const Recusado &r : recusados) {
        QSqlQuery q(db);
        // The column list is spliced into the statement text, and the values are bound in order
        // through the question marks.
        ASSERT_TRUE(q.prepare(
            QStringLiteral("update novra_pcp.parametro_balanca set %1").arg(QLatin1String(r.colunas))));
        for (const QVariant &v : r.valores)
            q.addBindValue(v);
        EXPECT_FALSE(q.exec()) << r.colunas;
    }
}

// The weighing-record objects are removed from a demo database, the upgrade is run, and the result
// is compared with a fresh install. The description covers columns with their defaults,
// constraints, user triggers, table grants, and routines with their security-definer flag and
// settings.
TEST(InstallTest, WeighingRecordUpgradeMatchesANewInstallAndKeepsTheRows)
{
    // The record's tables, the weighing rows' columns, the triggers and the privileges, as the
    // catalogue describes them.
    const QString descricao = QStringLiteral(
        "select string_agg(x, E'\\n' order by x) from ("
        " select table_name || '.' || column_name || ' ' || data_type || ' ' || is_nullable || ' ' ||"
        "        coalesce(column_default, '') as x"
        "   from information_schema.columns"
        "  where table_schema = 'novra_pec' and table_name in ('carcaca_pesagem', 'captura_peso',"
        "        'captura_peso_cadeia')"
        " union all select conname || ' ' || pg_get_constraintdef(oid) from pg_constraint"
        "  where conrelid in ('novra_pec.captura_peso'::regclass, 'novra_pec.captura_peso_cadeia'::regclass,"
        "                     'novra_pec.carcaca_pesagem'::regclass)"
        " union all select tgname || ' ' || pg_get_triggerdef(oid) from pg_trigger"
        "  where tgrelid = 'novra_pec.carcaca_pesagem'::regclass and not tgisinternal"
        " union all select table_name || ' ' || grantee || ' ' || privilege_type"
        "   from information_schema.role_table_grants"
        "  where table_schema = 'novra_pec' and table_name like 'captura_peso%'"
        " union all select p.proname || ' ' || p.prosecdef || ' ' || coalesce(array_to_string(p.proconfig, "
        "','), '')"
        "   from pg_proc p where p.proname like '%captura_peso%' or p.proname = "
        "'carcaca_pesagem_origem_peso') t");
    EmptyDatabase nova;
    ASSERT_NO_THROW(nova.load(QStringLiteral("install.sql")));
    // The contains check makes sure the description lists the registration routine as security
    // definer with a fixed search_path.
    const QString esperado = scalar(nova.db(), descricao).toString();
    ASSERT_TRUE(
        esperado.contains(QStringLiteral("pkg_captura_peso_registra true search_path=pg_catalog, pg_temp")))
        << esperado.toStdString();

    // A database installed before the record, with its rows.
    EmptyDatabase antiga;
    ASSERT_NO_THROW(antiga.load(QStringLiteral("install.sql")));
    ASSERT_NO_THROW(antiga.load(QStringLiteral("demo.sql")));
    QSqlDatabase db = antiga.db();
    // Objects are dropped in dependency order: the triggers before their function, and the
    // function that takes a captura_peso row before that table. The four weighing-row columns go
    // last.
    for (const char *sql :
         {"drop trigger tg_carcaca_pesagem_origem_peso_insert on novra_pec.carcaca_pesagem",
          "drop trigger tg_carcaca_pesagem_origem_peso_update on novra_pec.carcaca_pesagem",
          "drop function novra_pec.carcaca_pesagem_origem_peso()",
          "drop function novra_pec.pkg_captura_peso_registra(numeric, numeric, varchar, numeric, varchar, "
          "numeric, "
          "numeric, numeric, numeric, bytea, varchar, varchar, numeric, numeric)",
          "drop function novra_pec.captura_peso_conteudo(novra_pec.captura_peso)",
          "drop table novra_pec.captura_peso, novra_pec.captura_peso_cadeia",
          "drop sequence novra_pec.sq_captura_peso",
          "alter table novra_pec.carcaca_pesagem drop column origem_peso1, drop column origem_peso2, "
          "drop column registro_peso1, drop column registro_peso2"})
        exec(db, QString::fromLatin1(sql));

    // Twice: the second run finds everything there and changes nothing.
    ASSERT_NO_THROW(antiga.load(QStringLiteral("upgrade_registro_peso.sql")));
    // The second run must find everything in place and still succeed.
    ASSERT_NO_THROW(antiga.load(QStringLiteral("upgrade_registro_peso.sql")));
    EXPECT_EQ(scalar(db, descricao).toString(), esperado);
    // All 21 demo weighing rows are kept, and their new origin columns are null.
    EXPECT_EQ(
        scalar(db, QStringLiteral("select count(*) from novra_pec.carcaca_pesagem where origem_peso1 is null "
                                  "and origem_peso2 is null"))
            .toInt(),
        21)
        << "the rows stay, their origin unknown";
    // And the record works on it.
    exec(db, QStringLiteral("begin"));
    // The registration and the weight update run in one transaction on the same connection. After
    // the commit, row 3's origem_peso1 must read 'C', the value passed as the registration's third
    // argument.
    exec(db, QStringLiteral(
                 "select novra_pec.pkg_captura_peso_registra(3, 1, 'C', 120.5, 'kg', 1, null, 0, null, "
                 "'\\x41', 'X', 'tcp:x:1', 1, null)"));
    exec(db,
         QStringLiteral("update novra_pec.carcaca_pesagem set peso1 = 120.5 where id_carcaca_pesagem = 3"));
    exec(db, QStringLiteral("commit"));
    EXPECT_EQ(scalar(db, QStringLiteral("select origem_peso1 from novra_pec.carcaca_pesagem where "
                                        "id_carcaca_pesagem = 3"))
                  .toString(),
              QStringLiteral("C"));
}

// The description joins every index definition in the novra schemas with every table storage
// option. An index with a different name or definition, or a changed fillfactor, therefore changes
// the string.
TEST(InstallTest, IndexUpgradeGivesAnInstalledDatabaseTheIndexesOfANewOne)
{
    // Every index of the enterprise schemas, as the catalogue defines it, and the storage
    // settings of their tables.
    const QString indices = QStringLiteral(
        "select concat_ws(E'\\n', "
        " (select string_agg(schemaname || '.' || indexname || ': ' || indexdef, E'\\n'"
        "                    order by schemaname, indexname)"
        "    from pg_indexes where schemaname like 'novra%'),"
        " (select string_agg(c.oid::regclass || ': ' || array_to_string(c.reloptions, ','), E'\\n'"
        "                    order by c.oid::regclass::text)"
        "    from pg_class c join pg_namespace n on n.oid = c.relnamespace"
        "   where n.nspname like 'novra%' and c.reloptions is not null))");
    EmptyDatabase nova;
    ASSERT_NO_THROW(nova.load(QStringLiteral("install.sql")));
    // The two contains checks make sure the expected string includes the indexes and storage
    // settings that the older database lacks.
    const QString esperado = scalar(nova.db(), indices).toString();
    ASSERT_TRUE(esperado.contains(QStringLiteral("ix_carcaca_pesagem_endereco_b_a")));
    ASSERT_TRUE(esperado.contains(QStringLiteral("novra_pec.carcaca_pesagem: fillfactor=90")));

    // A database installed before them, with its data; one of the builds was interrupted and
    // left its index invalid behind.
    EmptyDatabase antiga;
    ASSERT_NO_THROW(antiga.load(QStringLiteral("install.sql")));
    ASSERT_NO_THROW(antiga.load(QStringLiteral("demo.sql")));
    QSqlDatabase db = antiga.db();
    // Seven indexes are dropped to match a database installed before them.
    for (const char *indice :
         {"novra_pec.ix_acerto_lote_lote", "novra_pec.ix_preco_lote_abate_lote",
          "novra_pec.ix_carcaca_pesagem_endereco_b_a", "novra_pec.ix_carcaca_pesagem_estocada",
          "novra_pec.ix_carcaca_pesagem_estocada_b", "novra_pec.ix_historico_abertura_camara_camara",
          "novra_mat.ix_historico_bloqueio_endereco_endereco"})
        exec(db, QStringLiteral("drop index %1").arg(QLatin1String(indice)));
    // The two tables lose their fillfactor setting, so the upgrade must set it again.
    exec(db, QStringLiteral("alter table novra_pec.carcaca_pesagem reset (fillfactor)"));
    exec(db, QStringLiteral("alter table novra_pec.registro_abate reset (fillfactor)"));
    // An index under a different name is added on the same column; the comparison only matches if
    // the upgrade leaves no such extra index.
    exec(db, QStringLiteral("create index ix_carcaca_pesagem_endereco_b"
                            " on novra_pec.carcaca_pesagem (id_endereco_almoxarifado_b)"));
    // Setting indisvalid directly in the catalogue needs the superuser connection. It mimics an
    // index whose concurrent build was interrupted, which the upgrade must replace.
    exec(db, QStringLiteral("create index ix_acerto_lote_lote on novra_pec.acerto_lote (id_lote_abate)"));
    exec(db, QStringLiteral("update pg_index set indisvalid = false"
                            " where indexrelid = 'novra_pec.ix_acerto_lote_lote'::regclass"));
    // The check that the description now differs makes sure the upgrade really has something to
    // do.
    ASSERT_NE(scalar(db, indices).toString(), esperado);

    // Twice: the second run finds everything there and changes nothing.
    ASSERT_NO_THROW(antiga.load(QStringLiteral("upgrade_indices.sql")));
    EXPECT_EQ(scalar(db, indices).toString(), esperado);
    // No invalid index may be left anywhere in the database after the upgrade.
    EXPECT_EQ(scalar(db, QStringLiteral("select count(*) from pg_index where not indisvalid")).toInt(), 0);
    ASSERT_NO_THROW(antiga.load(QStringLiteral("upgrade_indices.sql")));
    EXPECT_EQ(scalar(db, indices).toString(), esperado);
    EXPECT_EQ(scalar(db, QStringLiteral("select count(*) from novra_pec.carcaca_pesagem")).toInt(), 21)
        << "the rows stay";
}

// novra.schema_version records which upgrades a database has had. This test checks that an upgrade
// refuses to run before the ones it depends on.
TEST(InstallTest, AnInstalledDatabaseSaysWhichUpgradesItHasAndEachUpgradeNeedsTheOnesBeforeIt)
{
    EmptyDatabase target;
    ASSERT_NO_THROW(target.load(QStringLiteral("install.sql")));
    QSqlDatabase db = target.db();
    const QString versoes =
        QStringLiteral("select string_agg(versao, ',' order by versao) from novra.schema_version");
    // Rows are sorted by name, so the five upgrades appear in alphabetical order.
    EXPECT_EQ(scalar(db, versoes).toString(),
              QStringLiteral(
                  "upgrade_balanca,upgrade_guardas,upgrade_indices,upgrade_ocupacao,upgrade_registro_peso"))
        << "a new install has every upgrade";

    // Without the occupancy's row, the record's upgrade stops before it changes anything.
    exec(db, QStringLiteral("delete from novra.schema_version where versao = 'upgrade_ocupacao'"));
    // Once the occupancy row is removed, the record's upgrade must refuse and name the file it
    // needs.
    const std::string recusa = target.failedLoad(QStringLiteral("upgrade_registro_peso.sql"));
    EXPECT_NE(recusa.find("upgrade_registro_peso.sql: the database has not had upgrade_ocupacao.sql yet"),
              std::string::npos)
        << recusa;
    ASSERT_NO_THROW(target.load(QStringLiteral("upgrade_ocupacao.sql")));
    ASSERT_NO_THROW(target.load(QStringLiteral("upgrade_registro_peso.sql")));
    // After both loads the count is back to five, so the record's upgrade did not insert a second
    // row.
    EXPECT_EQ(scalar(db, QStringLiteral("select count(*) from novra.schema_version")).toInt(), 5);

    // A database installed before the table gets it from its first upgrade, with the upgrades
    // whose work it finds.
    exec(db, QStringLiteral("drop table novra.schema_version"));
    // After the table is dropped, the first upgrade that runs creates it again. It records itself
    // with a null note, shown as '-', and adds the upgrades whose objects it finds with the note
    // "found in the catalogue". upgrade_guardas is not found this way and stays out of the list.
    ASSERT_NO_THROW(target.load(QStringLiteral("upgrade_balanca.sql")));
    EXPECT_EQ(
        scalar(db, QStringLiteral("select string_agg(versao || ' ' || coalesce(observacao, '-'), ',' order "
                                  "by versao) from novra.schema_version"))
            .toString(),
        QStringLiteral(
            "upgrade_balanca -,upgrade_indices found in the catalogue,upgrade_ocupacao found in the "
            "catalogue,upgrade_registro_peso found in the catalogue"));
}

// The description covers triggers, policies, row-level-security flags, table and column grants,
// and constraints. Routines are included by signature, security, settings, return type, the md5 of
// their source and their ACL, so a changed routine body is detected too.
TEST(InstallTest, GuardsUpgradeReportsRepeatedNumbersAndGivesAnInstalledDatabaseTheGuardsOfANewOne)
{
    // The triggers, policies, privileges, routines and constraints of the schema, as the
    // catalogue describes them.
    const QString descricao = QStringLiteral(
        "select string_agg(x, E'\\n' order by x) from ("
        " select 'trigger ' || tgrelid::regclass || ' ' || pg_get_triggerdef(oid) x from pg_trigger"
        "  where not tgisinternal"
        " union all select 'policy ' || schemaname || '.' || tablename || ' ' || policyname || ' ' || cmd || "
        "' '"
        "        || coalesce(qual, '') || ' ' || coalesce(with_check, '') from pg_policies"
        " union all select 'rls ' || oid::regclass || ' ' || relrowsecurity from pg_class"
        "  where relnamespace::regnamespace::text like 'novra%' and relkind = 'r'"
        " union all select 'grant ' || table_schema || '.' || table_name || ' ' || grantee || ' ' || "
        "privilege_type"
        "   from information_schema.role_table_grants where table_schema like 'novra%'"
        " union all select 'column ' || table_schema || '.' || table_name || '.' || column_name || ' ' || "
        "grantee"
        "        || ' ' || privilege_type from information_schema.column_privileges"
        "  where table_schema like 'novra%' and grantee = 'novra_user'"
        " union all select 'routine ' || p.oid::regprocedure || ' ' || p.prosecdef || ' '"
        "        || coalesce(array_to_string(p.proconfig, ','), '') || ' ' || p.prorettype::regtype || ' '"
        "        || md5(p.prosrc) || ' ' || coalesce(array_to_string(p.proacl, ','), '')"
        "   from pg_proc p where p.pronamespace::regnamespace::text like 'novra%'"
        " union all select 'constraint ' || conrelid::regclass || ' ' || conname || ' ' || "
        "pg_get_constraintdef(oid)"
        "   from pg_constraint where connamespace::regnamespace::text like 'novra%') t");
    EmptyDatabase nova;
    ASSERT_NO_THROW(nova.load(QStringLiteral("install.sql")));
    const QString esperado = scalar(nova.db(), descricao).toString();
    ASSERT_TRUE(
        esperado.contains(QStringLiteral("uk_carcaca_pesagem_carcaca2 UNIQUE (id_lote_abate, carcaca2)")));

    // A database installed before the guards, with its data: no row-level security, no guard of a
    // lot's state or dependants, the audit log's keys open to the inserter, and carcass numbers
    // that repeat in lot 9 (side A 1 twice, side B 2 three times); an audit row ahead of its
    // sequence.
    EmptyDatabase antiga;
    ASSERT_NO_THROW(antiga.load(QStringLiteral("install.sql")));
    ASSERT_NO_THROW(antiga.load(QStringLiteral("demo.sql")));
    QSqlDatabase db = antiga.db();
    // The loop drops every policy in the novra schemas and turns row-level security off on each of
    // their tables. A table with several policies simply has it switched off more than once.
    exec(db,
         QStringLiteral(
             "do $$ declare p record; begin"
             " for p in select * from pg_policies where schemaname like 'novra%' loop"
             "  execute format('drop policy %I on %I.%I', p.policyname, p.schemaname, p.tablename);"
             "  execute format('alter table %I.%I disable row level security', p.schemaname, p.tablename);"
             " end loop;"
             " end $$"));
    // These statements take away the guards: the triggers on lot state and company, the definer
    // rights of the closing procedure, the two carcass-number unique constraints, and the grant
    // limits on the audit log. They also drop the version table. Rows 30 and 31 repeat numbers
    // that row 20 already uses in lot 9, and audit row 5000 is inserted ahead of its sequence.
    for (const char *sql :
         {"drop trigger tg_lote_abate_estado_pelas_rotinas on novra_pec.lote_abate",
          "drop trigger tg_lote_abate_mesma_empresa on novra_pec.lote_abate",
          "drop trigger tg_registro_abate_em_lote_aberto on novra_pec.registro_abate",
          "drop trigger tg_estoque_quarteio_em_lote_aberto on novra_pcp.estoque_quarteio",
          "drop trigger tg_lote_abate_arquivo_em_lote_aberto on novra_pec.lote_abate_arquivo",
          "drop trigger tg_lote_abate_arquivo_empresa on novra_pec.lote_abate_arquivo",
          "drop trigger tg_lote_abate_curral_em_lote_aberto on novra_pec.lote_abate_curral",
          "drop trigger tg_carcaca_pesagem_importacao_insere_em_lote_aberto on "
          "novra_pec.carcaca_pesagem_importacao",
          "drop trigger tg_carcaca_pesagem_importacao_em_lote_aberto on novra_pec.carcaca_pesagem_importacao",
          "alter procedure novra_pec.pkg_lote_abate_encerrar_pesagem(numeric, numeric) security invoker",
          "alter table novra_pec.carcaca_pesagem drop constraint uk_carcaca_pesagem_carcaca1,"
          " drop constraint uk_carcaca_pesagem_carcaca2",
          "grant insert, select on novra.log_novra, novra_pec.lote_abate_arquivo to novra_user",
          "drop table novra.schema_version",
          "insert into novra_pec.carcaca_pesagem (id_carcaca_pesagem, id_lote_abate, carcaca1, carcaca2, "
          "origem)"
          " values (30, 9, 1, 2, 'M'), (31, 9, 5, 2, 'M')",
          "insert into novra.log_novra (id_log_novra, usuario) values (5000, 'ADIANTE')"})
        exec(db, QString::fromLatin1(sql));
    // The check that the description now differs makes sure the upgrade has something to restore.
    ASSERT_NE(scalar(db, descricao).toString(), esperado);

    // The repeated numbers are reported and their constraints left out; everything else is done.
    const auto [codigo, saida] = antiga.loadWithOutput(QStringLiteral("upgrade_guardas.sql"));
    ASSERT_EQ(codigo, 0) << saida.toStdString();
    for (const char *aviso : {"lot 9 has side A carcass number 1 on rows 20, 30",
                              "lot 9 has side B carcass number 2 on rows 20, 30, 31",
                              "uk_carcaca_pesagem_carcaca1 left out", "uk_carcaca_pesagem_carcaca2 left out"})
        EXPECT_TRUE(saida.contains(QString::fromLatin1(aviso))) << aviso << "\n" << saida.toStdString();
    // Each constraint that was left out is named in the upgrade's note, together with how many
    // repeated numbers blocked it.
    EXPECT_EQ(scalar(db, QStringLiteral(
                             "select observacao from novra.schema_version where versao = 'upgrade_guardas'"))
                  .toString(),
              QStringLiteral(
                  "left out: uk_carcaca_pesagem_carcaca1 (1 repeated numbers), uk_carcaca_pesagem_carcaca2 "
                  "(1 repeated numbers)"));
    // The number of policies must equal that of a fresh install, which is read live from the other
    // database.
    EXPECT_EQ(
        scalar(db, QStringLiteral("select count(*) from pg_policies where schemaname like 'novra%'")).toInt(),
        scalar(nova.db(), QStringLiteral("select count(*) from pg_policies where schemaname like 'novra%'"))
            .toInt());
    // After the upgrade the audit sequence must continue past the highest key already used, here
    // 5000, so the next key is 5001.
    EXPECT_EQ(scalar(db, QStringLiteral("select nextval('novra.sq_log_novra')")).toInt(), 5001)
        << "the audit log's sequence past its highest key";

    // Renumbered, the file adds the constraints on its second run and the database is as new.
    exec(db, QStringLiteral("update novra_pec.carcaca_pesagem set carcaca1 = 2 * id_carcaca_pesagem - 49,"
                            " carcaca2 = 2 * id_carcaca_pesagem - 48 where id_carcaca_pesagem in (30, 31)"));
    ASSERT_NO_THROW(antiga.load(QStringLiteral("upgrade_guardas.sql")));
    EXPECT_EQ(scalar(db, descricao).toString(), esperado);
    // Once both constraints are added, the note is cleared to null.
    EXPECT_TRUE(scalar(db, QStringLiteral("select observacao from novra.schema_version where versao = "
                                          "'upgrade_guardas'"))
                    .isNull());
    ASSERT_NO_THROW(antiga.load(QStringLiteral("upgrade_guardas.sql")));
    EXPECT_EQ(scalar(db, descricao).toString(), esperado) << "a third run changes nothing";
}

TEST(InstallTest, FailedInstallLeavesTheDatabaseEmpty)
{
    EmptyDatabase target;
    // A schema with one of install.sql's names is created beforehand, so the install fails partway
    // through.
    testServer().runSql(target.name(), QStringLiteral("create schema novra_pcp"));

    const std::string message = target.failedLoad(QStringLiteral("install.sql"));
    EXPECT_NE(message.find("novra_pcp"), std::string::npos) << message;
    // Only the schema created beforehand remains, so the failed install left none of its own
    // schemas behind.
    EXPECT_EQ(
        scalar(target.db(), QStringLiteral("select count(*) from pg_namespace where nspname like 'novra%'"))
            .toInt(),
        1);
}

TEST(InstallTest, OperatorLoginHasTheModulesPrivilegesOnly)
{
    // This test uses a scratch database instead of an empty one and connects to it as the operator
    // login.
    pesagem::test::ScratchDatabase scratch(QStringLiteral("install_super"));
    QSqlDatabase db = scratch.openConnection(QStringLiteral("install_operador"), QStringLiteral("operador"));
    EXPECT_EQ(scalar(db, QStringLiteral("select dummy from dual")).toString(), QStringLiteral("X"));
    EXPECT_EQ(
        scalar(db, QStringLiteral("select count(*) from novra_pec.carcaca_pesagem where id_lote_abate = 1"))
            .toInt(),
        6);

    // Each statement is paired with whether the operator may run it. The audit log accepts inserts
    // only without an explicit key. lote_abate_arquivo may be counted but its arquivo column may
    // not be read. Three novra tables are refused outright.
    const struct {
        const char *statement;
        bool allowed;
    } cases[] = {
        {"update novra_pec.lote_abate set qtde_mortos_sequestro = 0 where id_lote_abate = 1", true},
        {"insert into novra.log_novra (usuario, data, form, action, observacao) "
         "values (user, localtimestamp, 'F_CarcacaPesagem', 'update', 'x')",
         true},
        {"insert into novra.log_novra (id_log_novra, usuario) values (100, 'x')", false},
        {"select arquivo from novra_pec.lote_abate_arquivo", false},
        {"select count(*) from novra_pec.lote_abate_arquivo where id_lote_abate = 4", true},
        {"select count(*) from novra.usuario_empresa", true},
        {"delete from novra.usuario_empresa", false},
        {"select * from novra.senha_papel", false},
        {"select * from novra.novra_session_dados", false},
    };
    for (const auto &c : cases) {
        QSqlQuery q(db);
        // The error text is printed next to each statement, so an unexpected refusal shows its
        // reason.
        EXPECT_EQ(q.exec(QString::fromUtf8(c.statement)), c.allowed) << c.statement << "\n"
                                                                     << q.lastError().text().toStdString();
    }
}
