// The common routines against the private database, through the module's Database1 attached
// to a test connection as DBSync attaches the host's.
#include "common/RotinasComuns.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "tests/support/ModuleDatabaseTest.h"
#include "tests/support/TestDatabase.h"

#include <unistd.h>

using namespace pesagem;
using pesagem::test::ScratchDatabase;

namespace {

class RotinasTest : public test::ModuleDatabaseTest {
protected:
    static QString computerNameUpper()
    {
        // The zeroed buffer and the size minus one keep the name null-terminated even when
        // gethostname truncates it.
        char name[256] = {};
        ::gethostname(name, sizeof name - 1);
        // The expected terminal name is the host name cut to 15 characters and upper-cased with
        // the same routine.
        return common::MaiusculasAscii(QString::fromLocal8Bit(name).left(15));
    }
};

TEST_F(RotinasTest, NomeEmpresaOfZeroOrLessDoesNotTouchTheDatabase)
{
    // With the database detached, this shows that codes 0 and -1 are answered without any query.
    s_database->detach();
    EXPECT_EQ(common::NomeEmpresa(0), QStringLiteral("<Todas>"));
    EXPECT_EQ(common::NomeEmpresa(-1), QStringLiteral("<Todas>"));
    // Reattaches the test connection so later tests find the database attached.
    s_database->attach(s_db->connectionName());
}

TEST_F(RotinasTest, NomeEmpresaUpperCasesOnlyAToZ)
{
    test::exec(s_db->db(),
               QStringLiteral("update novra_fis.empresa set razao_social = 'Frigorífico ção ltda' "
                              "where codigo_empresa = 2"));
    // Only a to z are upper-cased; í, ç and ã keep their case.
    EXPECT_EQ(common::NomeEmpresa(2), QStringLiteral("FRIGORíFICO çãO LTDA"));
    // A company code with no row gives an empty string.
    EXPECT_EQ(common::NomeEmpresa(999), QString());
}

TEST_F(RotinasTest, ProximoSequencialTrimsTheNameAndReplacesEveryFailure)
{
    const double a = common::ProximoSequencial(QStringLiteral(" \tnovra_pec.sq_carcaca_pesagem \n"));
    const double b = common::ProximoSequencial(QStringLiteral("novra_pec.sq_carcaca_pesagem"));
    // Both calls reach the same sequence despite the tab, spaces and newline, and each call
    // advances it by one.
    EXPECT_EQ(b, a + 1);
    try {
        common::ProximoSequencial(QStringLiteral("  SEQ_X  "));
        FAIL() << "a missing sequence must fail";
    } catch (const std::exception &e) {
        // The message uses the trimmed name.
        EXPECT_STREQ(e.what(), "Sequence SEQ_X não existe!");
    }
    try {
        // A name carrying a quote and a second statement is reported as a missing sequence.
        common::ProximoSequencial(QStringLiteral("x'); drop table novra_pec.lote_abate; --"));
        FAIL() << "a bad name must fail";
    } catch (const std::exception &e) {
        EXPECT_EQ(QString::fromUtf8(e.what()),
                  QStringLiteral("Sequence x'); drop table novra_pec.lote_abate; -- não existe!"));
    }
    // The table the injected text names still has rows.
    EXPECT_GT(test::scalar(s_db->db(), QStringLiteral("select count(*) from novra_pec.lote_abate")).toInt(),
              0);
}

TEST_F(RotinasTest, BuscaCampo)
{
    // Key 1 with no condition gives "BOI".
    EXPECT_EQ(common::BuscaCampo(QStringLiteral("NOVRA_PEC.ESPECIE_GADO"), QStringLiteral("DESCRICAO"),
                                 QStringLiteral("ID_ESPECIE_GADO"), QString(), 1.0)
                  .toString(),
              QStringLiteral("BOI"));
    // The condition is added on its own line; a row it excludes gives null.
    EXPECT_EQ(common::BuscaCampo(QStringLiteral("NOVRA_PEC.ESPECIE_GADO"), QStringLiteral("DESCRICAO"),
                                 QStringLiteral("ID_ESPECIE_GADO"), QStringLiteral("ATIVO = 1"), 2.0)
                  .toString(),
              QStringLiteral("VACA"));
    // With the ATIVO = 1 condition, key 5 gives an invalid variant.
    EXPECT_FALSE(common::BuscaCampo(QStringLiteral("NOVRA_PEC.ESPECIE_GADO"), QStringLiteral("DESCRICAO"),
                                    QStringLiteral("ID_ESPECIE_GADO"), QStringLiteral("ATIVO = 1"), 5.0)
                     .isValid());
    // A key with no row gives an invalid variant.
    EXPECT_FALSE(common::BuscaCampo(QStringLiteral("NOVRA_PEC.ESPECIE_GADO"), QStringLiteral("DESCRICAO"),
                                    QStringLiteral("ID_ESPECIE_GADO"), QString(), 12345.0)
                     .isValid());
    // The value is bound, never spliced into the statement.
    EXPECT_FALSE(common::BuscaCampo(QStringLiteral("NOVRA_PEC.ESPECIE_GADO"), QStringLiteral("DESCRICAO"),
                                    QStringLiteral("DESCRICAO"), QString(), QStringLiteral("x' or '1'='1"))
                     .isValid());
}

TEST_F(RotinasTest, ValorConfiguracaoEmpresaUsuarioData)
{
    // A setting's value can be read as a number; the lower-case name below still finds its
    // setting.
    EXPECT_EQ(common::ValorConfiguracao(QStringLiteral("VERSAO_CONTROLE_ESTOQUE")).toDouble(), 1.0);
    EXPECT_EQ(common::ValorConfiguracao(QStringLiteral("gerar_estoque_abate")).toString(),
              QStringLiteral("E"));
    // An unknown setting throws rather than returning a null value.
    EXPECT_THROW(common::ValorConfiguracao(QStringLiteral("NO_SUCH_SETTING")), std::exception);
    EXPECT_EQ(common::EmpresaAtual(), 1);
    // The login is returned upper-cased.
    EXPECT_EQ(common::UsuarioAtual(), QStringLiteral("POSTGRES"));
    // The server clock must be within five seconds of the local one.
    EXPECT_LE(qAbs(common::DataServidor().secsTo(QDateTime::currentDateTime())), 5);
}

TEST_F(RotinasTest, GravaLogAuditoriaWritesOnlyUnderItsThreeConditions)
{
    auto logs = [] {
        return test::scalar(s_db->db(), QStringLiteral("select count(*) from novra.log_novra")).toInt();
    };
    auto setting = [](const QString &v) {
        test::exec(s_db->db(), QStringLiteral("update novra.config_novra set ativa_log_auditoria = ") + v);
    };
    // Every check below compares the log count with this starting value.
    const int before = logs();

    setting(QStringLiteral("0"));
    common::GravaLogAuditoria(QStringLiteral("log"), QStringLiteral("ação"), QStringLiteral("F_X"));
    // Before MarcaJanelaEntrada nothing is written, even with the setting at 0.
    EXPECT_EQ(logs(), before) << "no entry window yet";

    common::MarcaJanelaEntrada();
    setting(QStringLiteral("1"));
    common::GravaLogAuditoria(QStringLiteral("log"), QStringLiteral("ação"), QStringLiteral("F_X"));
    EXPECT_EQ(logs(), before) << "auditing switched off";
    setting(QStringLiteral("null"));
    common::GravaLogAuditoria(QStringLiteral("log"), QStringLiteral("ação"), QStringLiteral("F_X"));
    // With the entry window marked, values 1 and null of ativa_log_auditoria write nothing.
    EXPECT_EQ(logs(), before) << "no setting";

    setting(QStringLiteral("0"));
    common::GravaLogAuditoria(QStringLiteral("Lote 1 encerrado; 'x'"), QStringLiteral("Encerrar"),
                              QStringLiteral("F_CarcacaPesagem"));
    // Only the value 0 lets the record through.
    EXPECT_EQ(logs(), before + 1);
    // Quote and semicolon are stored as given, with the current user in upper case.
    EXPECT_EQ(
        test::scalar(s_db->db(),
                     QStringLiteral("select observacao || '|' || action || '|' || form || '|' || usuario "
                                    "from novra.log_novra order by data desc limit 1"))
            .toString(),
        QStringLiteral("Lote 1 encerrado; 'x'|Encerrar|F_CarcacaPesagem|POSTGRES"));
    EXPECT_EQ(test::scalar(s_db->db(), QStringLiteral("select usuario_sessao = session_user and data_servidor"
                                                      " is not null from novra.log_novra order by data desc"
                                                      " limit 1"))
                  .toBool(),
              true)
        << "the server notes the login and its clock beside the module's row";

    // Text that would close a server block is written as it is. A record the server refuses
    // stops the audited action with a sentence, never silently; inside a transaction only the
    // record is undone, and the session's work is committed with the next record.
    common::GravaLogAuditoria(QStringLiteral("fim $bloco$ e $$"), QStringLiteral("a"), QStringLiteral("F"));
    // Dollar-quote markers in the text do not stop the record from being written.
    EXPECT_EQ(logs(), before + 2);
    const auto recusado = [] {
        try {
            // The 200-character form name is longer than the server's column, so the insert is
            // refused.
            common::GravaLogAuditoria(QStringLiteral("log"), QStringLiteral("a"),
                                      QString(200, QLatin1Char('F')));
        } catch (const db::DbError &e) {
            return QString::fromUtf8(e.what());
        }
        return QString();
    };
    const QString frase = recusado();
    // The failure is a DbError whose text is a Portuguese sentence, without the server's "ERROR".
    EXPECT_TRUE(frase.startsWith(QStringLiteral("O registro de auditoria não pôde ser gravado (")) &&
                frase.endsWith(QStringLiteral("); nada foi feito.")) &&
                !frase.contains(QStringLiteral("ERROR")))
        << frase.toStdString();
    EXPECT_EQ(logs(), before + 2) << "a form name longer than its column is refused by the server";
    // An update inside an open transaction checks that a refused record undoes only itself.
    s_database->startTransaction();
    test::exec(s_db->db(),
               QStringLiteral(
                   "update novra_pec.especie_gado set descricao = 'BOI GORDO' where id_especie_gado = 1"));
    EXPECT_FALSE(recusado().isEmpty());
    ASSERT_TRUE(s_database->inTransaction()) << "a refused record leaves the transaction usable";
    common::GravaLogAuditoria(QStringLiteral("log"), QStringLiteral("a"), QStringLiteral("F"));
    // The next accepted record ends the transaction by committing it, and the earlier update is
    // kept.
    EXPECT_FALSE(s_database->inTransaction());
    EXPECT_EQ(logs(), before + 3);
    EXPECT_EQ(
        test::scalar(s_db->db(),
                     QStringLiteral("select descricao from novra_pec.especie_gado where id_especie_gado = 1"))
            .toString(),
        QStringLiteral("BOI GORDO"));
    const int depois = logs();

    // The enterprise system's own account writes nothing.
    test::exec(s_db->db(),
               QStringLiteral("do $$ begin if not exists (select 1 from pg_roles where rolname = 'novra') "
                              "then create role novra login; end if; end $$"));
    // Creates the role only when missing, then makes sure it can log in and has the module's
    // grants.
    test::exec(s_db->db(), QStringLiteral("alter role novra login"));
    test::exec(s_db->db(), QStringLiteral("grant novra_user to novra"));
    s_db->openConnection(QStringLiteral("as_novra"), QStringLiteral("novra"));
    s_database->detach();
    s_database->attach(QStringLiteral("as_novra"));
    // Under that login the current user reads as "NOVRA".
    EXPECT_EQ(common::UsuarioAtual(), QStringLiteral("NOVRA"));
    common::GravaLogAuditoria(QStringLiteral("log"), QStringLiteral("a"), QStringLiteral("F"));
    s_database->detach();
    s_db->closeConnection(QStringLiteral("as_novra"));
    // Goes back to the default connection before checking that no record was added.
    s_database->attach(s_db->connectionName());
    EXPECT_EQ(logs(), depois);
}

TEST_F(RotinasTest, DataSetAlterado)
{
    // A null dataset counts as unchanged.
    EXPECT_FALSE(common::DataSetAlterado(nullptr));
    db::Query q;
    q.addField(QStringLiteral("ID"), db::FieldClass::Float);
    q.addField(QStringLiteral("NOME"), db::FieldClass::Text, 30);
    q.addField(QStringLiteral("OBS"), db::FieldClass::LargeText);
    EXPECT_FALSE(common::DataSetAlterado(&q)) << "closed";
    q.createTable();
    // A table with no rows has no current record to compare.
    EXPECT_FALSE(common::DataSetAlterado(&q)) << "no current record";

    q.append();
    // A new record counts as changed only once a field holds a value.
    EXPECT_FALSE(common::DataSetAlterado(&q)) << "insert, all null";
    q.fieldByName(QStringLiteral("NOME")).setAsString(QStringLiteral("a"));
    EXPECT_TRUE(common::DataSetAlterado(&q)) << "insert, one character typed";
    q.fieldByName(QStringLiteral("ID")).setAsFloat(1);
    q.post();
    // After post the dataset is browsing again, so it counts as unchanged.
    EXPECT_FALSE(common::DataSetAlterado(&q)) << "browse";

    q.edit();
    EXPECT_FALSE(common::DataSetAlterado(&q)) << "edit, nothing changed";
    q.fieldByName(QStringLiteral("ID")).setAsFloat(1);
    // Writing the value a field already holds counts as no change.
    EXPECT_FALSE(common::DataSetAlterado(&q)) << "edit, same value written again";
    q.fieldByName(QStringLiteral("ID")).setAsFloat(2);
    EXPECT_TRUE(common::DataSetAlterado(&q)) << "edit, value changed";
    q.cancel();

    q.edit();
    q.fieldByName(QStringLiteral("OBS")).setAsString(QStringLiteral("texto longo"));
    // A large text field counts as changed once written in the current edit.
    EXPECT_TRUE(common::DataSetAlterado(&q)) << "large text written in this edit";
    q.cancel();
}

TEST_F(RotinasTest, NomeTerminal)
{
    const QString computer = computerNameUpper();
    // Each pair is a ClientName value and the expected terminal name; a null QByteArray means the
    // variable is unset. Every case but the last two falls back to the computer name; the last two
    // keep their spaces and have only a to z upper-cased.
    const QList<std::pair<QByteArray, QString>> cases{
        {QByteArray(), computer},
        {QByteArray("Console"), computer},
        {QByteArray("MS Sans Serif"), computer},
        {QByteArray("abc"), computer},
        {QByteArray("  abc  "), computer},
        {QByteArray("pc?01"), computer},
        {QByteArray("pc-\xc3\xbf"
                    "01"),
         computer},
        {QByteArray(" pc-01 "), QStringLiteral(" PC-01 ")},
        {QByteArray("balança-3"), QStringLiteral("BALANçA-3")},
    };
    for (const auto &[env, expected] : cases) {
        if (env.isNull())
            qunsetenv("ClientName");
        else
            qputenv("ClientName", env);
        EXPECT_EQ(common::NomeTerminal(), expected) << env.toStdString();
    }
    // Removes the variable so later tests do not see the last value.
    qunsetenv("ClientName");
}

} // namespace
