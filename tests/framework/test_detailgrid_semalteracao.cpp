// The record editor under the no-update permission: a change typed into an edit and posted
// into the cache by a click on another row of the read-only grid never reaches the database.
#include "framework/C_DetailGrid5.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/UpdateSql.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/DbEdit.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Guard.h"
#include "platform/ui/Modal.h"
#include "tests/support/ModuleDatabaseTest.h"
#include "tests/support/Operator.h"
#include "tests/support/TestDatabase.h"

#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using namespace pesagem;
using framework::TF_DetailGrid5;

namespace {

// An editor form whose edit bound to NOME and whose grid both sit on the one query handed in. A
// click on a grid row therefore moves the record the edit is showing.
class TF_DetalheSemAlteracao : public TF_DetailGrid5 {
public:
    explicit TF_DetalheSemAlteracao(db::Query *query)
    {
        setObjectName(QStringLiteral("F_DetalheSemAlteracao"));
        auto *layout = new QVBoxLayout(clientArea());
        EditNome = new ui::DbEdit(clientArea());
        EditNome->setObjectName(QStringLiteral("EditNome"));
        EditNome->bind(query, QStringLiteral("NOME"));
        layout->addWidget(EditNome);
        DBGrid1 = new ui::DataGrid(clientArea());
        DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
        DBGrid1->setQuery(query);
        layout->addWidget(DBGrid1);
        FirstTabField = EditNome;
    }
    // Both controls are public so the test can type into the edit and click the grid directly.
    ui::DbEdit *EditNome;
    ui::DataGrid *DBGrid1;
};

// Every test gets its own database holding three rows. The connected user is marked no_update = 1,
// and the query keeps cached updates.
class DetalheSemAlteracaoTest : public test::FreshModuleDatabaseTest {
protected:
    DetalheSemAlteracaoTest() : FreshModuleDatabaseTest(QStringLiteral("detalhe_sem_alteracao_host")) {}
    void SetUp() override
    {
        FreshModuleDatabaseTest::SetUp();
        ui::setErrorHandler(nullptr);
        test::exec(m_db->db(), QStringLiteral("create table public.sem_alteracao (id numeric primary key, "
                                              "nome varchar(30) not null)"));
        test::exec(m_db->db(),
                   QStringLiteral("insert into public.sem_alteracao values (1, 'Boi'), (2, 'Vaca'), "
                                  "(3, 'Novilho')"));
        // The upsert sets no_update = 1 whether or not the user already has a parameter row.
        test::exec(m_db->db(),
                   QStringLiteral("insert into novra.usuario_parametro (usuario, no_update) values "
                                  "(upper(novra.usuario_conectado()), 1) on conflict (usuario) do "
                                  "update set no_update = 1"));
        // Only modify and delete SQL are set. Both find the row by its old id, and the test never
        // inserts.
        m_upd.modifySql() << QStringLiteral(
            "UPDATE public.sem_alteracao SET nome = :NOME WHERE id = :OLD_ID");
        m_upd.deleteSql() << QStringLiteral("DELETE FROM public.sem_alteracao WHERE id = :OLD_ID");
        m_query = std::make_unique<db::Query>(QStringLiteral("Data_Base"));
        m_query->setObjectName(QStringLiteral("MainTable"));
        m_query->sql() << QStringLiteral("SELECT id, nome FROM public.sem_alteracao ORDER BY id");
        // With cached updates a posted change stays in the query until it is applied.
        // updatesPending reports whether any such change is waiting.
        m_query->setCachedUpdates(true);
        m_query->setUpdateObject(&m_upd);
        m_query->open();
    }
    void TearDown() override
    {
        m_query.reset();
        FreshModuleDatabaseTest::TearDown();
    }
    // Reads the name straight from the table, not from the query's cache, so it shows only what
    // reached the database. The last test expects an empty name once the row is gone.
    QString nome(int id) const
    {
        return test::scalar(m_db->db(),
                            QStringLiteral("select nome from public.sem_alteracao where id = %1").arg(id))
            .toString();
    }

    db::UpdateSql m_upd;
    std::unique_ptr<db::Query> m_query;
};

TEST_F(DetalheSemAlteracaoTest, AChangePostedByMovingInTheGridIsDiscardedWhenTheEditorCloses)
{
    TF_DetalheSemAlteracao editor(m_query.get());
    // Answers Yes to every dialog and records each one. The empty record list checked later proves
    // that closing raised no question.
    ui::ScopedDialogResponder dialogos(ui::DialogSeam::always(ui::Button::Yes));
    bool postou = false;
    // The runner gets the window that AlteraRegistro shows modally, so the whole interaction
    // happens inside this body.
    ui::ScopedModalRunner runner([&](QWidget *w) {
        ASSERT_TRUE(test::showActive(w));
        // The save button is already disabled here because of the no-update permission.
        EXPECT_FALSE(w->findChild<QToolButton *>(QStringLiteral("B_Grava"))->isEnabled());
        editor.EditNome->setFocus();
        // Selecting first makes the typed text replace the current name, "Boi", instead of being
        // added to it.
        editor.EditNome->selectAll();
        QTest::keyClicks(editor.EditNome, QStringLiteral("Mudado"));
        // a click on the second row of the read-only grid posts the typed name into the cache
        QAbstractItemView *grade = editor.DBGrid1;
        // Row index 1 is the second record. Leaving row 0 for it posts the typed name into the
        // cache.
        const QRect linha2 = grade->visualRect(grade->model()->index(1, 0));
        QTest::mouseClick(grade->viewport(), Qt::LeftButton, {}, linha2.center());
        // This is read before B_Sair is clicked, because closing the editor is expected to clear
        // the pending change.
        postou = m_query->updatesPending();
        w->findChild<QToolButton *>(QStringLiteral("B_Sair"))->click();
    });
    // The editor starts on id 1, "Boi".
    m_query->first();
    editor.AlteraRegistro(*m_query);
    EXPECT_TRUE(postou) << "the click did post the change into the cache";
    EXPECT_TRUE(dialogos.records().isEmpty()) << "closing asks nothing";
    // No change is pending after the close, and the first row reads "Boi" again. The change was
    // thrown away, not applied.
    EXPECT_FALSE(m_query->updatesPending());
    m_query->first();
    EXPECT_EQ(m_query->fieldByName(QStringLiteral("NOME")).asString(), QStringLiteral("Boi"));

    // a later deletion on the same query writes nothing else
    ASSERT_TRUE(m_query->locate(QStringLiteral("ID"), 3.0));
    ui::guard([&] { editor.ExcluiRegistro(*m_query, false, 6); });
    // Deleting row 3 must leave row 1 unchanged in the database.
    EXPECT_EQ(nome(1), QStringLiteral("Boi"));
    EXPECT_TRUE(nome(3).isEmpty()) << "the deletion itself went through";
}

} // namespace
