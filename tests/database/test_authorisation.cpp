// What the server itself refuses, whatever the client checked: lot routines for a company the
// user may not work for, changes to the audit log, and guessing the role password.
#include "tests/support/TestDatabase.h"

#include <QSqlQuery>

using pesagem::test::exec;
using pesagem::test::scalar;
using pesagem::test::ScratchDatabase;

namespace {

class AuthorisationTest : public ::testing::Test {
protected:
    ScratchDatabase scratch{QStringLiteral("autorizacao_super")};

    QSqlDatabase superuser() const { return scratch.db(); }
    QSqlDatabase operador(const QString &connection = QStringLiteral("autorizacao_operador"))
    {
        return scratch.openConnection(connection, QStringLiteral("operador"));
    }
    /// Runs a statement that must fail and returns the driver's whole error text.
    static QString failure(const QSqlDatabase &db, const QString &sql)
    {
        QSqlQuery q(db);
        EXPECT_FALSE(q.exec(sql)) << sql.toStdString();
        return q.lastError().text();
    }
};

TEST_F(AuthorisationTest, LotRoutinesRefuseACompanyTheOperatorMayNotWorkFor)
{
    exec(superuser(),
         QStringLiteral(
             "delete from novra.usuario_empresa where usuario = 'OPERADOR' and codigo_empresa = 2"));
    QSqlDatabase db = operador();
    // Lot 9 and its rows 20 and 21 belong to company 2; lot 1 and its rows to company 1.
    const struct {
        const char *refused;
        const char *allowed;
    } cases[] = {
        // In the order that each allowed call finds lot 1 in the state it needs.
        {"call novra_pec.pkg_lote_abate_encerrar_pesagem(9, 1)",
         "call novra_pec.pkg_lote_abate_encerrar_pesagem(1, 1)"},
        {"call novra_pcp.pkg_quarteio_gera_quarteio_pesagem_carcaca(20, 0)",
         "call novra_pcp.pkg_quarteio_gera_quarteio_pesagem_carcaca(1, 0)"},
        {"call novra_pec.pkg_lote_abate_liberar_pesagem(9, 2)",
         "call novra_pec.pkg_lote_abate_liberar_pesagem(1, 1)"},
        {"call novra_pcp.pkg_quarteio_estorna_quart_pesagem_carcaca(20, 0)",
         "call novra_pcp.pkg_quarteio_estorna_quart_pesagem_carcaca(1, 0)"},
    };
    for (const auto &c : cases) {
        const QString error = failure(db, QString::fromUtf8(c.refused));
        EXPECT_TRUE(error.contains(
            QStringLiteral("O usuário OPERADOR não tem permissão na empresa 2 do lote de abate 9.")))
            << c.refused << "\n"
            << error.toStdString();
        exec(db, QString::fromUtf8(c.allowed));
    }
    // Nothing of company 2 changed.
    EXPECT_TRUE(
        scalar(superuser(),
               QStringLiteral("select data_encerramento from novra_pec.lote_abate where id_lote_abate = 9"))
            .isNull());
    EXPECT_EQ(
        scalar(superuser(),
               QStringLiteral("select count(*) from novra_pcp.estoque_quarteio where id_lote_abate = 9"))
            .toInt(),
        0);

    // Given the permission back, the operator closes the lot.
    exec(
        superuser(),
        QStringLiteral("insert into novra.usuario_empresa (usuario, codigo_empresa) values ('OPERADOR', 2)"));
    exec(db, QStringLiteral("call novra_pec.pkg_lote_abate_encerrar_pesagem(9, 2)"));
    EXPECT_EQ(scalar(superuser(),
                     QStringLiteral(
                         "select usuario_encerramento from novra_pec.lote_abate where id_lote_abate = 9"))
                  .toString(),
              QStringLiteral("OPERADOR"));
}

TEST_F(AuthorisationTest, AuditRowsAreAddedButNeverChangedOrRemoved)
{
    QSqlDatabase db = operador();
    exec(db, QStringLiteral("insert into novra.log_novra (usuario, data, form, action, observacao) "
                            "values (user, localtimestamp, 'F_CarcacaPesagem', 'update', 'registro')"));
    for (const char *sql :
         {"update novra.log_novra set observacao = 'apagado'", "delete from novra.log_novra"}) {
        const QString error = failure(db, QString::fromUtf8(sql));
        EXPECT_TRUE(error.contains(QStringLiteral("permission denied"))) << sql << "\n"
                                                                         << error.toStdString();
    }
    // Not through the role either.
    exec(db, QStringLiteral("set role novra_user"));
    failure(db, QStringLiteral("delete from novra.log_novra"));
    EXPECT_EQ(scalar(superuser(),
                     QStringLiteral("select count(*) from novra.log_novra where observacao = 'registro'"))
                  .toInt(),
              1);
}

TEST_F(AuthorisationTest, AnAuditRowCarriesTheLoginThatWroteItAndTheServersClockWhateverItSays)
{
    // Any login with the insert right may write any user name and date; also the two columns
    // that tell who really wrote the row, which the server fills in on its own.
    QSqlDatabase db = operador();
    const QString forjada =
        QStringLiteral("insert into novra.log_novra (usuario, data, form, action, observacao, usuario_sessao,"
                       " data_servidor) values ('CHEFE', timestamp '2001-01-01 08:00', 'F_CarcacaPesagem',"
                       " 'Encerrar', '%1', 'CHEFE', timestamptz '2001-01-01 08:00+00')");
    exec(db, forjada.arg(QStringLiteral("forjada")));
    exec(db, QStringLiteral("set role novra_user"));
    exec(db, QStringLiteral("set time zone 'Pacific/Kiritimati'")); // a clock of its own choosing
    exec(db, forjada.arg(QStringLiteral("forjada sob o papel")));
    for (const char *observacao : {"forjada", "forjada sob o papel"}) {
        const QString linha =
            scalar(superuser(),
                   QStringLiteral("select usuario || '|' || data || '|' || usuario_sessao || '|' ||"
                                  " (abs(extract(epoch from clock_timestamp() - data_servidor)) < 600)"
                                  " from novra.log_novra where observacao = '%1'")
                       .arg(QString::fromUtf8(observacao)))
                .toString();
        EXPECT_EQ(linha, QStringLiteral("CHEFE|2001-01-01 08:00:00|operador|true")) << observacao;
    }
}

TEST_F(AuthorisationTest, TheRolePasswordIsSaltedAndSlowAndWrongGuessesAreCountedPerSession)
{
    // Salted Blowfish: what crypt(password, gen_salt('bf', 8)) stores.
    const QString hash =
        scalar(superuser(),
               QStringLiteral("select senha_hash from novra.senha_papel where papel = 'NOVRA_USER'"))
            .toString();
    EXPECT_TRUE(hash.startsWith(QStringLiteral("$2a$08$"))) << hash.toStdString();
    EXPECT_EQ(hash.size(), 60);

    QSqlDatabase db = operador();
    for (int i = 0; i < 5; ++i) {
        const QString wrong =
            failure(db, QStringLiteral("call novra.set_role_novra_user('errada%1')").arg(i));
        EXPECT_TRUE(wrong.contains(QStringLiteral("Senha do papel NOVRA_USER inválida.")))
            << wrong.toStdString();
    }
    // The failed calls were counted although each of them failed; now the right one is refused too.
    const QString blocked = failure(db, QStringLiteral("call novra.set_role_novra_user('novra')"));
    EXPECT_TRUE(blocked.contains(QStringLiteral("errada vezes demais nesta sessão")))
        << blocked.toStdString();
    EXPECT_EQ(scalar(db, QStringLiteral("select current_user")).toString(), QStringLiteral("operador"));

    // Another session starts afresh.
    QSqlDatabase other = operador(QStringLiteral("autorizacao_outra"));
    exec(other, QStringLiteral("call novra.set_role_novra_user('novra')"));
    EXPECT_EQ(scalar(other, QStringLiteral("select current_user")).toString(), QStringLiteral("novra_user"));
    // The counts of wrong guesses are nobody's to read or reset.
    failure(other, QStringLiteral("delete from novra.senha_papel_falha"));
}

} // namespace
