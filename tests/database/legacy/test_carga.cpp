// The legacy database as psql loaded it (install.sql and demo.sql under the legacy settings),
// the settings its sessions start with, and the error dialog's text on it.
#include "common/RotinasComuns.h"
#include "host/U_Erro.h"
#include "platform/ui/Modal.h"
#include "tests/database/legacy/ServidorLegado.h"
#include "tests/support/ModuleDatabaseTest.h"
#include "tests/support/TestDatabase.h"

#include <QDateTime>
#include <QPlainTextEdit>
#include <QSqlQuery>

#include <cstdlib>

using namespace pesagem;

namespace {

class CargaLegadaTest : public test::ModuleDatabaseTest {
protected:
    static QString valor(const QString &sql) { return test::scalar(s_db->db(), sql).toString(); }
};

TEST_F(CargaLegadaTest, TheSessionsStartWithTheLegacySettings)
{
    // What the module's sessions keep of the database's settings (they set DateStyle and the
    // time zone themselves, as the launcher does).
    EXPECT_EQ(valor(QStringLiteral("show server_encoding")), QStringLiteral("LATIN1"));
    EXPECT_EQ(valor(QStringLiteral("show standard_conforming_strings")), QStringLiteral("off"));
    EXPECT_EQ(valor(QStringLiteral("show default_transaction_isolation")), QStringLiteral("repeatable read"));
    EXPECT_EQ(valor(QStringLiteral("show extra_float_digits")), QStringLiteral("0"));
    EXPECT_EQ(valor(QStringLiteral("show TimeZone")), QString::fromLatin1(test::legado::kFusoHorario));
    // psql's session, as the files were loaded.
    EXPECT_EQ(test::testServer().queryValue(s_db->name(), QStringLiteral("show DateStyle")),
              QStringLiteral("SQL, MDY"));
    // The server's clock, as the module reads it, is the workstation's (both in the server's
    // zone), which the window's three-hour check relies on.
    EXPECT_LT(std::abs(common::DataServidor().secsTo(QDateTime::currentDateTime())), 60);
}

TEST_F(CargaLegadaTest, TheDemonstrationTextIsStoredAsWritten)
{
    EXPECT_EQ(valor(QStringLiteral("select razao_social from novra_fis.empresa where codigo_empresa = 1")),
              QStringLiteral("FRIGORÍFICO BOM GADO LTDA - MATRIZ"));
    EXPECT_EQ(
        valor(QStringLiteral("select descricao from novra_pec.tipificacao_gado where id_tipificacao_gado "
                             "= 2")),
        QStringLiteral("EXPORTAÇÃO"));
    // The last step of demo.sql sets every sequence past the demonstration's keys.
    EXPECT_EQ(valor(QStringLiteral("select last_value from novra_pec.sq_carcaca_pesagem")),
              valor(QStringLiteral("select max(id_carcaca_pesagem) from novra_pec.carcaca_pesagem")));
}

TEST_F(CargaLegadaTest, TheErrorDialogShowsTheDatabasesSentence)
{
    const auto falha = [](const QString &sql) {
        QSqlQuery q(s_db->db());
        EXPECT_FALSE(q.exec(sql)) << sql.toStdString();
        return q.lastError().text();
    };
    const struct {
        QString bruta;
        QString mensagem;
    } casos[] = {
        {falha(QStringLiteral(
             "insert into novra_pec.qualidade_carcaca (id_qualidade_carcaca, descricao) values (1, 'X')")),
         QStringLiteral("Registro duplicado: já existe um registro cadastrado com estes dados.")},
        {falha(QStringLiteral("do $$ begin call novra_pec.pkg_lote_abate_liberar_pesagem(8, 1); end $$")),
         QStringLiteral("Lote de abate 8 já foi liberado para o Faturamento e não pode ser reaberto.")},
    };
    host::TF_Erro erro;
    ui::ScopedModalRunner runner([](QWidget *) {});
    for (const auto &c : casos) {
        erro.Translate(c.bruta);
        EXPECT_EQ(erro.findChild<QPlainTextEdit *>(QStringLiteral("Memo1"))->toPlainText(), c.mensagem)
            << c.bruta.toStdString();
    }
}

} // namespace
