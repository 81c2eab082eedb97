// The error dialog's inconsistency branch when the accounting routine leaves the list empty,
// and the session handover's prefix removal, on rows that make each case show.
#include "host/ParametrosSessao.h"
#include "host/U_Erro.h"
#include "platform/ui/Modal.h"
#include "tests/support/ModuleDatabaseTest.h"
#include "tests/support/TestDatabase.h"

#include <QScopeGuard>

using namespace pesagem;

namespace {

class LimpezaTest : public test::ModuleDatabaseTest {
protected:
    // Row count of a table whose name is pasted into the SQL text; only fixed table names are
    // passed.
    static int conta(const QString &tabela)
    {
        return test::scalar(s_db->db(), QStringLiteral("select count(*) from ") + tabela).toInt();
    }
};

TEST_F(LimpezaTest, AnEmptyInconsistencyListShowsNothingAndTheCleanUpStillRuns)
{
    // A pending row that the copy leaves out: the list is empty after it, the pending table is not.
    test::exec(s_db->db(),
               QStringLiteral("create function public.descarta() returns trigger language plpgsql "
                              "as $$ begin return null; end $$"));
    // The trigger returns null, so every row inserted into the accounting table is dropped: the
    // list ends empty while the pending table still holds its row.
    test::exec(s_db->db(), QStringLiteral("create trigger descarta before insert on "
                                          "novra_fis.inconsistencia_contabilizacao for each row execute "
                                          "function public.descarta()"));
    // Drops the trigger and its function when the test ends, also when the ASSERT below returns
    // early, so later tests insert into the table normally.
    const auto remove = qScopeGuard([] {
        test::exec(s_db->db(),
                   QStringLiteral("drop trigger descarta on novra_fis.inconsistencia_contabilizacao"));
        test::exec(s_db->db(), QStringLiteral("drop function public.descarta()"));
    });
    test::exec(s_db->db(),
               QStringLiteral("insert into novra_fis.inconsistencia_pendente (codigo_empresa, data, chave, "
                              "especie, documento, descricao_erro) values (1, current_date, 'CH1', "
                              "'NF', 'DOC1', 'Conta contábil sem centro de custo.')"));
    ASSERT_EQ(conta(QStringLiteral("novra_fis.inconsistencia_pendente")), 1);

    host::TF_Erro erro;
    QStringList mostradas;
    ui::ScopedModalRunner runner([&](QWidget *w) { mostradas << w->objectName(); });
    // With nothing to list no window shows, yet the pending row is removed: the clean-up does not
    // depend on the list having rows.
    erro.Translate(QStringLiteral("ERROR:  P0001: CTB_ONLINE - inconsistência na contabilização"));
    EXPECT_TRUE(mostradas.isEmpty()) << mostradas.join(u' ').toStdString();
    EXPECT_EQ(conta(QStringLiteral("novra_fis.inconsistencia_contabilizacao")), 0);
    EXPECT_EQ(conta(QStringLiteral("novra_fis.inconsistencia_pendente")), 0) << "the clean-up ran";
}

TEST_F(LimpezaTest, ThePrefixIsRemovedOnlyInItsOwnCase)
{
    test::exec(s_db->db(), QStringLiteral("delete from novra.novra_session"));
    // Only upper-case *BDE* is removed, each time it occurs: the first name keeps its lower-case
    // *bde* and the second loses both prefixes. Each row becomes name=c_value ended by CRLF;
    // n_value is not written.
    test::exec(s_db->db(), QStringLiteral("insert into novra.novra_session (name, c_value, n_value) values "
                                          "('*BDE*A*bde*B', 'x', 1), ('*BDE*C*BDE*D', 'y', 2)"));
    EXPECT_EQ(host::ParametrosSessao(), QStringLiteral("A*bde*B=x\r\nCD=y\r\n"));
}

} // namespace
