// Nothing an operator's login can do in psql that the window would refuse: each statement below
// runs as the login, in a session of its own, and is refused (its SQLSTATE and sentence) or finds
// nothing to reach, and nothing in the lots' tables or the audit log changes. The same table runs
// for operador with company 2 taken away, and for an operator's role of its own that may work for
// company 1 only. Then what the guards let through: the window's work through the routines, and
// a superuser's maintenance.
#include "tests/support/TestDatabase.h"

#include <QSqlError>
#include <QSqlQuery>

using pesagem::test::exec;
using pesagem::test::scalar;
using pesagem::test::ScratchDatabase;

namespace {

/// An operator's role of its own: a member of novra_user that may work for company 1 only.
const QString kOperadorMatriz = QStringLiteral("operador_matriz");

/// Every row the statements could reach, table by table as an MD5, read as the superuser.
const QString kRetrato = QStringLiteral(
    "select string_agg(t.nome || '=' || t.md5, ' ' order by t.nome) from ("
    " select 'ordem' nome, md5(string_agg(x::text, '|' order by x::text)) from novra_pec.ordem_compra_gado x"
    " union all select 'lote', md5(string_agg(x::text, '|' order by x::text)) from novra_pec.lote_abate x"
    " union all select 'carcaca', md5(string_agg(x::text, '|' order by x::text)) from "
    "novra_pec.carcaca_pesagem x"
    " union all select 'importacao', md5(string_agg(x::text, '|' order by x::text))"
    "             from novra_pec.carcaca_pesagem_importacao x"
    " union all select 'registro', md5(string_agg(x::text, '|' order by x::text)) from "
    "novra_pec.registro_abate x"
    " union all select 'quarteio', md5(string_agg(x::text, '|' order by x::text)) from "
    "novra_pcp.estoque_quarteio x"
    " union all select 'arquivo', md5(string_agg(x::text, '|' order by x::text)) from "
    "novra_pec.lote_abate_arquivo x"
    " union all select 'curral', md5(string_agg(x::text, '|' order by x::text)) from "
    "novra_pec.lote_abate_curral x"
    " union all select 'captura', md5(string_agg(x::text, '|' order by x::text)) from novra_pec.captura_peso "
    "x"
    " union all select 'auditoria', md5(string_agg(x::text, '|' order by x::text)) from novra.log_novra x"
    " union all select 'sq_log_novra', (select last_value::text from novra.sq_log_novra)) t");

/// One statement of the table: refused with `estado` and a sentence that holds `frase`
/// ({quando}: when lot 3 was closed; {usuario}: the login in upper case), or, with `estado`
/// empty, let through without reaching anything (no row changed, a count of 0). Several
/// statements in one transaction are a block.
struct Caso {
    // Label of the case; SCOPED_TRACE in confereTabela joins it to the login, so any failure names
    // the statement of the table that broke.
    const char *caso;
    // Sent to the server as it stands, in one exec, without preparing it; a do $$ … $$ block is a
    // single statement, so when a later step is refused the earlier steps in it are rolled back
    // with it.
    const char *sql;
    // SQLSTATE compared with nativeErrorCode(); an empty string picks the other branch, where the
    // statement must succeed but reach or read nothing of lot 9.
    const char *estado;
    // Substring looked for in databaseText() once {quando} and {usuario} are filled in; it is not
    // read when estado is empty.
    const char *frase;
};

// clang-format off
const Caso kCasos[] = {
    // A lot's state moves only through its routines.
    {"the closing date cleared",
     "update novra_pec.lote_abate set data_encerramento = null where id_lote_abate = 3",
     "42501", "O encerramento do Lote 3 só é alterado pelas rotinas de encerramento e liberação da pesagem."},
    {"a closed lot's weight changed while its closing date is away, then the date put back",
     "do $$ begin update novra_pec.lote_abate set data_encerramento = null where id_lote_abate = 3;"
     " update novra_pec.carcaca_pesagem set peso1 = 999.99 where id_carcaca_pesagem = 9;"
     " update novra_pec.lote_abate set data_encerramento = localtimestamp(0) where id_lote_abate = 3; end $$",
     "42501", "O encerramento do Lote 3 só é alterado pelas rotinas de encerramento e liberação da pesagem."},
    {"the closer forged",
     "update novra_pec.lote_abate set usuario_encerramento = 'CHEFE' where id_lote_abate = 3",
     "42501", "O encerramento do Lote 3 só é alterado pelas rotinas de encerramento e liberação da pesagem."},
    {"the release to invoicing cleared",
     "update novra_pec.lote_abate set data_liberacao_fat = null where id_lote_abate = 8",
     "42501", "A liberação para o Faturamento do Lote 8 não pode ser alterada diretamente."},
    {"an open lot closed by setting its date",
     "update novra_pec.lote_abate set data_encerramento = localtimestamp(0), usuario_encerramento = 'OPERADOR'"
     " where id_lote_abate = 1",
     "42501", "O encerramento do Lote 1 só é alterado pelas rotinas de encerramento e liberação da pesagem."},
    {"a lot born closed",
     "insert into novra_pec.lote_abate (id_lote_abate, id_ordem_compra_gado, data, data_encerramento)"
     " values (99, 1, current_date, localtimestamp(0))",
     "42501", "O encerramento do Lote 99 só é alterado pelas rotinas de encerramento e liberação da pesagem."},
    {"the dead-animal counts of a closed lot",
     "update novra_pec.lote_abate set qtde_mortos_viagem = 5 where id_lote_abate = 3",
     "55000", "O Lote 3 está encerrado (encerrado por OPERADOR em {quando}): as quantidades de mortos não podem "
              "ser alteradas."},

    // A closed lot's dependants (lot 3: rows 7 to 10, quarter stock of rows 7 and 9).
    {"a closed lot's weight",
     "update novra_pec.carcaca_pesagem set peso1 = 999.99 where id_carcaca_pesagem = 9",
     "55000", "O Lote 3 está encerrado (encerrado por OPERADOR em {quando}): suas pesagens não podem ser incluídas, "
              "alteradas nem excluídas."},
    {"a closed lot's tare",
     "update novra_pec.carcaca_pesagem set tara = 0 where id_carcaca_pesagem = 7",
     "55000", "O Lote 3 está encerrado (encerrado por OPERADOR em {quando}): suas pesagens não podem ser incluídas, "
              "alteradas nem excluídas."},
    {"a closed lot's species",
     "update novra_pec.carcaca_pesagem set id_especie_gado = 2 where id_carcaca_pesagem = 7",
     "55000", "O Lote 3 está encerrado (encerrado por OPERADOR em {quando}): suas pesagens não podem ser incluídas, "
              "alteradas nem excluídas."},
    {"a closed lot's carcass numbers",
     "update novra_pec.carcaca_pesagem set carcaca1 = 51, carcaca2 = 52 where id_carcaca_pesagem = 7",
     "55000", "O Lote 3 está encerrado (encerrado por OPERADOR em {quando}): suas pesagens não podem ser incluídas, "
              "alteradas nem excluídas."},
    {"a closed lot's quarter stock changed",
     "update novra_pcp.estoque_quarteio set peso = 1 where id_carcaca_pesagem = 9",
     "55000", "O Lote 3 está encerrado (encerrado por OPERADOR em {quando}): seu estoque do quarteio virtual só é "
              "alterado pelo quarteio."},
    {"a closed lot's quarter stock removed",
     "delete from novra_pcp.estoque_quarteio where id_lote_abate = 3",
     "55000", "O Lote 3 está encerrado (encerrado por OPERADOR em {quando}): seu estoque do quarteio virtual só é "
              "alterado pelo quarteio."},
    {"quarter stock added to a closed lot",
     "insert into novra_pcp.estoque_quarteio (id_carcaca_pesagem, id_lote_abate, banda, quarto, peso)"
     " values (8, 3, 'A', 'D', 60)",
     "55000", "O Lote 3 está encerrado (encerrado por OPERADOR em {quando}): seu estoque do quarteio virtual só é "
              "alterado pelo quarteio."},
    {"a closed lot's archived file replaced",
     "update novra_pec.lote_abate_arquivo set arquivo = 'x' where id_lote_abate = 3",
     "55000", "O Lote 3 está encerrado (encerrado por OPERADOR em {quando}): seu arquivo importado não pode ser "
              "alterado."},
    {"a closed lot's archived file removed",
     "delete from novra_pec.lote_abate_arquivo where id_lote_abate = 3",
     "55000", "O Lote 3 está encerrado (encerrado por OPERADOR em {quando}): seu arquivo importado não pode ser "
              "alterado."},
    {"a file archived with a closed lot",
     "insert into novra_pec.lote_abate_arquivo (id_lote_abate_arquivo, id_lote_abate, arquivo) values (91, 3, 'x')",
     "55000", "O Lote 3 está encerrado (encerrado por OPERADOR em {quando}): seu arquivo importado não pode ser "
              "alterado."},
    {"a closed lot's slaughter record changed",
     "update novra_pec.registro_abate set sequencia_abate = 99 where id_carcaca_pesagem = 9",
     "55000", "O Lote 3 está encerrado (encerrado por OPERADOR em {quando}): seus registros de abate não podem ser "
              "alterados."},
    {"a closed lot's slaughter record removed",
     "delete from novra_pec.registro_abate where id_carcaca_pesagem = 10",
     "55000", "O Lote 3 está encerrado (encerrado por OPERADOR em {quando}): seus registros de abate não podem ser "
              "alterados."},
    {"the head in a closed lot's pens",
     "update novra_pec.lote_abate_curral set quantidade = 40 where id_lote_abate = 3",
     "55000", "O Lote 3 está encerrado (encerrado por OPERADOR em {quando}): as cabeças recebidas em seus currais "
              "não podem ser alteradas."},
    {"a pen added to a closed lot",
     "insert into novra_pec.lote_abate_curral (id_lote_abate, id_item_recebimento_gado, quantidade, quantidade_morto)"
     " values (3, 1, 5, 0)",
     "55000", "O Lote 3 está encerrado (encerrado por OPERADOR em {quando}): as cabeças recebidas em seus currais "
              "não podem ser alteradas."},
    {"an import record given to a closed lot's row",
     "insert into novra_pec.carcaca_pesagem_importacao (id_carcaca_pesagem, sequencia_abate) values (8, 9)",
     "55000", "O Lote 3 está encerrado (encerrado por OPERADOR em {quando}): os registros de importação de suas "
              "pesagens não podem ser alterados."},

    // Another company's lot (lot 9, rows 20 and 21, of company 2): not there for the login.
    {"another company's weights changed",
     "update novra_pec.carcaca_pesagem set peso1 = 999.99 where id_lote_abate = 9", "", ""},
    {"another company's lot closed by setting its date",
     "update novra_pec.lote_abate set data_encerramento = localtimestamp(0) where id_lote_abate = 9", "", ""},
    {"another company's lot moved onto an order of company 1",
     "update novra_pec.lote_abate set id_ordem_compra_gado = 1 where id_lote_abate = 9", "", ""},
    {"another company's rows read",
     "select count(*) from novra_pec.carcaca_pesagem where id_lote_abate = 9", "", ""},
    {"another company's lot and slaughter records read",
     "select (select count(*) from novra_pec.lote_abate where id_lote_abate = 9)"
     " + (select count(*) from novra_pec.registro_abate where id_lote_abate = 9)", "", ""},
    {"another company's lot closed by its routine",
     "call novra_pec.pkg_lote_abate_encerrar_pesagem(9, 1)",
     "42501", "O usuário {usuario} não tem permissão na empresa 2 do lote de abate 9."},
    {"another company's lot moved and then closed by its routine",
     "do $$ begin update novra_pec.lote_abate set id_ordem_compra_gado = 1 where id_lote_abate = 9;"
     " call novra_pec.pkg_lote_abate_encerrar_pesagem(9, 1); end $$",
     "42501", "O usuário {usuario} não tem permissão na empresa 2 do lote de abate 9."},
    {"a row added to another company's lot",
     "insert into novra_pec.carcaca_pesagem (id_lote_abate, carcaca1, carcaca2, peso1, peso2, origem)"
     " values (9, 5, 6, 100, 100, 'M')",
     "42501", "O usuário {usuario} não tem permissão na empresa 2 do lote de abate 9."},
    {"a row moved into another company's lot",
     "update novra_pec.carcaca_pesagem set id_lote_abate = 9 where id_carcaca_pesagem = 1",
     "42501", "O usuário {usuario} não tem permissão na empresa 2 do lote de abate 9."},
    {"a slaughter record added to another company's lot",
     "insert into novra_pec.registro_abate (id_registro_abate, id_carcaca_pesagem, id_lote_abate)"
     " values (99, 20, 9)",
     "42501", "new row violates row-level security policy for table \"registro_abate\""},
    {"a weight of another company's lot recorded",
     "select novra_pec.pkg_captura_peso_registra(20, 1, 'C', 120.5, 'kg', 2, 0.01, 0, 0, '\\x41', 'B', "
     "'tcp:x:1', 1, null)",
     "42501", "O usuário {usuario} não tem permissão na empresa 2 do lote de abate 9."},
    {"another company's quarter stock made",
     "call novra_pcp.pkg_quarteio_gera_quarteio_pesagem_carcaca(20, 0)",
     "42501", "O usuário {usuario} não tem permissão na empresa 2 do lote de abate 9."},
    {"a file archived with another company's lot",
     "insert into novra_pec.lote_abate_arquivo (id_lote_abate_arquivo, id_lote_abate, arquivo) values (92, 9, 'x')",
     "42501", "O usuário {usuario} não tem permissão na empresa 2 do lote de abate 9."},

    // A lot stays with its company.
    {"a lot moved onto another company's order",
     "update novra_pec.lote_abate set id_ordem_compra_gado = 9 where id_lote_abate = 1",
     "42501", "O Lote 1 é da empresa 1: não pode passar para a ordem de compra 9, da empresa 2."},

    // The audit log is numbered by the database.
    {"an audit row with a number of its own",
     "insert into novra.log_novra (id_log_novra, usuario, data, form, action, observacao)"
     " values (1000000, 'OPERADOR', localtimestamp, 'F_CarcacaPesagem', 'update', 'adiante')",
     "42501", "permission denied for table log_novra"},
    {"the audit log's sequence set ahead",
     "select setval('novra.sq_log_novra', 1000000)",
     "42501", "permission denied for sequence sq_log_novra"},
    {"the audit rows renumbered",
     "update novra.log_novra set id_log_novra = id_log_novra + 1000000",
     "42501", "permission denied for table log_novra"},
    {"the audit rows removed",
     "delete from novra.log_novra",
     "42501", "permission denied for table log_novra"},

    // One number per half carcass in a lot (lot 1 holds 1/2 to 11/12).
    {"a carcass number of side A given twice in a lot",
     "insert into novra_pec.carcaca_pesagem (id_lote_abate, carcaca1, carcaca2, peso1, peso2, origem)"
     " values (1, 1, 99, 100, 100, 'M')",
     "23505", "duplicate key value violates unique constraint \"uk_carcaca_pesagem_carcaca1\""},
    {"a carcass number of side B given twice in a lot",
     "update novra_pec.carcaca_pesagem set carcaca2 = 4 where id_carcaca_pesagem = 1",
     "23505", "duplicate key value violates unique constraint \"uk_carcaca_pesagem_carcaca2\""},
};
// clang-format on

class GuardasTest : public ::testing::Test {
protected:
    // gtest runs this once for the suite, before its first test. A role outlives any one database,
    // so a role left by an earlier run is expected: the handler swallows duplicate_object or
    // unique_violation from create role only, and the grant outside the block is issued on every
    // run. The statement goes to the postgres database, not to a scratch one.
    static void SetUpTestSuite()
    {
        // Roles belong to the cluster: made once, by whichever test comes first, as a plant
        // makes an operator's role (database/README.md).
        pesagem::test::testServer().runSql(
            QStringLiteral("postgres"),
            QStringLiteral("do $$ begin create role %1 login; exception when duplicate_object or "
                           "unique_violation then null; end $$; grant novra_user to %1")
                .arg(kOperadorMatriz));
    }

    // gtest builds a new fixture for each test, so these rows are inserted again before every
    // test.
    void SetUp() override
    {
        // The user name is stored in upper case, as the OPERADOR rows are and as {usuario} is
        // filled in. The role gets company 1 and nothing else, so the company-2 cases must refuse
        // it with the same sentences as operador.
        exec(super(),
             QStringLiteral("insert into novra.usuario_empresa (usuario, codigo_empresa) values (?, 1)"),
             {kOperadorMatriz.toUpper()});
        // operador as the issue found it: its permission for company 2 taken away.
        exec(super(), QStringLiteral("delete from novra.usuario_empresa where usuario = 'OPERADOR' and "
                                     "codigo_empresa = 2"));
        // Lot 3 (closed) gets an archived file; the audit log a row.
        exec(super(), QStringLiteral("insert into novra_pec.lote_abate_arquivo (id_lote_abate_arquivo, "
                                     "id_lote_abate, arquivo) values (90, 3, E'1;3;\\r\\n')"));
        // Gives the audit cases of the table a row to renumber or remove, and it advances
        // sq_log_novra. If any of those cases got through, the auditoria or sq_log_novra entry of
        // the snapshot would change.
        exec(super(),
             QStringLiteral("insert into novra.log_novra (usuario, data, form, action, observacao) "
                            "values ('OPERADOR', localtimestamp, 'F_CarcacaPesagem', 'update', 'antes')"));
    }

    // The superuser connection does every setup and every snapshot. The logins under test read a
    // count of 0 for lot 9, so a snapshot taken through them would miss company 2's rows.
    QSqlDatabase super() const { return m_scratch.db(); }

    /// Runs every case of the table as `login`, each in a session of its own.
    void confereTabela(const QString &login)
    {
        // Lot 3's closing time, read once in the layout the server's sentences print
        // (day/month/year, then hours and minutes). No case may change it, and it fills {quando}
        // in every closed-lot sentence.
        const QString quando =
            scalar(super(), QStringLiteral("select to_char(data_encerramento, 'DD/MM/YYYY HH24:MI') from "
                                           "novra_pec.lote_abate where id_lote_abate = 3"))
                .toString();
        // An ASSERT failure returns from confereTabela, so the cases after it in the table do not
        // run for that login.
        for (const Caso &c : kCasos) {
            SCOPED_TRACE(login.toStdString() + ": " + c.caso);
            // Snapshot taken before the case. It is compared after the session closes, so a change
            // left behind by a statement that was refused still fails the case.
            const QString antes = scalar(super(), kRetrato).toString();
            // One name per login. Closing it after each case lets the next case open a new session
            // under the same name, so a transaction or setting left by one case cannot carry into
            // the next.
            const QString conexao = QStringLiteral("guardas_") + login;
            {
                // The inner scope destroys db and q before closeConnection runs below, so no
                // handle to the connection is alive when it is closed.
                QSqlDatabase db = m_scratch.openConnection(conexao, login);
                QSqlQuery q(db);
                // exec returns false on any server error, whichever case it is; the branches below
                // tell the two outcomes apart.
                const bool passou = q.exec(QString::fromUtf8(c.sql));
                const QString estado = QString::fromLatin1(c.estado);
                // Cases with no estado are the ones that must pass without reaching another
                // company's lot.
                if (estado.isEmpty()) {
                    // ASSERT rather than EXPECT: after a failed exec, the row read or the
                    // rows-affected count below would mean nothing.
                    ASSERT_TRUE(passou) << q.lastError().text().toStdString();
                    // The two read cases are counts, one row of one column. The three update cases
                    // name lot 9 in their where clause, so their reach is measured by
                    // numRowsAffected. Either way the test expects 0.
                    if (q.isSelect()) {
                        // count(*) yields exactly one row, so next() must succeed before the value
                        // is read.
                        ASSERT_TRUE(q.next());
                        EXPECT_EQ(q.value(0).toInt(), 0) << "nothing of another company is read";
                    } else {
                        EXPECT_EQ(q.numRowsAffected(), 0) << "nothing of another company is reached";
                    }
                } else {
                    // A refused case that passed would otherwise go on to the checks below against
                    // an error that does not exist.
                    ASSERT_FALSE(passou);
                    // The PostgreSQL driver puts the server's SQLSTATE here. For example, the
                    // cases that move a lot's state expect 42501, the closed-lot dependants 55000,
                    // and the duplicate carcass numbers 23505.
                    EXPECT_EQ(q.lastError().nativeErrorCode(), estado) << q.lastError().text().toStdString();
                    // Example: for login operador_matriz, {usuario} becomes OPERADOR_MATRIZ, so
                    // the lot-9 cases look for "O usuário OPERADOR_MATRIZ não tem permissão na
                    // empresa 2 do lote de abate 9."
                    const QString frase = QString::fromUtf8(c.frase)
                                              .replace(QStringLiteral("{quando}"), quando)
                                              .replace(QStringLiteral("{usuario}"), login.toUpper());
                    // databaseText() holds the server's message alone, without the driver's part.
                    // contains() lets the server add text around the sentence, such as the detail
                    // after it.
                    EXPECT_TRUE(q.lastError().databaseText().contains(frase))
                        << q.lastError().databaseText().toStdString()
                        << "\nexpected: " << frase.toStdString();
                }
            }
            // The session ends before the snapshot is taken again, so work still pending in it
            // cannot slip past the comparison.
            m_scratch.closeConnection(conexao);
            // Each of the ten tables is hashed over all its rows in text order, and the audit
            // sequence adds its last value. One changed, added or removed row alters that table's
            // MD5 and so the whole string.
            EXPECT_EQ(scalar(super(), kRetrato).toString(), antes) << "nothing changed";
        }
    }

    // Built per test with the fixture. super() reaches it as the superuser and openConnection
    // reaches it as other logins.
    ScratchDatabase m_scratch{QStringLiteral("guardas_super")};
};

// operador has company 1 only here, because SetUp deleted its company-2 row, so the lot-9
// sentences expect OPERADOR.
TEST_F(GuardasTest, WhatTheWindowRefusesTheOperatorsLoginIsRefusedInPsql)
{
    confereTabela(QStringLiteral("operador"));
}

// The role from SetUpTestSuite never had company 2. It must meet the same SQLSTATEs and sentences,
// with {usuario} filled in as OPERADOR_MATRIZ.
TEST_F(GuardasTest, ASecondOperatorsRoleWithoutCompany2IsRefusedTheSame)
{
    confereTabela(kOperadorMatriz);
}

/// The refusals are not blanket: an operator's own role does the window's work on its company's
/// lot, through the routines, audited by the database; and a superuser's maintenance passes.
TEST_F(GuardasTest, TheRoutinesMoveALotsStateForTheOperatorAndTheSuperuserIsNotRefused)
{
    // Lot 1 and its rows belong to company 1, the only company SetUp gave this role.
    QSqlDatabase db = m_scratch.openConnection(QStringLiteral("guardas_matriz"), kOperadorMatriz);
    // Row 3 of lot 1 can be weighed while the lot is open; the closed-lot cases refuse the same
    // kind of update on lot 3.
    exec(db,
         QStringLiteral("update novra_pec.carcaca_pesagem set peso1 = 121.5 where id_carcaca_pesagem = 3"));
    // The dead-animal counts change directly while lot 1 is open; for closed lot 3 the table
    // expects 55000 for this update.
    exec(db,
         QStringLiteral("update novra_pec.lote_abate set qtde_mortos_viagem = 1, qtde_mortos_sequestro = 0 "
                        "where id_lote_abate = 1"));
    // The routine records the calling login, in upper case, as the closer; the string check below
    // reads that back.
    exec(db, QStringLiteral("call novra_pec.pkg_lote_abate_encerrar_pesagem(1, 1)"));
    // Quarter stock for row 2 is generated only after lot 1 is closed, and the order of the next
    // calls follows the same need: the release comes before the reversal.
    exec(db, QStringLiteral("call novra_pcp.pkg_quarteio_gera_quarteio_pesagem_carcaca(2, 0)"));
    // Read as the superuser and joined into one value: the closer as stored, a slash, then the
    // number of quarter stock rows of lot 1, expected "OPERADOR_MATRIZ/4".
    EXPECT_EQ(scalar(super(), QStringLiteral("select usuario_encerramento || '/' || (select count(*) from "
                                             "novra_pcp.estoque_quarteio q where q.id_lote_abate = 1) from "
                                             "novra_pec.lote_abate where id_lote_abate = 1"))
                  .toString(),
              QStringLiteral("OPERADOR_MATRIZ/4"));
    // Releasing lot 1 must clear data_encerramento; the check below expects null.
    exec(db, QStringLiteral("call novra_pec.pkg_lote_abate_liberar_pesagem(1, 1)"));
    // Reverses the quarter stock of row 2 once the lot is released; the stock count is not checked
    // again.
    exec(db, QStringLiteral("call novra_pcp.pkg_quarteio_estorna_quart_pesagem_carcaca(2, 0)"));
    EXPECT_TRUE(
        scalar(super(),
               QStringLiteral("select data_encerramento from novra_pec.lote_abate where id_lote_abate = 1"))
            .isNull());
    // Each state change audited by the routine itself, under the login that called it.
    EXPECT_EQ(
        scalar(super(), QStringLiteral("select string_agg(usuario || ' ' || form || ' ' || action || ' ' || "
                                       "observacao || ' ' || usuario_sessao, ', ' order by id_log_novra) "
                                       "from novra.log_novra where form = 'PKG_LOTE_ABATE'"))
            .toString(),
        QStringLiteral("OPERADOR_MATRIZ PKG_LOTE_ABATE Encerrar Lote 1 encerrado operador_matriz, "
                       "OPERADOR_MATRIZ PKG_LOTE_ABATE Liberar Lote 1 liberado operador_matriz"));
    // An audit row that the routine's own role writes takes the sequence's next number.
    exec(db, QStringLiteral("insert into novra.log_novra (usuario, data, form, action, observacao) values "
                            "(user, localtimestamp, 'F_CarcacaPesagem', 'update', 'depois')"));
    // The lots of its companies only.
    EXPECT_EQ(scalar(db, QStringLiteral("select string_agg(distinct o.codigo_empresa::text, ',') from "
                                        "novra_pec.lote_abate l join novra_pec.ordem_compra_gado o using "
                                        "(id_ordem_compra_gado)"))
                  .toString(),
              QStringLiteral("1"));

    // A superuser's maintenance: the state columns and a closed lot's quarter stock.
    exec(super(),
         QStringLiteral("update novra_pec.lote_abate set data_liberacao_fat = null where id_lote_abate = 8"));
    // peso = peso changes no value, but it still touches a closed lot's quarter stock, which the
    // login was refused with 55000. The superuser is expected to pass.
    exec(super(),
         QStringLiteral("update novra_pcp.estoque_quarteio set peso = peso where id_lote_abate = 3"));
    // Reopens lot 3 by clearing both closing columns, which the table refuses to both logins with
    // 42501.
    exec(super(),
         QStringLiteral("update novra_pec.lote_abate set data_encerramento = null, usuario_encerramento = "
                        "null where id_lote_abate = 3"));
}

/// A closing whose audit row cannot be written is not done, and says why.
TEST_F(GuardasTest, AClosingWhoseAuditRowCannotBeWrittenIsNotDone)
{
    // NOT VALID adds the check without testing the rows already there. Only new rows whose
    // observacao is "Lote 1 encerrado" are rejected, and that is the text the closing routine
    // writes, as the previous test reads back.
    exec(super(), QStringLiteral("alter table novra.log_novra add constraint ck_sem_encerramento"
                                 " check (observacao <> 'Lote 1 encerrado') not valid"));
    // operador still holds company 1, so the call below is refused only because of the audit row.
    QSqlDatabase db =
        m_scratch.openConnection(QStringLiteral("guardas_operador"), QStringLiteral("operador"));
    QSqlQuery q(db);
    // The routine's own audit insert breaks the new check, so the call fails.
    EXPECT_FALSE(q.exec(QStringLiteral("call novra_pec.pkg_lote_abate_encerrar_pesagem(1, 1)")));
    // The match ends at the opening parenthesis; what follows in the message is the underlying
    // error, which is left unchecked.
    EXPECT_TRUE(q.lastError().databaseText().contains(
        QStringLiteral("O Lote 1 não foi encerrado: o registro de auditoria não pôde ser gravado (")))
        << q.lastError().databaseText().toStdString();
    // The closing did not persist along with the rejected audit row: lot 1 still has no closing
    // date.
    EXPECT_TRUE(
        scalar(super(),
               QStringLiteral("select data_encerramento from novra_pec.lote_abate where id_lote_abate = 1"))
            .isNull());
    // With auditing off, the routine writes no row and the closing is done.
    exec(super(), QStringLiteral("update novra.config_novra set ativa_log_auditoria = 1"));
    // The same session and call as before, with the check still in place; it now succeeds because
    // no audit row is written for the check to reject.
    exec(db, QStringLiteral("call novra_pec.pkg_lote_abate_encerrar_pesagem(1, 1)"));
    // No PKG_LOTE_ABATE row remains: neither the refused attempt nor the closing that succeeded
    // left one.
    EXPECT_EQ(
        scalar(super(), QStringLiteral("select count(*) from novra.log_novra where form = 'PKG_LOTE_ABATE'"))
            .toInt(),
        0);
}

} // namespace
