// The server routines of routines.sql, run on a fresh copy of the demonstration database.
#include "tests/support/TestDatabase.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSqlQuery>

#include <libpq-fe.h>

#include <memory>

using pesagem::test::exec;
using pesagem::test::scalar;
using pesagem::test::ScratchDatabase;

namespace {

// Fixture shared by every test below. Google Test builds a new instance for each test, so each
// test constructs its own ScratchDatabase. The superuser connection sets up or changes data, and
// the routines under test are mostly called through the operador login.
class RoutinesTest : public ::testing::Test {
protected:
    ScratchDatabase scratch{QStringLiteral("routines_super")};

    // The scratch database's own connection, used for changes the operador role may not make, such
    // as writing novra.config_novra.
    QSqlDatabase superuser() const { return scratch.db(); }
    // Each distinct connection name opens its own session as operador. The per-session company
    // test passes two names so that it gets two independent sessions of the same user.
    QSqlDatabase operador(const QString &connection = QStringLiteral("routines_operador"))
    {
        return scratch.openConnection(connection, QStringLiteral("operador"));
    }

    /// Runs a statement that must fail and returns the driver's whole error text.
    static QString failure(const QSqlDatabase &db, const QString &sql)
    {
        // An unexpected success is recorded as a test failure, but the error text is still
        // returned, so the caller's own checks also run and report what came back.
        QSqlQuery q(db);
        EXPECT_FALSE(q.exec(sql)) << sql.toStdString();
        // QSqlError::text() joins databaseText() and driverText(), so callers get the server
        // message followed by the Qt driver's part, like the raw samples in the later tests.
        return q.lastError().text();
    }

    // The raw text goes in as a bound parameter rather than being spliced into the SQL, so quotes
    // and line breaks in driver messages reach novra.pkg_erro_mensagem_erro unchanged.
    static QString userMessage(const QSqlDatabase &db, const QString &raw)
    {
        return scalar(db, QStringLiteral("select novra.pkg_erro_mensagem_erro(?) mensagem from dual"), {raw})
            .toString();
    }
};

// OPERADOR's row for company 2 is deleted first, so only company 1 is still permitted to this
// user.
TEST_F(RoutinesTest, CompanyPermissionFollowsTheUserTable)
{
    QSqlDatabase db = operador();
    exec(superuser(),
         QStringLiteral(
             "delete from novra.usuario_empresa where usuario = 'OPERADOR' and codigo_empresa = 2"));

    // Company codes are bound as doubles. Company 99 has no row, and like the deleted grant it
    // must give 0 rather than null or an error.
    const struct {
        double empresa;
        int permitida;
    } cases[] = {{1, 1}, {2, 0}, {99, 0}};
    // The list query below uses the same function in a where clause. to_char with mask '09'
    // reserves a sign position, so company 1 alone renders as ' 01'.
    for (const auto &c : cases)
        EXPECT_EQ(scalar(db, QStringLiteral("select novra.permissao_empresa(?)"), {c.empresa}).toInt(),
                  c.permitida)
            << "company " << c.empresa;

    // The company list of the weighing window.
    EXPECT_EQ(scalar(db, QStringLiteral(
                             "select string_agg(to_char(codigo_empresa, '09'), ',') from novra_fis.empresa "
                             "where novra.permissao_empresa(empresa.codigo_empresa) = 1"))
                  .toString(),
              QStringLiteral(" 01"));
}

// Two sessions of the same user: setting the company in one must not change the other, and a
// session that never set its own company gets the user's default.
TEST_F(RoutinesTest, CurrentCompanyIsKeptPerSessionWithTheUsersDefault)
{
    QSqlDatabase first = operador(QStringLiteral("empresa_1"));
    QSqlDatabase second = operador(QStringLiteral("empresa_2"));
    const QString get = QStringLiteral("select novra.pkg_novra_get_empresa() empresa from dual");

    EXPECT_EQ(scalar(first, get).toInt(), 1); // OPERADOR's default company
    // The procedure is called inside a DO block here; later tests also use a bare CALL, and both
    // forms are accepted.
    exec(first, QStringLiteral("do $$ begin call novra.pkg_novra_set_empresa(2); end $$"));
    EXPECT_EQ(scalar(first, get).toInt(), 2);
    EXPECT_EQ(scalar(second, get).toInt(), 1);

    // Clearing every user's default separates the two cases. The first session keeps its explicit
    // 2, while the second, which only had the default, now gets null.
    exec(superuser(), QStringLiteral("update novra.usuario_parametro set codigo_empresa_padrao = null"));
    EXPECT_EQ(scalar(first, get).toInt(), 2);
    EXPECT_TRUE(scalar(second, get).isNull());
}

TEST_F(RoutinesTest, InsertUpdateDeleteRestrictionsPerUser)
{
    QSqlDatabase db = operador();
    // coalesce turns a null answer into 0, so each result reads as "insert/update/delete", for
    // example "0/0/0".
    const QString flags = QStringLiteral("select coalesce(novra.pkg_novra_get_no_insert(), 0) || '/' || "
                                         "coalesce(novra.pkg_novra_get_no_update(), 0) || '/' || "
                                         "coalesce(novra.pkg_novra_get_no_delete(), 0) from dual");
    EXPECT_EQ(scalar(db, flags).toString(), QStringLiteral("0/0/0"));

    // The superuser's change is seen on the operador session's next call without reconnecting:
    // insert and delete set, update not, gives "1/0/1".
    exec(superuser(), QStringLiteral("update novra.usuario_parametro set no_insert = 1, no_delete = 1 "
                                     "where usuario = 'OPERADOR'"));
    EXPECT_EQ(scalar(db, flags).toString(), QStringLiteral("1/0/1"));

    // With OPERADOR's row gone, every flag reads as 0 after coalesce, the same as no restriction.
    exec(superuser(), QStringLiteral("delete from novra.usuario_parametro where usuario = 'OPERADOR'"));
    EXPECT_EQ(scalar(db, flags).toString(), QStringLiteral("0/0/0"));
}

TEST_F(RoutinesTest, NlsParametersReadDatesDayFirst)
{
    QSqlDatabase db = operador();
    // The session starts in month-first order, so a DMY result can only come from the procedure.
    exec(db, QStringLiteral("set DateStyle to ISO, MDY"));
    exec(db, QStringLiteral("do $$ begin call novra.set_nls_parameters(); end $$"));
    EXPECT_EQ(scalar(db, QStringLiteral("show DateStyle")).toString(), QStringLiteral("ISO, DMY"));
    // Read day first, '03/02/2025' is 3 February, so the month is 2; read month first it would be
    // 3.
    EXPECT_EQ(scalar(db, QStringLiteral("select extract(month from '03/02/2025'::timestamp)")).toInt(), 2);
}

TEST_F(RoutinesTest, RoleIsSetOnlyWithItsPassword)
{
    QSqlDatabase db = operador();
    // A wrong password must raise the Portuguese error and leave the session running as operador.
    const QString wrong = failure(db, QStringLiteral("call novra.set_role_novra_user('errada')"));
    EXPECT_TRUE(wrong.contains(QStringLiteral("Senha do papel NOVRA_USER inválida."))) << wrong.toStdString();
    EXPECT_EQ(scalar(db, QStringLiteral("select current_user")).toString(), QStringLiteral("operador"));

    // The correct password switches current_user to novra_user.
    exec(db, QStringLiteral("call novra.set_role_novra_user('novra')"));
    EXPECT_EQ(scalar(db, QStringLiteral("select current_user")).toString(), QStringLiteral("novra_user"));
    // The user-dependent routines still answer for the account that logged in.
    EXPECT_EQ(scalar(db, QStringLiteral("select novra.permissao_empresa(2)")).toInt(), 1);
    // In the unaltered data company 2 is permitted to OPERADOR; only the first test deletes that
    // grant.
    EXPECT_EQ(scalar(db, QStringLiteral("select novra.pkg_novra_get_empresa()")).toInt(), 1);
}

// Each statement fails on the operador connection for a different reason: unique key, missing
// parent, referencing child, not-null column, a raised application error and an unknown relation.
// An unrecognised error keeps only the server's own message, without severity prefix or driver
// suffix.
TEST_F(RoutinesTest, ErrorMessagesOfTheDriverBecomeSentences)
{
    QSqlDatabase db = operador();
    const struct {
        const char *statement;
        const char *message;
    } cases[] = {
        {"insert into novra_pec.qualidade_carcaca (id_qualidade_carcaca, descricao) values (1, 'X')",
         "Registro duplicado: já existe um registro cadastrado com estes dados."},
        {"insert into novra_pec.carcaca_pesagem (id_carcaca_pesagem, id_lote_abate) values (900, 999)",
         "Registro não pode ser gravado: ele faz referência a um cadastro que não existe."},
        {"delete from novra_pec.lote_abate where id_lote_abate = 1",
         "Registro não pode ser excluído ou alterado: ele está sendo utilizado em outro cadastro."},
        {"insert into novra_pec.qualidade_carcaca (id_qualidade_carcaca) values (9)",
         "O campo DESCRICAO é de preenchimento obrigatório."},
        {"do $$ begin call novra_pec.pkg_lote_abate_liberar_pesagem(8, 1); end $$",
         "Lote de abate 8 já foi liberado para o Faturamento e não pode ser reaberto."},
        {"select * from novra_pec.tabela_inexistente",
         "relation \"novra_pec.tabela_inexistente\" does not exist"},
    };
    for (const auto &c : cases) {
        // The mapping runs on the same connection right after the failed statement, so the session
        // must still accept queries after an error.
        const QString raw = failure(db, QString::fromUtf8(c.statement));
        EXPECT_EQ(userMessage(db, raw), QString::fromUtf8(c.message))
            << c.statement << "\nraw: " << raw.toStdString();
    }

    // A check constraint (the configuration is read-only to the module's role).
    const QString check =
        failure(superuser(), QStringLiteral("update novra.config_novra set id_config_novra = 2"));
    // The constraint's name is quoted in upper case inside the sentence.
    EXPECT_EQ(userMessage(db, check),
              QStringLiteral("O valor informado não é permitido (regra CK_CONFIG_NOVRA_UMA_LINHA)."));
}

// Stored raw texts rather than live errors cover message forms this server does not produce:
// Portuguese server messages, connection errors and Oracle codes. Only the text matters here, so
// the superuser connection is used.
TEST_F(RoutinesTest, ErrorMessagesOfOtherSourcesKeepTheirText)
{
    QSqlDatabase db = superuser();
    const struct {
        const char *raw;
        const char *message;
    } cases[] = {
        // the module's own messages come back as they are, trimmed
        {"Atenção! Lote Encerrado, não é possível desfazer a importação do arquivo",
         "Atenção! Lote Encerrado, não é possível desfazer a importação do arquivo"},
        {"  Atenção! Campo Gênero inválido\rAtenção! É necessário Configurar o \"de para\" para o "
         "Gênero/Espécie X "
         "em Fornecedor Integração \n",
         "Atenção! Campo Gênero inválido\rAtenção! É necessário Configurar o \"de para\" para o "
         "Gênero/Espécie X "
         "em Fornecedor Integração"},
        {"Operação não permitida! Quantidade de animais informada(10000) ultrapassou a quantidade restante "
         "do Lote (7)",
         "Operação não permitida! Quantidade de animais informada(10000) ultrapassou a quantidade restante "
         "do Lote (7)"},
        // server texts in Portuguese, without the driver's suffix
        {"ERRO:  duplicar valor da chave viola a restrição de unicidade \"pk_x\"\nDETALHE:  Chave (id)=(1) "
         "já existe.",
         "Registro duplicado: já existe um registro cadastrado com estes dados."},
        {"ERRO:  atualização ou exclusão em tabela \"lote_abate\" viola restrição de chave estrangeira "
         "\"fk_x\" em "
         "\"carcaca_pesagem\"\n(23503) QPSQL: Unable to create query",
         "Registro não pode ser excluído ou alterado: ele está sendo utilizado em outro cadastro."},
        {"ERRO:  valor nulo na coluna \"peso1\" da relação \"carcaca_pesagem\" viola a restrição de "
         "não-nulo\n(23502)",
         "O campo PESO1 é de preenchimento obrigatório."},
        {"FATAL:  terminating connection due to administrator command\n(57P01) QPSQL: Unable to create query",
         "terminating connection due to administrator command"},
        {"QPSQL: Unable to connect", "Unable to connect"},
        // Oracle texts
        {"ORA-00001: unique constraint (NOVRA_PEC.PK_CARCACA_PESAGEM) violated",
         "Registro duplicado: já existe um registro cadastrado com estes dados."},
        {"ORA-02291: integrity constraint (NOVRA_PEC.FK_X) violated - parent key not found",
         "Registro não pode ser gravado: ele faz referência a um cadastro que não existe."},
        {"ORA-02292: integrity constraint (NOVRA_PEC.FK_X) violated - child record found",
         "Registro não pode ser excluído ou alterado: ele está sendo utilizado em outro cadastro."},
        {"ORA-01400: cannot insert NULL into (\"NOVRA_PEC\".\"LOTE_ABATE\".\"DATA\")",
         "O campo DATA é de preenchimento obrigatório."},
        {"ORA-20001: Lote sem escala de abate\nORA-06512: at line 4", "Lote sem escala de abate"},
        {"", ""},
    };
    // Worked examples: "peso1" in the not-null message comes back as the field PESO1. ORA-01400
    // yields DATA, the last quoted name. ORA-20001 keeps its text and drops the following
    // ORA-06512 line. The FATAL text loses both its prefix and its "(57P01) QPSQL" suffix.
    for (const auto &c : cases)
        EXPECT_EQ(userMessage(db, QString::fromUtf8(c.raw)), QString::fromUtf8(c.message)) << c.raw;
    // A null input gives null, not an empty string or an error.
    EXPECT_TRUE(scalar(db, QStringLiteral("select novra.pkg_erro_mensagem_erro(null)")).isNull());
}

TEST_F(RoutinesTest, HeadReceivedCountsTheLotsPensOfItsPurchaseOrder)
{
    QSqlDatabase db = operador();
    // The purchase order and lot id are read from the lot row itself, and the second argument is
    // passed as null.
    const QString sum =
        QStringLiteral("select novra_pec.pkg_especie_gado_soma_especie_gado(l.id_ordem_compra_gado, "
                       "null, l.id_lote_abate) from novra_pec.lote_abate l where l.id_lote_abate = ?");
    const struct {
        double lote;
        int cabecas;
    } cases[] = {{1, 10}, {2, 6}, {5, 0}, {9, 5}};
    // Expected heads per lot: 1 gives 10, 2 gives 6, 5 gives 0 (not null), and 9 gives 5.
    for (const auto &c : cases)
        EXPECT_EQ(scalar(db, sum, {c.lote}).toInt(), c.cabecas) << "lot " << c.lote;

    // A pen of lot 1 holding an item of another purchase order does not count for lot 1.
    exec(superuser(), QStringLiteral("insert into novra_pec.lote_abate_curral values (1, 6, 3, 0)"));
    // The extra pen row is accepted but does not change lot 1's count.
    EXPECT_EQ(scalar(db, sum, {1.0}).toInt(), 10);
}

TEST_F(RoutinesTest, ClosingSetsAndReopeningClearsTheClosingAndThePrices)
{
    QSqlDatabase db = operador();
    // The start time comes from the server clock, cut to whole seconds, so comparing it with the
    // closing date the server writes does not depend on the client's clock.
    const QDateTime before = scalar(db, QStringLiteral("select localtimestamp(0)")).toDateTime();

    // Closing lot 1 stamps the date and the user as OPERADOR, although the role name is lower
    // case.
    exec(db, QStringLiteral("do $$ begin call novra_pec.pkg_lote_abate_encerrar_pesagem(1, 1); end $$"));
    QSqlQuery closed = exec(db, QStringLiteral("select data_encerramento, usuario_encerramento "
                                               "from novra_pec.lote_abate where id_lote_abate = 1"));
    ASSERT_TRUE(closed.next());
    EXPECT_GE(closed.value(0).toDateTime(), before);
    EXPECT_EQ(closed.value(1).toString(), QStringLiteral("OPERADOR"));

    // Reopening lot 3 must clear both closing columns and delete that lot's prices.
    exec(db, QStringLiteral("do $$ begin call novra_pec.pkg_lote_abate_liberar_pesagem(3, 1); end $$"));
    QSqlQuery reopened = exec(
        db, QStringLiteral("select data_encerramento, usuario_encerramento, "
                           "(select count(*) from novra_pec.preco_lote_abate p where p.id_lote_abate = 3) "
                           "from novra_pec.lote_abate where id_lote_abate = 3"));
    ASSERT_TRUE(reopened.next());
    EXPECT_TRUE(reopened.value(0).isNull());
    EXPECT_TRUE(reopened.value(1).isNull());
    EXPECT_EQ(reopened.value(2).toInt(), 0);
    // Lot 8 keeps its two prices, so the deletion is limited to the lot that was reopened.
    EXPECT_EQ(
        scalar(db, QStringLiteral("select count(*) from novra_pec.preco_lote_abate where id_lote_abate = 8"))
            .toInt(),
        2);
}

TEST_F(RoutinesTest, LotReleasedToInvoicingIsNotReopened)
{
    QSqlDatabase db = operador();
    // Lot 8 has been released to invoicing, so reopening it fails. The checks below show the
    // failed call left it closed and kept both of its prices.
    const QString error = failure(
        db, QStringLiteral("do $$ begin call novra_pec.pkg_lote_abate_liberar_pesagem(8, 1); end $$"));
    EXPECT_TRUE(error.contains(QStringLiteral("liberado para o Faturamento"))) << error.toStdString();

    QSqlQuery lot = exec(
        db, QStringLiteral("select data_encerramento is not null, "
                           "(select count(*) from novra_pec.preco_lote_abate p where p.id_lote_abate = 8) "
                           "from novra_pec.lote_abate where id_lote_abate = 8"));
    ASSERT_TRUE(lot.next());
    EXPECT_TRUE(lot.value(0).toBool());
    EXPECT_EQ(lot.value(1).toInt(), 2);

    // Closing a lot id that does not exist raises an error naming the id instead of doing nothing.
    const QString missing = failure(
        db, QStringLiteral("do $$ begin call novra_pec.pkg_lote_abate_encerrar_pesagem(999, 1); end $$"));
    EXPECT_TRUE(missing.contains(QStringLiteral("Lote de abate 999 não encontrado.")))
        << missing.toStdString();
}

TEST_F(RoutinesTest, QuarteringCreatesFourQuartersOnceAndReversesThem)
{
    QSqlDatabase db = operador();
    // One string holds the row count and the band A and band B weight sums for carcass weighing 2,
    // so a single comparison checks all three.
    const QString stock =
        QStringLiteral("select count(*) || ' ' || sum(peso) filter (where banda = 'A') || ' ' || "
                       "sum(peso) filter (where banda = 'B') from novra_pcp.estoque_quarteio "
                       "where id_carcaca_pesagem = 2");
    const QString gera =
        QStringLiteral("do $$ begin call novra_pcp.pkg_quarteio_gera_quarteio_pesagem_carcaca(2, 0); end $$");
    const QString estorna =
        QStringLiteral("do $$ begin call novra_pcp.pkg_quarteio_estorna_quart_pesagem_carcaca(2, 0); end $$");

    // Only a closed lot gets quarter stock, and only an open one has it reversed.
    const QString aberto = failure(db, gera);
    EXPECT_TRUE(aberto.contains(
        QStringLiteral("O Lote 1 não está encerrado: o quarteio virtual da pesagem 2 não pode ser gerado.")))
        << aberto.toStdString();
    // A bare CALL outside a DO block; lot 1 must be closed before generation can succeed.
    exec(db, QStringLiteral("call novra_pec.pkg_lote_abate_encerrar_pesagem(1, 1)"));

    exec(db, gera);
    EXPECT_EQ(scalar(db, stock).toString(), QStringLiteral("4 131.500 129.700")); // peso1, peso2 of row 2
    // Generating a second time leaves the same four rows and sums, so stock is not duplicated.
    exec(db, gera);
    EXPECT_EQ(scalar(db, stock).toString(), QStringLiteral("4 131.500 129.700"));

    const QString fechado = failure(db, estorna);
    // The pattern accepts any user name, and any digits, slashes, colons and spaces for the
    // closing time, because both come from the close a few lines above.
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("O Lote 1 está encerrado \\(encerrado por \\S+ em [0-9/: ]+\\): o "
                                          "quarteio virtual da pesagem 2 não pode ser estornado\\."))
            .match(fechado)
            .hasMatch())
        << fechado.toStdString();
    // Lot 1 is reopened so that the reversal is allowed to run.
    exec(db, QStringLiteral("call novra_pec.pkg_lote_abate_liberar_pesagem(1, 1)"));
    exec(db, estorna);
    EXPECT_EQ(scalar(db, QStringLiteral(
                             "select count(*) from novra_pcp.estoque_quarteio where id_carcaca_pesagem = 2"))
                  .toInt(),
              0);
    exec(db, estorna); // nothing left to reverse: not an error
    // The stock of the closed lot 3 is untouched.
    EXPECT_EQ(scalar(db, QStringLiteral("select count(*) from novra_pcp.estoque_quarteio")).toInt(), 8);

    // A weighing id that does not exist is reported by its id.
    const QString missing = failure(
        db, QStringLiteral(
                "do $$ begin call novra_pcp.pkg_quarteio_gera_quarteio_pesagem_carcaca(999, 0); end $$"));
    EXPECT_TRUE(missing.contains(QStringLiteral("Pesagem de carcaça 999 não encontrada.")))
        << missing.toStdString();
}

TEST_F(RoutinesTest, AccountingInconsistenciesAreCopiedAndCleared)
{
    QSqlDatabase db = operador();
    // The pending rows are written by the superuser; operador only runs the two procedures.
    exec(superuser(),
         QStringLiteral("insert into novra_fis.inconsistencia_pendente "
                        "(codigo_empresa, data, chave, especie, documento, descricao_erro) values "
                        "(1, localtimestamp, '10', 'NFE', '1234', 'Conta contábil não parametrizada'), "
                        "(1, localtimestamp, '11', 'NFE', '1235', 'Centro de custo inexistente')"));

    // The ordered string_agg shows that both rows were copied with their document and error text,
    // with 1234 before 1235.
    exec(db, QStringLiteral(
                 "do $$ begin call novra_fis.pkg_inconsistencia_contabil_grava_inconsistencia(); end $$"));
    EXPECT_EQ(scalar(db, QStringLiteral("select string_agg(documento || ':' || descricao_erro, ',' order by "
                                        "data, especie, documento) "
                                        "from novra_fis.inconsistencia_contabilizacao"))
                  .toString(),
              QStringLiteral("1234:Conta contábil não parametrizada,1235:Centro de custo inexistente"));

    // The DELETE in the same block empties only inconsistencia_contabilizacao, so a zero total
    // also shows that zera_inconsistencia emptied inconsistencia_pendente.
    exec(db, QStringLiteral("do $$ begin call novra_fis.pkg_inconsistencia_contabil_zera_inconsistencia(); "
                            "delete from novra_fis.inconsistencia_contabilizacao; end $$"));
    EXPECT_EQ(scalar(db, QStringLiteral("select (select count(*) from novra_fis.inconsistencia_pendente) + "
                                        "(select count(*) from novra_fis.inconsistencia_contabilizacao)"))
                  .toInt(),
              0);
}

// Checks the mapping under both settings of standard_conforming_strings, which change how
// backslashes in ordinary string literals are read. It uses one libpq session whose notices are
// collected. The first raw text is a live error; the other two carry DETAIL or LINE and caret
// lines that must be dropped.
TEST_F(RoutinesTest, ErrorMessagesReadAlikeWhetherLiteralsAreStandardOrNot)
{
    // Raw texts as the driver reports them, each with the SQLSTATE in parentheses.
    const struct {
        // QString members, unlike the other case tables, because the first raw text is built at
        // run time by failure().
        QString raw;
        QString message;
    } cases[] = {
        {failure(operador(),
                 QStringLiteral("do $$ begin call novra_pec.pkg_lote_abate_liberar_pesagem(8, 1); end $$")),
         QStringLiteral("Lote de abate 8 já foi liberado para o Faturamento e não pode ser reaberto.")},
        {QStringLiteral(
             "ERRO:  valor nulo na coluna \"peso1\" da relação \"carcaca_pesagem\" viola a restrição de "
             "não-nulo\nDETALHE:  Registro que falhou contém (1, null).\n(23502) QPSQL: Unable to create "
             "query"),
         QStringLiteral("O campo PESO1 é de preenchimento obrigatório.")},
        {QStringLiteral("ERROR:  relation \"novra_pec.x\" does not exist\nLINE 1: select * from novra_pec.x\n"
                        "                      ^\n(42P01) QPSQL: Unable to create query"),
         QStringLiteral("relation \"novra_pec.x\" does not exist")},
    };
    // A libpq session of its own, so that the server's warnings are seen.
    const std::unique_ptr<PGconn, decltype(&PQfinish)> conn(
        PQconnectdb(scratch.connInfo().toUtf8().constData()), &PQfinish);
    // Every later call uses conn, so the test stops here if the connection failed.
    ASSERT_EQ(PQstatus(conn.get()), CONNECTION_OK) << PQerrorMessage(conn.get());
    QStringList warnings;
    PQsetNoticeReceiver(
        conn.get(),
        [](void *out, const PGresult *r) {
            // Each notice or warning is appended with its full text. The list arrives through the
            // user pointer, because a capture-less lambda is converted to the plain function
            // pointer libpq expects.
            static_cast<QStringList *>(out)->append(QString::fromUtf8(PQresultErrorMessage(r)));
        },
        &warnings);
    // Binds at most one text parameter: the default, a null QByteArray, sends none. Types are
    // inferred by the server and results come back as text. A row-returning status is required,
    // and the value of row 0, column 0 is returned, or a null QString when there are no rows.
    const auto run = [&](const QByteArray &sql, const QByteArray &param = {}) {
        const char *values[] = {param.constData()};
        const std::unique_ptr<PGresult, decltype(&PQclear)> r(PQexecParams(conn.get(), sql.constData(),
                                                                           param.isNull() ? 0 : 1, nullptr,
                                                                           values, nullptr, nullptr, 0),
                                                              &PQclear);
        EXPECT_EQ(PQresultStatus(r.get()), PGRES_TUPLES_OK) << sql.constData() << PQerrorMessage(conn.get());
        return PQntuples(r.get()) > 0 ? QString::fromUtf8(PQgetvalue(r.get(), 0, 0)) : QString();
    };
    // set_config inside a SELECT is used instead of SET because run expects PGRES_TUPLES_OK, and
    // SET would return a command status. UTF8 matches the toUtf8 and fromUtf8 conversions on this
    // side.
    run("select set_config('client_encoding', 'UTF8', false)");
    // "off" first: the session keeps the routine's statements as first read.
    for (const char *setting : {"off", "on"}) {
        SCOPED_TRACE(setting);
        // The third argument false keeps the setting for the whole session rather than only the
        // current transaction.
        run(QByteArrayLiteral("select set_config('standard_conforming_strings', '") + setting + "', false)");
        for (const auto &c : cases)
            EXPECT_EQ(run("select novra.pkg_erro_mensagem_erro($1)", c.raw.toUtf8()).toStdString(),
                      c.message.toStdString())
                << c.raw.toStdString();
        // warnings is never cleared, so the check after "on" covers both passes.
        EXPECT_TRUE(warnings.isEmpty()) << warnings.join(u'\n').toStdString();
    }
}

} // namespace
