// The occupancy of the storage addresses that the database keeps beside the weighing rows, and
// that the generation's address rules read instead of counting the rows.
#include "tests/support/TestDatabase.h"

#include "platform/pgserver/PrivateServer.h"

#include <QSqlError>
#include <QSqlQuery>

#include <utility>
#include <vector>

using pesagem::test::exec;
using pesagem::test::scalar;
using pesagem::test::ScratchDatabase;
using pesagem::test::testServer;

namespace {

/// Addresses whose kept count differs from a count of the rows, as "address: kept/counted".
const QString kDivergencias = QStringLiteral(R"(
select coalesce(string_agg(coalesce(o.id, v.id) || ': ' || coalesce(o.quantidade, 0) || '/' ||
                           coalesce(v.quantidade, 0), ', '), '')
  from (select e.id, count(*) quantidade
          from novra_pec.carcaca_pesagem c
         cross join lateral (select distinct x
                               from unnest(array[c.id_endereco_almoxarifado, c.id_endereco_almoxarifado_b]) x
                              where x is not null) e (id)
         group by e.id) v
  full join (select id_endereco_almoxarifado id, quantidade
               from novra_pec.ocupacao_endereco_carcaca where quantidade <> 0) o on o.id = v.id
 where o.quantidade is distinct from v.quantidade)");

// Reads the kept counts through an operador connection; statements that operador may not run go
// through the scratch database's own connection, scratch.db().
class AddressOccupancyTest : public ::testing::Test {
protected:
    ScratchDatabase scratch{QStringLiteral("ocupacao_super")};
    QSqlDatabase db = scratch.openConnection(QStringLiteral("ocupacao_operador"), QStringLiteral("operador"));

    // Reads the kept count of one address through a scalar subquery that coalesce turns into 0
    // when the address has no row, so an absent row and a zero count read the same.
    qlonglong ocupacao(int endereco) const
    {
        return scalar(db,
                      QStringLiteral(
                          "select coalesce((select quantidade from novra_pec.ocupacao_endereco_carcaca"
                          " where id_endereco_almoxarifado = ?), 0) from dual"),
                      {endereco})
            .toLongLong();
    }
};

/// A weighing row of the open lot 2 with side A and side B as given (null: none), numbered on
/// from the lot's highest carcass number.
QString insere(const QString &a, const QString &b)
{
    // a and b are spliced into the statement as text, so "null" leaves that side without an
    // address; numbering continues from the lot's highest carcaca2, so if lot 2 holds no row the
    // first call writes carcasses 1 and 2 and the next writes 3 and 4.
    return QStringLiteral(
               "insert into novra_pec.carcaca_pesagem (id_lote_abate, carcaca1, carcaca2, peso1, peso2,"
               " id_especie_gado, id_classificacao_pesagem, id_endereco_almoxarifado,"
               " id_endereco_almoxarifado_b, origem)"
               " select 2, m + 1, m + 2, 0, 0, 1, 11, %1, %2, 'M'"
               "   from (select coalesce(max(carcaca2), 0) m from novra_pec.carcaca_pesagem"
               "          where id_lote_abate = 2) x")
        .arg(a, b);
}

// The steps build on each other: the ten imported rows all put side A in 9003 and the five even
// ones put side B in 9001, so {2, 2, 1} becomes {7, 2, 11}; later, setting side B to 9003 where
// side A is already 9003 leaves 11, because a row counts once per address.
TEST_F(AddressOccupancyTest, TheCountsFollowEveryRowThatComesChangesAddressOrGoes)
{
    // kDivergencias counts each row once per distinct address on its two sides, ignores kept
    // counts of zero, and returns an empty string only when every address agrees.
    EXPECT_EQ(scalar(db, kDivergencias).toString(), QString()) << "the demonstration data's counts";

    // Each step, then the count of addresses 9001..9003 after it.
    const std::vector<std::pair<QString, std::vector<qlonglong>>> passos = {
        {insere(QStringLiteral("9001"), QStringLiteral("null")), {1, 0, 0}},
        {insere(QStringLiteral("9001"), QStringLiteral("9002")), {2, 1, 0}},
        {insere(QStringLiteral("9002"), QStringLiteral("9002")), {2, 2, 0}}, // both sides: once
        {insere(QStringLiteral("null"), QStringLiteral("9003")), {2, 2, 1}},
        {insere(QStringLiteral("null"), QStringLiteral("null")), {2, 2, 1}},
        // Several rows in one statement, as the import writes them.
        {QStringLiteral(
             "insert into novra_pec.carcaca_pesagem (id_lote_abate, carcaca1, carcaca2, id_especie_gado,"
             " id_endereco_almoxarifado, id_endereco_almoxarifado_b, origem)"
             " select 2, 1000 + 2 * n, 1001 + 2 * n, 1, 9003, case when n % 2 = 0 then 9001 end, 'I'"
             "   from generate_series(1, 10) n"),
         {7, 2, 11}},
        // A weight saved changes no address.
        {QStringLiteral(
             "update novra_pec.carcaca_pesagem set peso1 = 120.5 where id_endereco_almoxarifado = 9003"),
         {7, 2, 11}},
        // A side moved to another address, a side taken away, a side made the same as the other.
        {QStringLiteral("update novra_pec.carcaca_pesagem set id_endereco_almoxarifado = 9002"
                        " where origem = 'M' and id_endereco_almoxarifado = 9001 and "
                        "id_endereco_almoxarifado_b is null"),
         {6, 3, 11}},
        {QStringLiteral("update novra_pec.carcaca_pesagem set id_endereco_almoxarifado_b = null"
                        " where id_endereco_almoxarifado = 9003 and id_endereco_almoxarifado_b = 9001"),
         {1, 3, 11}},
        {QStringLiteral("update novra_pec.carcaca_pesagem set id_endereco_almoxarifado_b = 9003"
                        " where id_endereco_almoxarifado = 9003"),
         {1, 3, 11}},
        {QStringLiteral("update novra_pec.carcaca_pesagem set id_endereco_almoxarifado = 9003"
                        " where id_endereco_almoxarifado_b = 9002 and id_endereco_almoxarifado = 9001"),
         {0, 3, 12}},
        // Rows deleted, one and several.
        {QStringLiteral("delete from novra_pec.carcaca_pesagem where id_endereco_almoxarifado is null"
                        " and id_endereco_almoxarifado_b = 9003"),
         {0, 3, 11}},
        {QStringLiteral("delete from novra_pec.carcaca_pesagem where carcaca1 > 1000"), {0, 3, 1}},
    };
    for (const auto &[sql, esperado] : passos) {
        exec(db, sql);
        EXPECT_EQ((std::vector<qlonglong>{ocupacao(9001), ocupacao(9002), ocupacao(9003)}), esperado)
            << qPrintable(sql);
        // After every step, the whole table must also agree with the rows, for every address
        // including those of the demonstration data.
        EXPECT_EQ(scalar(db, kDivergencias).toString(), QString()) << qPrintable(sql);
    }

    // A statement rolled back leaves the counts as they were.
    exec(db, QStringLiteral("begin"));
    exec(db, insere(QStringLiteral("9001"), QStringLiteral("9002")));
    // Inside the open transaction the same session already reads 1, so the count is written with
    // the row; the rollback restores 0, the value the steps left for 9001.
    EXPECT_EQ(ocupacao(9001), 1);
    exec(db, QStringLiteral("rollback"));
    EXPECT_EQ(ocupacao(9001), 0);

    // Emptied by its owner, the table of rows leaves no count behind.
    exec(scratch.db(), QStringLiteral("truncate novra_pec.carcaca_pesagem cascade"));
    // Counts the rows of the occupancy table, not their quantities: kDivergencias ignores zero
    // counts, so only this check shows that the truncate leaves no rows behind rather than rows
    // set to zero.
    EXPECT_EQ(scalar(db, QStringLiteral("select count(*) from novra_pec.ocupacao_endereco_carcaca")).toInt(),
              0);
}

// Each of operador's attempts to change, add, delete or recount must fail with SQLSTATE 42501,
// insufficient privilege.
TEST_F(AddressOccupancyTest, TheWorkstationsReadTheCountsButNeitherWriteNorRecountThem)
{
    // A count above zero means the update to zero and the delete would have something to change if
    // they were allowed.
    EXPECT_GT(ocupacao(4), 0); // address 4 holds rows of the demonstration
    for (const char *sql : {"update novra_pec.ocupacao_endereco_carcaca set quantidade = 0",
                            "insert into novra_pec.ocupacao_endereco_carcaca values (9001, 5)",
                            "delete from novra_pec.ocupacao_endereco_carcaca",
                            "select novra_pec.recalcula_ocupacao_endereco()"}) {
        // A fresh query for each statement, so lastError belongs to the statement just run.
        QSqlQuery q(db);
        EXPECT_FALSE(q.exec(QString::fromLatin1(sql))) << sql;
        EXPECT_EQ(q.lastError().nativeErrorCode(), QStringLiteral("42501")) << sql;
    }
}

// The owner adds 7 to every kept count; the ASSERT confirms this shows up as a difference, so
// passing afterwards means the function rebuilt the counts from the rows.
TEST_F(AddressOccupancyTest, ACountRecomputedByItsOwnerIsTheRowsCount)
{
    exec(scratch.db(),
         QStringLiteral("update novra_pec.ocupacao_endereco_carcaca set quantidade = quantidade + 7"));
    ASSERT_NE(scalar(db, kDivergencias).toString(), QString());
    exec(scratch.db(), QStringLiteral("select novra_pec.recalcula_ocupacao_endereco()"));
    EXPECT_EQ(scalar(db, kDivergencias).toString(), QString());
}

TEST_F(AddressOccupancyTest, TheUpgradeCountsTheRowsOfAnInstalledDatabaseAndKeepsThemCounted)
{
    // A database installed before the counts, with rows written since.
    QSqlDatabase super = scratch.db();
    // Returns the counting triggers' names and novra_user's privileges on the occupancy table,
    // each list sorted and comma-joined, with a space between the two.
    auto catalogo = [&super] {
        return scalar(super, QStringLiteral("select string_agg(tgname, ',' order by tgname) from pg_trigger"
                                            " where tgname like 'tg_carcaca_pesagem_ocupacao%'"))
                   .toString() +
               u' ' +
               scalar(super,
                      QStringLiteral(
                          "select string_agg(privilege_type, ',' order by privilege_type)"
                          "  from information_schema.role_table_grants"
                          " where table_name = 'ocupacao_endereco_carcaca' and grantee = 'novra_user'"))
                   .toString();
    };
    const QString novo = catalogo();
    // A fresh install has four counting triggers and grants novra_user only SELECT on the counts.
    ASSERT_EQ(novo, QStringLiteral(
                        "tg_carcaca_pesagem_ocupacao_delete,tg_carcaca_pesagem_ocupacao_insert,"
                        "tg_carcaca_pesagem_ocupacao_truncate,tg_carcaca_pesagem_ocupacao_update SELECT"));
    // cascade also drops the triggers that call these functions, so the insert that follows is
    // counted by nothing.
    exec(super,
         QStringLiteral(
             "drop function novra_pec.carcaca_pesagem_ocupacao_endereco(),"
             " novra_pec.carcaca_pesagem_ocupacao_zera(), novra_pec.recalcula_ocupacao_endereco() cascade"));
    exec(super, QStringLiteral("drop table novra_pec.ocupacao_endereco_carcaca"));
    // Side B goes to address 4, which the demonstration rows already fill, so the upgrade must
    // count this row into both 9001 and 4.
    exec(db, insere(QStringLiteral("9001"), QStringLiteral("4")));

    // Twice: the second run counts again and changes nothing.
    for (int vez = 1; vez <= 2; ++vez) {
        ASSERT_NO_THROW(
            testServer().runSqlFile(scratch.name(), pesagem::pgserver::PrivateServer::sqlFolder() +
                                                        QStringLiteral("/upgrade_ocupacao.sql")));
        EXPECT_EQ(catalogo(), novo) << "run " << vez;
        EXPECT_EQ(scalar(db, kDivergencias).toString(), QString()) << "run " << vez;
        // 9001 stays at 1 on the second run, so the upgrade recounts from the rows rather than
        // adding to its first result.
        EXPECT_EQ(ocupacao(9001), 1);
    }
    exec(db, insere(QStringLiteral("9001"), QStringLiteral("null")));
    // With the triggers restored by the upgrade, a new row moves 9001 from 1 to 2 without any
    // recount.
    EXPECT_EQ(ocupacao(9001), 2);
    EXPECT_EQ(scalar(db, kDivergencias).toString(), QString());
}

} // namespace
