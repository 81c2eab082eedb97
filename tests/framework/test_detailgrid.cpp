// The record editor on screen, over a table of its own on the private database: the save
// question on close, the read-only pass under the no-update permission, saving and deleting
// in one transaction with OnCommit, the field check before a save, the sort by a column title,
// the keyboard and the translated texts.
#include "framework/C_DetailGrid5.h"
#include "framework/ExitHandler.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/db/TempQuery.h"
#include "platform/db/UpdateSql.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/DbEdit.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Guard.h"
#include "platform/ui/LangDispatcher.h"
#include "platform/ui/Modal.h"
#include "tests/support/ModuleDatabaseTest.h"
#include "tests/support/Operator.h"
#include "tests/support/TestDatabase.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QMenu>
#include <QPointer>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

using namespace pesagem;
using framework::TF_DetailGrid5;
using ui::Button;

namespace {

/// A record editor as the module's editors are built: three data edits, a lookup button, a
/// check box and a grid over the edited query.
class TF_DetalheTeste : public TF_DetailGrid5 {
public:
    // Every control is created inside clientArea(). The query is borrowed from the fixture, which
    // keeps it alive longer than the editor.
    explicit TF_DetalheTeste(db::Query *query)
    {
        setObjectName(QStringLiteral("F_DetalheTeste"));
        setWindowTitle(QStringLiteral("Detalhe de teste"));
        auto *layout = new QVBoxLayout(clientArea());
        // The edits are laid out in the order Id, Nome, Quantidade. The keyboard test expects
        // Return in EditNome to move on to EditQuantidade.
        EditId = addEdit(layout, QStringLiteral("EditId"), query, QStringLiteral("ID"));
        EditNome = addEdit(layout, QStringLiteral("EditNome"), query, QStringLiteral("NOME"));
        EditQuantidade =
            addEdit(layout, QStringLiteral("EditQuantidade"), query, QStringLiteral("QUANTIDADE"));
        // bNome has no action of its own. It exists so the no-update test can check that an
        // enabled button is disabled and then restored.
        bNome = new QToolButton(clientArea());
        bNome->setObjectName(QStringLiteral("bNome"));
        layout->addWidget(bNome);
        CheckAtivo = new QCheckBox(QStringLiteral("Ativo"), clientArea());
        CheckAtivo->setObjectName(QStringLiteral("CheckAtivo"));
        layout->addWidget(CheckAtivo);
        // The grid's two columns put NOME at index 1 and ID at index 0, which are the indexes the
        // CliqueTitulo test clicks.
        DBGrid1 = new ui::DataGrid(clientArea());
        DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
        DBGrid1->setQuery(query);
        ui::GridColumn id, nome;
        id.fieldName = QStringLiteral("ID");
        nome.fieldName = QStringLiteral("NOME");
        DBGrid1->setColumns({id, nome});
        layout->addWidget(DBGrid1);
        // Focus starts on EditNome rather than EditId; the shortcut test asserts this.
        FirstTabField = EditNome;
    }

    // Counts FormShow calls. Tests use it to see when saving and starting a new row prepares the
    // window as on show, and whether the show handler was taken away.
    int showCount = 0;
    ui::DbEdit *EditId, *EditNome, *EditQuantidade;
    QToolButton *bNome;
    QCheckBox *CheckAtivo;
    ui::DataGrid *DBGrid1;

protected:
    void FormShow() override
    {
        // The base show logic runs first, so the count goes up only once it has finished.
        TF_DetailGrid5::FormShow();
        ++showCount;
    }

private:
    ui::DbEdit *addEdit(QVBoxLayout *layout, const QString &name, db::Query *query, const QString &field)
    {
        auto *edit = new ui::DbEdit(clientArea());
        edit->setObjectName(name);
        edit->bind(query, field);
        layout->addWidget(edit);
        return edit;
    }
};

// The suite shares s_db and s_database, so each test has to leave the tables, the no-update
// setting and the transaction state as it found them.
class DetailGridTest : public test::ModuleDatabaseTest {
protected:
    // The tables are created once per suite. The child table's foreign key lets a delete be
    // refused by the server, and the log table is written from OnCommit to show the rollback.
    static void SetUpTestSuite()
    {
        ModuleDatabaseTest::SetUpTestSuite();
        test::exec(s_db->db(), QStringLiteral("create table public.detalhe_teste ("
                                              " id numeric primary key, nome varchar(30) not null,"
                                              " quantidade numeric)"));
        test::exec(s_db->db(), QStringLiteral("create table public.detalhe_teste_filho ("
                                              " id_pai numeric references public.detalhe_teste (id))"));
        test::exec(s_db->db(), QStringLiteral("create table public.detalhe_teste_log (texto varchar(60))"));
    }

    void SetUp() override
    {
        ui::setErrorHandler(nullptr); // failures reach a plain error dialog, answered by the seam
        // Child rows are deleted before parent rows, because the foreign key rejects the reverse
        // order.
        test::exec(s_db->db(), QStringLiteral("delete from public.detalhe_teste_filho"));
        test::exec(s_db->db(), QStringLiteral("delete from public.detalhe_teste_log"));
        test::exec(s_db->db(), QStringLiteral("delete from public.detalhe_teste"));
        test::exec(s_db->db(),
                   QStringLiteral("insert into public.detalhe_teste values (1, 'Boi', 10), (2, 'Vaca', 20)"));
        // Every test starts with updates allowed, whatever the previous test left.
        setNoUpdate(0);

        // :OLD_ID binds the key as it was before editing, so an edit that changes ID still updates
        // and deletes the right row.
        m_upd = std::make_unique<db::UpdateSql>();
        m_upd->insertSql() << QStringLiteral("INSERT INTO public.detalhe_teste (id, nome, quantidade)")
                           << QStringLiteral("VALUES (:ID, :NOME, :QUANTIDADE)");
        m_upd->modifySql() << QStringLiteral("UPDATE public.detalhe_teste")
                           << QStringLiteral("   SET id = :ID, nome = :NOME, quantidade = :QUANTIDADE")
                           << QStringLiteral(" WHERE id = :OLD_ID");
        m_upd->deleteSql() << QStringLiteral("DELETE FROM public.detalhe_teste WHERE id = :OLD_ID");
        m_query = std::make_unique<db::Query>(QStringLiteral("Data_Base"));
        m_query->setObjectName(QStringLiteral("MainTable"));
        // The select is wrapped as SELECT * FROM(...) Q so the sort rewrite can append its WHERE
        // and ORDER BY lines after it, the same shape as the OrdenaPor cases.
        m_query->sql() << QStringLiteral("SELECT * FROM(")
                       << QStringLiteral("  SELECT id, nome, quantidade FROM public.detalhe_teste")
                       << QStringLiteral(") Q");
        // With cached updates, edits wait in the query until they are applied. The tests check
        // updatesPending() to see them applied or discarded.
        m_query->setCachedUpdates(true);
        m_query->setUpdateObject(m_upd.get());
        m_query->open();
        m_editor = std::make_unique<TF_DetalheTeste>(m_query.get());
    }
    // The editor is destroyed before the query it points to, and the query before the update
    // object it uses. A transaction still open at this point is reported and then rolled back so
    // the next test starts clean.
    void TearDown() override
    {
        m_editor.reset();
        m_query.reset();
        m_upd.reset();
        EXPECT_FALSE(s_database->inTransaction());
        s_database->rollback();
        setNoUpdate(0);
    }

    // Upserts the current user's no_update value under the upper-cased user name. A repeated call
    // overwrites the value instead of failing on the key.
    static void setNoUpdate(int value)
    {
        test::exec(s_db->db(),
                   QStringLiteral("insert into novra.usuario_parametro (usuario, no_update)"
                                  " values (upper(novra.usuario_conectado()), ?)"
                                  " on conflict (usuario) do update set no_update = excluded.no_update"),
                   {value});
    }
    // Returns an invalid QVariant when the row is missing; the delete test relies on this through
    // isValid().
    static QVariant nomeNoBanco(int id)
    {
        return test::scalar(s_db->db(), QStringLiteral("select nome from public.detalhe_teste where id = ?"),
                            {id});
    }
    static int linhasNoBanco()
    {
        return test::scalar(s_db->db(), QStringLiteral("select count(*) from public.detalhe_teste")).toInt();
    }
    // Keeps, in order, the texts of only the dialogs of the given kind.
    static QStringList textos(const QList<ui::DialogRecord> &records, ui::MsgKind kind)
    {
        QStringList out;
        for (const ui::DialogRecord &r : records)
            if (r.kind == kind)
                out << r.text;
        return out;
    }

    db::Query &query() { return *m_query; }
    TF_DetalheTeste &editor() { return *m_editor; }

    std::unique_ptr<db::UpdateSql> m_upd;
    std::unique_ptr<db::Query> m_query;
    std::unique_ptr<TF_DetalheTeste> m_editor;
};

const QString PerguntaGravar = QStringLiteral("Dados alterados. Deseja gravar o registro?");

// Cancel keeps the window open with the typed text, and a later No closes it without saving. No
// discards the edit and Yes saves it. Every case ends in Browse with nothing pending.
TEST_F(DetailGridTest, ClosingWithChangesAsksAndCancelKeepsTheWindowNoDiscardsYesSaves)
{
    struct Caso {
        Button resposta;
        bool aberta;     // the window stays open after the first close
        QString noBanco; // the name in the database afterwards
        QString naQuery; // the name in the query after the editor returned
    };
    const QList<Caso> casos{
        {Button::Cancel, true, QStringLiteral("Boi"), QStringLiteral("Boi")},
        {Button::No, false, QStringLiteral("Boi"), QStringLiteral("Boi")},
        {Button::Yes, false, QStringLiteral("Touro"), QStringLiteral("Touro")},
    };
    for (const Caso &caso : casos) {
        SCOPED_TRACE(int(caso.resposta));
        // Only the cases after the first rebuild the fixture; the first one uses the state left by
        // the framework's own SetUp.
        if (&caso != &casos.front()) {
            TearDown(); // a fresh table, query and editor for each answer
            SetUp();
        }
        // The answer is a mutable copy so the Cancel case can switch to No before its second
        // close.
        Button resposta = caso.resposta;
        ui::ScopedDialogResponder dialogs([&](const ui::DialogRecord &) { return resposta; });
        // The lambda drives the window that AlteraRegistro shows, and it has to leave that window
        // closed.
        ui::ScopedModalRunner runner([&](QWidget *w) {
            ASSERT_TRUE(test::showActive(w));
            test::retype(editor().EditNome, QStringLiteral("Touro"));
            editor().B_Sair->click();
            ASSERT_EQ(dialogs.records().size(), 1);
            const ui::DialogRecord pergunta = dialogs.records().front();
            EXPECT_EQ(pergunta.kind, ui::MsgKind::Confirmation);
            EXPECT_EQ(pergunta.text, PerguntaGravar);
            EXPECT_EQ(pergunta.buttons, Button::Yes | Button::No | Button::Cancel);
            EXPECT_EQ(w->isVisible(), caso.aberta);
            if (caso.aberta) {
                // still editing, with what was typed
                EXPECT_EQ(query().state(), db::Query::State::Edit);
                EXPECT_EQ(query().fieldByName(QStringLiteral("NOME")).asString(), QStringLiteral("Touro"));
                EXPECT_EQ(editor().EditNome->text(), QStringLiteral("Touro"));
                resposta = Button::No;
                editor().B_Sair->click();
                EXPECT_FALSE(w->isVisible());
            }
        });
        // Row 1, Boi, is made current so the edit and the database check target the same row.
        query().locate(QStringLiteral("ID"), 1.0);
        editor().AlteraRegistro(query());
        EXPECT_EQ(nomeNoBanco(1).toString(), caso.noBanco);
        EXPECT_EQ(query().state(), db::Query::State::Browse);
        EXPECT_FALSE(query().updatesPending());
        EXPECT_EQ(query().fieldByName(QStringLiteral("NOME")).asString(), caso.naQuery);
    }
}

// No modal runner is installed here. A zero-delay timer drives the window from inside the loop
// AlteraRegistro enters, and a 20 s safety timer hides the window so a stuck loop still ends.
TEST_F(DetailGridTest, TheRealModalLoopGoesOnWhenTheCloseIsCancelled)
{
    Button resposta = Button::Cancel;
    ui::ScopedDialogResponder dialogs([&](const ui::DialogRecord &) { return resposta; });
    QPointer<QWidget> janela = &editor();
    // Never leave the loop waiting: whatever happens, the window is hidden after a while.
    QTimer seguranca;
    seguranca.setSingleShot(true);
    QObject::connect(&seguranca, &QTimer::timeout, [janela] {
        if (janela)
            janela->hide();
    });
    seguranca.start(20000);
    bool aindaAberta = false;
    QTimer::singleShot(0, [&] {
        // If the window never becomes active, nothing closes it except the safety timer, and
        // aindaAberta stays false, so the checks below fail.
        if (!test::showActive(&editor()))
            return;
        test::retype(editor().EditNome, QStringLiteral("Touro"));
        editor().B_Sair->click();
        aindaAberta = editor().isVisible();
        resposta = Button::No;
        editor().B_Sair->click();
    });
    editor().AlteraRegistro(query());
    // The safety timer is still running only if the operator-side clicks closed the window before
    // it fired.
    EXPECT_TRUE(seguranca.isActive()) << "the window was closed by the operator, not by the safety timer";
    EXPECT_TRUE(aindaAberta);
    // Two questions are expected, one answered Cancel and one answered No.
    EXPECT_EQ(dialogs.records().size(), 2);
    EXPECT_EQ(nomeNoBanco(1).toString(), QStringLiteral("Boi"));
    EXPECT_EQ(query().fieldByName(QStringLiteral("NOME")).asString(), QStringLiteral("Boi"));
}

// With no edits, closing shows no question and FormShow runs only once.
TEST_F(DetailGridTest, ClosingWithoutChangesDoesNotAsk)
{
    ui::ScopedDialogResponder dialogs(ui::DialogSeam::always(Button::Yes));
    ui::ScopedModalRunner runner([&](QWidget *w) {
        ASSERT_TRUE(test::showActive(w));
        editor().EditNome->setFocus();
        QTest::keyClick(w, Qt::Key_Escape); // Sair1 clicks B_Sair
        EXPECT_FALSE(w->isVisible());
    });
    editor().AlteraRegistro(query());
    EXPECT_TRUE(dialogs.records().isEmpty());
    EXPECT_EQ(editor().showCount, 1);
}

// The controls' own states are set up first: bNome enabled and an extra popup action disabled.
// This shows that lifting read-only mode restores each saved state instead of enabling everything.
TEST_F(DetailGridTest, NoUpdatePermissionTurnsTheChangeWindowReadOnlyAndANewRecordUndoesIt)
{
    // A button that the derived window keeps disabled stays so after the undo.
    editor().bNome->setEnabled(true);
    QAction *extra = new QAction(QStringLiteral("Extra"), &editor());
    extra->setObjectName(QStringLiteral("Extra1"));
    extra->setEnabled(false);
    editor().PopupMenu1->addAction(extra);

    // The permission is set before the window opens, and the test expects NO_Update to be true
    // once it is shown.
    setNoUpdate(1);
    ui::ScopedDialogResponder dialogs(ui::DialogSeam::always(Button::Yes));
    ui::ScopedModalRunner somenteLeitura([&](QWidget *w) {
        ASSERT_TRUE(test::showActive(w));
        EXPECT_TRUE(editor().NO_Update);
        for (QWidget *b : {static_cast<QWidget *>(editor().B_Novo), static_cast<QWidget *>(editor().B_Grava),
                           static_cast<QWidget *>(editor().bNome)})
            EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
        EXPECT_TRUE(editor().B_Sair->isEnabled());
        for (QAction *a : {editor().Novo1, editor().Grava1, extra})
            EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
        EXPECT_TRUE(editor().Sair1->isEnabled());
        EXPECT_TRUE(editor().DBGrid1->isReadOnly());
        EXPECT_FALSE(bool(editor().OnShow)) << "the show handler is taken away";
        // While read-only, the saved-object counter must equal the size of the list of saved
        // states.
        EXPECT_EQ(editor().SavedObjectsCount, int(editor().SavedObjects.size()));
        // Edit controls stay editable, but nothing can be saved and closing never asks.
        EXPECT_TRUE(editor().CheckAtivo->isEnabled());
        EXPECT_FALSE(editor().EditNome->isReadOnly());
        test::retype(editor().EditNome, QStringLiteral("Touro"));
        // Ctrl+S is routed through Grava1, which is disabled, so the window must stay open with
        // nothing saved.
        QTest::keyClick(editor().EditNome, Qt::Key_S, Qt::ControlModifier); // Grava1 is disabled
        EXPECT_TRUE(w->isVisible());
        editor().B_Sair->click();
        EXPECT_FALSE(w->isVisible());
    });
    editor().AlteraRegistro(query());
    EXPECT_TRUE(dialogs.records().isEmpty());
    EXPECT_EQ(nomeNoBanco(1).toString(), QStringLiteral("Boi"));
    EXPECT_EQ(query().state(), db::Query::State::Browse) << "the caller cancels the edit";
    EXPECT_EQ(query().fieldByName(QStringLiteral("NOME")).asString(), QStringLiteral("Boi"));

    setNoUpdate(0);
    int showsAntes = editor().showCount;
    // A new record with updates allowed again must restore every control, bring back the show
    // handler and clear the saved states. The extra action must stay disabled as it was before.
    ui::ScopedModalRunner novo([&](QWidget *w) {
        ASSERT_TRUE(test::showActive(w));
        EXPECT_TRUE(editor().B_Novo->isEnabled());
        EXPECT_TRUE(editor().B_Grava->isEnabled());
        EXPECT_TRUE(editor().bNome->isEnabled());
        EXPECT_TRUE(editor().Novo1->isEnabled());
        EXPECT_FALSE(extra->isEnabled());
        EXPECT_FALSE(editor().DBGrid1->isReadOnly());
        EXPECT_EQ(editor().SavedObjectsCount, 0);
        w->close();
    });
    editor().NovoRegistro(query());
    EXPECT_EQ(editor().showCount, showsAntes + 1) << "the show handler is back";
    // Closing the untouched new row leaves the query at its two original rows.
    EXPECT_EQ(query().recordCount(), 2);
}

// ID 1 duplicates an existing key, so saving through B_Novo is refused. The query goes back to
// Edit with the unsaved third row still there, and no new row is started. A valid ID then saves,
// starts a fourth row and runs the show preparation once.
TEST_F(DetailGridTest, NewAfterAFailingSaveStartsNoNewRow)
{
    ui::ScopedDialogResponder dialogs(ui::DialogSeam::always(Button::No));
    ui::ScopedModalRunner runner([&](QWidget *w) {
        ASSERT_TRUE(test::showActive(w));
        EXPECT_EQ(query().state(), db::Query::State::Insert);
        test::retype(editor().EditId, QStringLiteral("1")); // the key of an existing row
        test::retype(editor().EditNome, QStringLiteral("Novilha"));
        const int shows = editor().showCount;
        editor().B_Novo->click();
        EXPECT_EQ(textos(dialogs.records(), ui::MsgKind::Error).size(), 1) << "the server's refusal is shown";
        EXPECT_EQ(query().state(), db::Query::State::Edit) << "back in edit, to be corrected";
        EXPECT_EQ(query().recordCount(), 3);
        EXPECT_EQ(query().fieldByName(QStringLiteral("NOME")).asString(), QStringLiteral("Novilha"));
        EXPECT_EQ(editor().showCount, shows);
        // The refused save must not leave a transaction open.
        EXPECT_FALSE(s_database->inTransaction());
        EXPECT_TRUE(w->isVisible());

        test::retype(editor().EditId, QStringLiteral("3"));
        editor().B_Novo->click();
        EXPECT_EQ(nomeNoBanco(3).toString(), QStringLiteral("Novilha"));
        EXPECT_EQ(query().state(), db::Query::State::Insert) << "saved and a new row started";
        EXPECT_EQ(query().recordCount(), 4);
        EXPECT_FALSE(query().updatesPending());
        EXPECT_EQ(editor().showCount, shows + 1) << "the window prepares the new row as on show";
        EXPECT_EQ(editor().EditNome->text(), QString());
        editor().B_Sair->click(); // the new row is empty: no question
        EXPECT_FALSE(w->isVisible());
    });
    editor().NovoRegistro(query());
    EXPECT_EQ(textos(dialogs.records(), ui::MsgKind::Confirmation).size(), 0);
    // Closing the empty new row needs no question, and the row is dropped from the query, leaving
    // 3 rows, the same as the database.
    EXPECT_EQ(query().recordCount(), 3) << "the empty new row is cancelled";
    EXPECT_EQ(linhasNoBanco(), 3);
}

// OnCommit gets false for a save. Inside it, s_db->db() sees the uncommitted change while a second
// connection does not, so it shares the editor's transaction. When OnCommit throws, both the
// update and its own log insert must be undone.
TEST_F(DetailGridTest, AFailingOnCommitRollsTheWholeSaveBack)
{
    s_db->openConnection(QStringLiteral("detailgrid_outra"));
    // The guard closes the second connection even when an assertion ends the test early.
    const auto fecha = qScopeGuard([] { s_db->closeConnection(QStringLiteral("detailgrid_outra")); });
    QList<bool> chamadas;
    editor().OnCommit = [&](bool exclusao) {
        chamadas << exclusao;
        EXPECT_EQ(
            test::scalar(s_db->db(), QStringLiteral("select nome from public.detalhe_teste where id = 1"))
                .toString(),
            QStringLiteral("Touro"))
            << "the updates are applied before OnCommit";
        EXPECT_EQ(test::scalar(QSqlDatabase::database(QStringLiteral("detailgrid_outra"), false),
                               QStringLiteral("select nome from public.detalhe_teste where id = 1"))
                      .toString(),
                  QStringLiteral("Boi"))
            << "and not yet committed";
        db::TempQuery q;
        q->sql() << QStringLiteral("INSERT INTO public.detalhe_teste_log (texto) VALUES (:texto)");
        q->paramByName(QStringLiteral("texto")).setText(QStringLiteral("gravado"));
        q->execSql();
        throw db::DbError(QStringLiteral("Falha ao registrar a gravação"));
    };
    ui::ScopedDialogResponder dialogs(ui::DialogSeam::always(Button::No));
    ui::ScopedModalRunner runner([&](QWidget *w) {
        ASSERT_TRUE(test::showActive(w));
        test::retype(editor().EditNome, QStringLiteral("Touro"));
        editor().B_Grava->click();
        // The message of the thrown DbError is shown as an error dialog word for word.
        EXPECT_EQ(textos(dialogs.records(), ui::MsgKind::Error),
                  QStringList{QStringLiteral("Falha ao registrar a gravação")});
        EXPECT_TRUE(w->isVisible()) << "a failed save keeps the window open";
        EXPECT_EQ(query().state(), db::Query::State::Edit);
        EXPECT_EQ(query().fieldByName(QStringLiteral("NOME")).asString(), QStringLiteral("Touro"));
        // Hiding the window is what lets AlteraRegistro return here.
        w->hide();
    });
    editor().AlteraRegistro(query());
    EXPECT_EQ(chamadas, QList<bool>{false});
    EXPECT_EQ(nomeNoBanco(1).toString(), QStringLiteral("Boi"));
    EXPECT_EQ(
        test::scalar(s_db->db(), QStringLiteral("select count(*) from public.detalhe_teste_log")).toInt(), 0);
}

// No case may delete or call OnCommit. With the question off, the given retorno decides: 0, 7 and
// 2 stop the delete, while 6 goes on, as the failed-delete test shows. With the question on, the
// answer No stops it.
TEST_F(DetailGridTest, DeleteWithoutYesDoesNothing)
{
    struct Caso {
        bool pergunta;
        int retorno;
        Button resposta;
    };
    const QList<Caso> casos{
        {false, 0, Button::Yes}, {false, 7, Button::Yes}, {false, 2, Button::Yes}, {true, 6, Button::No}};
    for (const Caso &caso : casos) {
        SCOPED_TRACE(testing::Message() << caso.pergunta << " " << caso.retorno);
        ui::ScopedDialogResponder dialogs(ui::DialogSeam::always(caso.resposta));
        bool chamado = false;
        editor().OnCommit = [&](bool) { chamado = true; };
        editor().ExcluiRegistro(query(), caso.pergunta, caso.retorno);
        // A dialog is expected only in the case that asks the question.
        EXPECT_EQ(dialogs.records().size(), caso.pergunta ? 1 : 0);
        EXPECT_FALSE(chamado);
        EXPECT_EQ(query().recordCount(), 2);
        EXPECT_EQ(linhasNoBanco(), 2);
    }
}

// A confirmed delete of row 2 asks one Yes/No question, calls OnCommit with true and commits. The
// row disappears from both the database and the query, with no transaction left open.
TEST_F(DetailGridTest, DeleteAskedAndConfirmedCommitsWithOnCommit)
{
    ui::ScopedDialogResponder dialogs(ui::DialogSeam::always(Button::Yes));
    QList<bool> chamadas;
    editor().OnCommit = [&](bool exclusao) { chamadas << exclusao; };
    query().locate(QStringLiteral("ID"), 2.0);
    editor().ExcluiRegistro(query(), true, 0);
    ASSERT_EQ(dialogs.records().size(), 1);
    EXPECT_EQ(dialogs.records().front().text, QStringLiteral("Deseja excluir registro?"));
    EXPECT_EQ(dialogs.records().front().buttons, Button::Yes | Button::No);
    EXPECT_EQ(chamadas, QList<bool>{true});
    EXPECT_FALSE(nomeNoBanco(2).isValid());
    EXPECT_EQ(query().recordCount(), 1);
    EXPECT_FALSE(query().updatesPending());
    EXPECT_FALSE(s_database->inTransaction());
}

// Row 2 is refused by the server because a child row refers to it, and row 1 fails because
// OnCommit throws. Either way, ExcluiRegistro rethrows, the transaction is closed and the query
// holds both rows again with the database's values.
TEST_F(DetailGridTest, AFailedDeleteRollsBackAndRestoresTheRow)
{
    // One failure from the server (a row still refers to it), one from OnCommit.
    test::exec(s_db->db(), QStringLiteral("insert into public.detalhe_teste_filho values (2)"));
    struct Caso {
        int id;
        bool onCommitFalha;
    };
    // Each case is copied by value. The OnCommit lambda captures that copy by reference, which
    // stays valid for the iteration that uses it.
    for (const Caso caso : {Caso{2, false}, Caso{1, true}}) {
        SCOPED_TRACE(caso.id);
        editor().OnCommit = [&](bool) {
            if (caso.onCommitFalha)
                throw db::DbError(QStringLiteral("Falha no registro da exclusão"));
        };
        ASSERT_TRUE(query().locate(QStringLiteral("ID"), double(caso.id)));
        // Retorno 6 with no question goes ahead with the delete, so each failure surfaces as a
        // thrown DbError.
        EXPECT_THROW(editor().ExcluiRegistro(query(), false, 6), db::DbError);
        EXPECT_FALSE(s_database->inTransaction());
        EXPECT_EQ(query().recordCount(), 2);
        EXPECT_FALSE(query().updatesPending());
        ASSERT_TRUE(query().locate(QStringLiteral("ID"), double(caso.id)));
        EXPECT_EQ(query().fieldByName(QStringLiteral("NOME")).asString(), nomeNoBanco(caso.id).toString());
        EXPECT_EQ(linhasNoBanco(), 2);
    }
}

// Letters in a numeric field stop the save with the conversion message. Focus and the typed text
// stay in the field, the exit handler neither runs nor is lost, and a valid number later runs it
// once and saves.
TEST_F(DetailGridTest, LettersInANumberFieldStopTheSaveWithTheConversionMessage)
{
    int saidas = 0;
    framework::setExitHandler(editor().EditQuantidade, [&](QWidget *) { ++saidas; });
    ui::ScopedDialogResponder dialogs(ui::DialogSeam::always(Button::Ok));
    ui::ScopedModalRunner runner([&](QWidget *w) {
        ASSERT_TRUE(test::showActive(w));
        test::retype(editor().EditQuantidade, QStringLiteral("abc"));
        editor().B_Grava->click();
        EXPECT_EQ(textos(dialogs.records(), ui::MsgKind::Error),
                  QStringList{QStringLiteral("'abc' não é um número válido")});
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(saidas, 0);
        EXPECT_EQ(QApplication::focusWidget(), editor().EditQuantidade) << "the edit gets the focus back";
        EXPECT_EQ(editor().EditQuantidade->text(), QStringLiteral("abc"));
        EXPECT_TRUE(bool(framework::exitHandler(editor().EditQuantidade)))
            << "the edit keeps its exit handler";

        // The next exit validates again and, with a number, runs the exit handler.
        test::retype(editor().EditQuantidade, QStringLiteral("15"));
        // Moving focus with the Tab reason counts as leaving the edit, which validates the field
        // and runs the exit handler.
        editor().EditNome->setFocus(Qt::TabFocusReason);
        EXPECT_EQ(saidas, 1);
        editor().B_Grava->click();
        EXPECT_FALSE(w->isVisible());
    });
    editor().AlteraRegistro(query());
    EXPECT_EQ(
        test::scalar(s_db->db(), QStringLiteral("select quantidade from public.detalhe_teste where id = 1"))
            .toInt(),
        15);
}

// The exit handler shows its own warning and throws db::Abort. This stops the save without an
// error dialog, and the handler runs only once per save attempt: once for X and once more for
// Touro.
TEST_F(DetailGridTest, AnExitHandlerThatRefusesTheValueStopsTheSaveOnce)
{
    int saidas = 0;
    framework::setExitHandler(editor().EditNome, [&](QWidget *sender) {
        ++saidas;
        EXPECT_EQ(sender, editor().EditNome);
        if (query().fieldByName(QStringLiteral("NOME")).asString() == QStringLiteral("X")) {
            ui::messageDlg(QStringLiteral("Nome inválido!"), ui::MsgKind::Warning, Button::Ok);
            throw db::Abort();
        }
    });
    ui::ScopedDialogResponder dialogs(ui::DialogSeam::always(Button::Ok));
    ui::ScopedModalRunner runner([&](QWidget *w) {
        ASSERT_TRUE(test::showActive(w));
        test::retype(editor().EditNome, QStringLiteral("X"));
        editor().B_Grava->click();
        EXPECT_EQ(saidas, 1) << "run once, not again when the focus left the edit";
        EXPECT_EQ(textos(dialogs.records(), ui::MsgKind::Warning),
                  QStringList{QStringLiteral("Nome inválido!")});
        EXPECT_TRUE(textos(dialogs.records(), ui::MsgKind::Error).isEmpty());
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(QApplication::focusWidget(), editor().EditNome);

        test::retype(editor().EditNome, QStringLiteral("Touro"));
        editor().B_Grava->click();
        EXPECT_EQ(saidas, 2);
        EXPECT_FALSE(w->isVisible());
    });
    editor().AlteraRegistro(query());
    EXPECT_EQ(nomeNoBanco(1).toString(), QStringLiteral("Touro"));
}

// Return moves focus to the next field without typing into it. Insert saves and starts a new row,
// Ctrl+S saves the new row and closes, and Escape closes a re-shown window without a question.
TEST_F(DetailGridTest, ShortcutsClickTheirButtonsAndEnterMovesToTheNextField)
{
    // Insert saves and starts a new row, Ctrl+S saves and closes, Escape closes.
    ui::ScopedDialogResponder dialogs(ui::DialogSeam::always(Button::No));
    ui::ScopedModalRunner runner([&](QWidget *w) {
        ASSERT_TRUE(test::showActive(w));
        ASSERT_EQ(QApplication::focusWidget(), editor().EditNome) << "FirstTabField gets the focus";
        QTest::keyClick(editor().EditNome, Qt::Key_Return);
        EXPECT_EQ(QApplication::focusWidget(), editor().EditQuantidade);
        EXPECT_EQ(editor().EditNome->text(), QStringLiteral("Boi")) << "no character reaches the field";

        test::retype(editor().EditNome, QStringLiteral("Touro"));
        QTest::keyClick(editor().EditNome, Qt::Key_Insert);
        EXPECT_EQ(nomeNoBanco(1).toString(), QStringLiteral("Touro"));
        EXPECT_EQ(query().state(), db::Query::State::Insert);

        test::retype(editor().EditId, QStringLiteral("5"));
        test::retype(editor().EditNome, QStringLiteral("Garrote"));
        QTest::keyClick(editor().EditNome, Qt::Key_S, Qt::ControlModifier);
        EXPECT_EQ(nomeNoBanco(5).toString(), QStringLiteral("Garrote"));
        EXPECT_FALSE(w->isVisible());

        // The same window is shown again inside the runner to try Escape after Ctrl+S has hidden
        // it.
        EXPECT_TRUE(test::showActive(w));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        EXPECT_FALSE(w->isVisible());
    });
    editor().AlteraRegistro(query());
    EXPECT_TRUE(dialogs.records().isEmpty());
}

// OrdenaPor takes the SQL lines and a field name and returns the rewritten lines. A WHERE marker
// is appended unless an ORDER BY marker is already present. A sort that already exists is replaced
// after its marker, and the quotes in the field name are doubled.
TEST_F(DetailGridTest, SortRewriteAddsTheWhereMarkerOnlyOnTheFirstSort)
{
    const QString where = QStringLiteral("/* Clausula WHERE */");
    const QString order = QStringLiteral("/* Clausula ORDER BY */");
    const QStringList base{QStringLiteral("SELECT * FROM("), QStringLiteral("  SELECT 1 x"),
                           QStringLiteral(") Q")};
    struct Caso {
        const char *nome;
        QStringList sql;
        QString campo;
        QStringList esperado;
    };
    const QList<Caso> casos{
        {"no markers", base, QStringLiteral("nome"),
         base + QStringList{where, order, QStringLiteral("ORDER BY \"nome\"")}},
        {"a filter but no sort: the marker is added again",
         base + QStringList{where, QStringLiteral("WHERE \"x\" = 1")}, QStringLiteral("nome"),
         base + QStringList{where, QStringLiteral("WHERE \"x\" = 1"), where, order,
                            QStringLiteral("ORDER BY \"nome\"")}},
        {"a second sort replaces the first and keeps the filter",
         base +
             QStringList{where, QStringLiteral("WHERE \"x\" = 1"), order, QStringLiteral("ORDER BY \"id\"")},
         QStringLiteral("nome"),
         base + QStringList{where, QStringLiteral("WHERE \"x\" = 1"), order,
                            QStringLiteral("ORDER BY \"nome\"")}},
        {"a quote in the name cannot end the identifier", base, QStringLiteral("a\" desc; drop table x; --"),
         base + QStringList{where, order, QStringLiteral("ORDER BY \"a\"\" desc; drop table x; --\"")}},
    };
    // Each case's name is printed with a failing comparison so the broken case can be found.
    for (const Caso &caso : casos)
        EXPECT_EQ(TF_DetailGrid5::OrdenaPor(caso.sql, caso.campo), caso.esperado) << caso.nome;
}

// The row inserted directly into the table shows up in the sorted result, so clicking a title
// reopens the query. The second click replaces the order and leaves exactly one WHERE marker and
// one ORDER BY marker, with ORDER BY "id" as the last line.
TEST_F(DetailGridTest, ClickingTwoTitlesLeavesTheSecondOrder)
{
    test::exec(s_db->db(), QStringLiteral("insert into public.detalhe_teste values (3, 'Anta', 5)"));
    editor().CliqueTitulo(editor().DBGrid1, 1); // NOME
    QStringList nomes;
    for (query().first(); !query().eof(); query().next())
        nomes << query().fieldByName(QStringLiteral("NOME")).asString();
    EXPECT_EQ(nomes, (QStringList{QStringLiteral("Anta"), QStringLiteral("Boi"), QStringLiteral("Vaca")}));

    editor().CliqueTitulo(editor().DBGrid1, 0); // ID
    // After sorting by ID, the current row is the one with ID 1.
    EXPECT_EQ(query().fieldByName(QStringLiteral("ID")).asInteger(), 1);
    EXPECT_EQ(query().text().count(QStringLiteral("ORDER BY")), 2)
        << query().text().toStdString(); // marker + clause
    EXPECT_EQ(query().text().count(QStringLiteral("/* Clausula WHERE */")), 1);
    EXPECT_TRUE(query().sql().last() == QStringLiteral("ORDER BY \"id\""));
    // No override cursor may be left behind once the sort has finished.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// A local dispatcher replaces the main one and is set to English before the editor is built.
// B_Grava keeps its Portuguese text and tooltip. Switching to Spanish must change the texts of the
// editor that already exists.
TEST_F(DetailGridTest, TextsFollowTheActiveLanguage)
{
    ui::LangDispatcher *antes = ui::LangDispatcher::main();
    ui::LangDispatcher lang;
    ui::LangDispatcher::setMain(&lang);
    lang.setActiveLanguage(ui::English);
    {
        // The editor lives in an inner scope, so it is destroyed before the previous dispatcher is
        // put back and before the local dispatcher goes away.
        TF_DetalheTeste editor(&query());
        EXPECT_EQ(editor.B_Novo->text(), QStringLiteral("&New"));
        EXPECT_EQ(editor.Novo1->text(), QStringLiteral("&New"));
        EXPECT_EQ(editor.B_Sair->text(), QStringLiteral("E&xit"));
        EXPECT_EQ(editor.Sair1->text(), QStringLiteral("E&xit"));
        EXPECT_EQ(editor.B_Grava->text(), QStringLiteral("&Grava"));
        EXPECT_EQ(editor.B_Grava->toolTip(), QStringLiteral("Gravar e fechar a tela"));
        ui::ScopedDialogResponder dialogs(ui::DialogSeam::always(Button::No));
        editor.ExcluiRegistro(query(), true, 0);
        ASSERT_EQ(dialogs.records().size(), 1);
        EXPECT_EQ(dialogs.records().front().text, QStringLiteral("Do you delete record?"));
        lang.setActiveLanguage(ui::Spanish);
        EXPECT_EQ(editor.B_Novo->text(), QStringLiteral("&Nuevo"));
        EXPECT_EQ(editor.Texto(QStringLiteral("IDS_1")), QStringLiteral("Desea gravar el registro?"));
    }
    ui::LangDispatcher::setMain(antes);
}

} // namespace
