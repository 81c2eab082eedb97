// The list window base on screen over the species of a scratch database: the button rule
// under the session's permissions, the shortcuts of its pop-up menu, sorting by a title click,
// the translation of its captions and the Enter key behind the key preview.
#include "common/RotinasComuns.h"
#include "framework/C_EntryGrid5.h"
#include "framework/C_FiltroGlobal2.h"
#include "platform/db/Database.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Guard.h"
#include "platform/ui/LangDispatcher.h"
#include "platform/ui/Modal.h"
#include "tests/support/ModuleDatabaseTest.h"
#include "tests/support/Operator.h"
#include "tests/support/TestDatabase.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFrame>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

using namespace pesagem;
using framework::TF_EntryGrid5;
using framework::TF_FiltroGlobal2;

namespace {

/// A list of the species after :DESDE (0 lists all six, 99 none), with an edit and a memo
/// above the grid; it counts what its new, change and delete handlers were asked to do.
class ListaEspecies : public TF_EntryGrid5 {
public:
    // The select is wrapped as a derived table Q. The sort test later finds quoted lowercase
    // column names appended after it in ORDER BY lines.
    ListaEspecies()
    {
        setObjectName(QStringLiteral("F_ListaEspecies"));
        MainTable->sql() << QStringLiteral("SELECT * FROM(")
                         << QStringLiteral("  SELECT E.ID_ESPECIE_GADO, E.DESCRICAO, E.SEXO")
                         << QStringLiteral("    FROM NOVRA_PEC.ESPECIE_GADO E")
                         << QStringLiteral("   WHERE E.ID_ESPECIE_GADO > :DESDE") << QStringLiteral(") Q");
        // With 0 all six species are listed. abre replaces this value before the window shows.
        MainTable->paramByName(QStringLiteral("DESDE")).setDouble(0);
        auto *layout = new QVBoxLayout(clientArea());
        Edit1 = new QLineEdit(clientArea());
        Edit1->setObjectName(QStringLiteral("Edit1"));
        Memo1 = new QPlainTextEdit(clientArea());
        Memo1->setObjectName(QStringLiteral("Memo1"));
        // With this setting Tab moves the focus instead of typing a tab. The Enter test relies on
        // that focus chain.
        Memo1->setTabChangesFocus(true);
        DBGrid1 = new ui::DataGrid(clientArea());
        DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
        DBGrid1->setQuery(MainTable);
        layout->addWidget(Edit1);
        layout->addWidget(Memo1);
        layout->addWidget(DBGrid1);
        // A click on a grid title sorts through the base's CliqueTitulo, with the clicked column
        // passed in.
        connect(DBGrid1, &ui::DataGrid::titleClicked, this,
                ui::guarded([this](int coluna) { CliqueTitulo(DBGrid1, coluna); }));
        resize(600, 400);
    }

    QLineEdit *Edit1;
    QPlainTextEdit *Memo1;
    ui::DataGrid *DBGrid1;
    // These counters are raised only by the three overrides below. A fresh window starts each of
    // them at zero.
    int novos = 0, alteracoes = 0, exclusoes = 0;

    // What this list shows its tests of the base; the controls are found by name.
    using TF_EntryGrid5::CliqueTitulo;
    using TF_EntryGrid5::F_FiltroGlobal2;
    using TF_EntryGrid5::MainTable;
    using TF_EntryGrid5::NO_Delete;
    using TF_EntryGrid5::NO_Insert;
    using TF_EntryGrid5::NO_Update;
    using TF_EntryGrid5::setKeyPreview;

protected:
    // The handlers only count their calls, so a test can tell whether a shortcut reached them.
    void B_NovoClick() override { ++novos; }
    void B_AlteraClick() override { ++alteracoes; }
    void B_ExcluiClick() override { ++exclusoes; }
};

/// The bare base window, with its update object and key preview shown to the tests.
class Base : public TF_EntryGrid5 {
public:
    using TF_EntryGrid5::keyPreview;
    using TF_EntryGrid5::UPD_MainTable;
};

/// The control of `janela` named `nome`.
template <class T> T *controle(const QWidget &janela, const char *nome)
{
    // findChild also searches grandchildren. A missing control is reported as a non-fatal failure
    // naming it, and null is returned.
    T *c = janela.findChild<T *>(QLatin1String(nome));
    EXPECT_NE(c, nullptr) << nome;
    return c;
}
QToolButton *botao(const QWidget &janela, const char *nome)
{
    return controle<QToolButton>(janela, nome);
}
QAction *item(const QWidget &janela, const char *nome)
{
    return controle<QAction>(janela, nome);
}

/// The species keys of the rows of `q`, in the order of the rows.
QList<int> especies(db::Query &q)
{
    // Walks every row from the first. Afterwards it returns to the first row, so the caller finds
    // the query at its top again.
    QList<int> ids;
    for (q.first(); !q.eof(); q.next())
        ids << int(q.fieldByName(QStringLiteral("id_especie_gado")).asInteger());
    q.first();
    return ids;
}

class EntryGridTest : public test::ModuleDatabaseTest {
protected:
    // The module database is shared by all the tests (s_db), so each test starts with every
    // permission granted.
    void SetUp() override { permissoes(0, 0, 0); }
    void TearDown() override { w.reset(); }

    /// The restrictions of the session's user (1 forbids).
    static void permissoes(int noInsert, int noUpdate, int noDelete)
    {
        // This is an update, not an insert, so the user's parameter row must already exist. The
        // assert checks that the session's own delete function sees the new value.
        test::exec(
            s_db->db(),
            QStringLiteral("update novra.usuario_parametro set no_insert = ?, no_update = ?, no_delete = ? "
                           "where usuario = upper(current_user)"),
            {noInsert, noUpdate, noDelete});
        ASSERT_EQ(test::scalar(s_db->db(), QStringLiteral("select novra.pkg_novra_get_no_delete()")).toInt(),
                  noDelete);
    }

    /// A new list window (of `desde` onwards), shown and active, the focus in its grid.
    void abre(double desde = 0, const std::function<void(ListaEspecies &)> &antes = {})
    {
        // Assigning the pointer destroys any window left from an earlier call, for example in the
        // table-driven loops.
        w = std::make_unique<ListaEspecies>();
        w->MainTable->paramByName(QStringLiteral("DESDE")).setDouble(desde);
        // The hook runs before the window is shown. Whatever it changes is therefore in place when
        // showing applies the button rule.
        if (antes)
            antes(*w);
        ASSERT_TRUE(test::showActive(w.get()));
        // The shortcut and Enter tests start typing from the grid.
        w->DBGrid1->setFocus();
    }

    /// Clicks the title of the grid column over `campo`.
    void clicaTitulo(const QString &campo)
    {
        QHeaderView *titulos = w->DBGrid1->horizontalHeader();
        const int coluna = w->DBGrid1->tableModel()->columnOfField(campo);
        // A negative column means the field has no column in the grid.
        ASSERT_GE(coluna, 0) << campo.toStdString();
        // Aims at the middle of the section in viewport coordinates, so the click still lands if
        // the header is scrolled. For example, a section at 100 that is 80 wide gives x = 140.
        const QPoint ponto(titulos->sectionViewportPosition(coluna) + titulos->sectionSize(coluna) / 2,
                           titulos->height() / 2);
        QTest::mouseClick(titulos->viewport(), Qt::LeftButton, {}, ponto);
    }

    std::unique_ptr<ListaEspecies> w;
};

TEST_F(EntryGridTest, ButtonsFollowThePermissionsAndTheRows)
{
    struct Caso {
        const char *titulo;
        int noInsert, noUpdate, noDelete;
        double desde;         ///< 0 lists six species, 99 none
        bool alteraEscondido; ///< hidden and disabled before the window shows, as a derived window may
        bool novo, altera, exclui, imprime;
    };
    // Read the cases this way. no_update alone changes no button. An empty list disables change,
    // delete and print but not new. B_Altera, hidden and disabled before the show, stays disabled
    // while the other buttons follow the rule.
    const Caso casos[] = {
        {"all allowed, rows", 0, 0, 0, 0, false, true, true, true, true},
        {"no insert", 1, 0, 0, 0, false, false, true, true, true},
        {"no delete", 0, 0, 1, 0, false, true, true, false, true},
        {"no update governs no button", 0, 1, 0, 0, false, true, true, true, true},
        {"empty list", 0, 0, 0, 99, false, true, false, false, false},
        {"empty list, nothing allowed", 1, 1, 1, 99, false, false, false, false, false},
        {"a hidden button is left alone", 0, 0, 0, 0, true, true, false, true, true},
    };
    for (const Caso &caso : casos) {
        SCOPED_TRACE(caso.titulo);
        // Permissions are set before each window opens, because they are read when the window
        // shows.
        permissoes(caso.noInsert, caso.noUpdate, caso.noDelete);
        abre(caso.desde, [&](ListaEspecies &l) {
            if (caso.alteraEscondido) {
                botao(l, "B_Altera")->hide();
                botao(l, "B_Altera")->setEnabled(false);
            }
        });
        EXPECT_EQ(w->NO_Insert, caso.noInsert == 1);
        EXPECT_EQ(w->NO_Update, caso.noUpdate == 1);
        EXPECT_EQ(w->NO_Delete, caso.noDelete == 1);
        EXPECT_EQ(botao(*w, "B_Novo")->isEnabled(), caso.novo);
        EXPECT_EQ(botao(*w, "B_Altera")->isEnabled(), caso.altera);
        EXPECT_EQ(botao(*w, "B_Exclui")->isEnabled(), caso.exclui);
        EXPECT_EQ(botao(*w, "B_Print")->isEnabled(), caso.imprime);
        EXPECT_EQ(item(*w, "Novo1")->isEnabled(), caso.novo);
        EXPECT_EQ(item(*w, "Altera1")->isEnabled(), caso.altera);
        EXPECT_EQ(item(*w, "Exclui1")->isEnabled(), caso.exclui);
        EXPECT_EQ(item(*w, "Imprime1")->isEnabled(), caso.imprime);
        EXPECT_TRUE(item(*w, "Filtro1")->isEnabled());
        EXPECT_TRUE(item(*w, "Sair1")->isEnabled());
        // the shortcuts reach the handlers exactly when their items are enabled
        test::typeKey(Qt::Key_Insert);
        test::typeKey(Qt::Key_Return, Qt::AltModifier);
        test::typeKey(Qt::Key_Delete, Qt::ControlModifier);
        EXPECT_EQ(w->novos, caso.novo ? 1 : 0);
        EXPECT_EQ(w->alteracoes, caso.altera ? 1 : 0);
        EXPECT_EQ(w->exclusoes, caso.exclui ? 1 : 0);
    }
}

TEST_F(EntryGridTest, PermissionsAreReadAgainAtEveryShow)
{
    abre();
    EXPECT_TRUE(botao(*w, "B_Exclui")->isEnabled());
    // The window is closed and shown again, not recreated, so only a fresh read on show can pick
    // up the new no_delete.
    w->close();
    permissoes(0, 0, 1);
    w->show();
    EXPECT_TRUE(w->NO_Delete);
    EXPECT_FALSE(botao(*w, "B_Exclui")->isEnabled());
    EXPECT_FALSE(item(*w, "Exclui1")->isEnabled());
}

TEST_F(EntryGridTest, PostingTheFirstRowEnablesTheButtonsAndDeletingTheLastDisablesThem)
{
    abre(99);
    ASSERT_TRUE(w->MainTable->isEmpty());
    ASSERT_FALSE(botao(*w, "B_Altera")->isEnabled());

    // 7 is a key after the six listed species.
    w->MainTable->append();
    w->MainTable->fieldByName(QStringLiteral("ID_ESPECIE_GADO")).setAsFloat(7);
    w->MainTable->fieldByName(QStringLiteral("DESCRICAO")).setAsString(QStringLiteral("BISÃO"));
    // Appending alone does not enable the buttons. Only the post does.
    EXPECT_FALSE(botao(*w, "B_Altera")->isEnabled()) << "not before the row is posted";
    w->MainTable->post();
    for (QAbstractButton *b : {botao(*w, "B_Altera"), botao(*w, "B_Exclui"), botao(*w, "B_Print")})
        EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
    EXPECT_TRUE(item(*w, "Altera1")->isEnabled());

    // Deleting the only row empties the list again, so the buttons go back to disabled.
    w->MainTable->deleteRecord();
    for (QAbstractButton *b : {botao(*w, "B_Altera"), botao(*w, "B_Exclui"), botao(*w, "B_Print")})
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    EXPECT_FALSE(item(*w, "Exclui1")->isEnabled());
}

TEST_F(EntryGridTest, TitleClicksSortByOneColumnAtATime)
{
    abre();
    clicaTitulo(QStringLiteral("descricao"));
    // Sorted by DESCRICAO the keys come out 1, 6, 5, 3, 4, 2.
    EXPECT_EQ(especies(*w->MainTable), (QList<int>{1, 6, 5, 3, 4, 2})); // BOI, BÚFALO, GARROTE, ...
    // Three clicks in a row. Only the last column clicked should decide the order.
    clicaTitulo(QStringLiteral("sexo"));
    clicaTitulo(QStringLiteral("id_especie_gado"));
    EXPECT_EQ(especies(*w->MainTable), (QList<int>{1, 2, 3, 4, 5, 6}));

    const QStringList sql = w->MainTable->sql();
    // filter keeps the lines that contain the text. Exactly one ORDER BY line, and one of each
    // marker comment, shows that each click replaces the earlier order instead of adding to it.
    EXPECT_EQ(sql.filter(QStringLiteral("ORDER BY \"")),
              QStringList{QStringLiteral("ORDER BY \"id_especie_gado\"")});
    EXPECT_EQ(sql.filter(QStringLiteral("/* Clausula ORDER BY */")).size(), 1);
    EXPECT_EQ(sql.filter(QStringLiteral("/* Clausula WHERE */")).size(), 1);
    // The busy cursor set for the sort has been removed again.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // Reopening the query for the sort keeps the DESDE value.
    EXPECT_EQ(w->MainTable->paramByName(QStringLiteral("DESDE")).value().toDouble(), 0.0);
}

TEST_F(EntryGridTest, FailedSortLeavesTheQueryClosedWithTheNewOrder)
{
    abre();
    QStringList erros;
    const ui::ErrorHandler antes = ui::errorHandler();
    ui::setErrorHandler([&](const QString &m) { erros << m; });
    // The scope guard puts the earlier error handler back even if a failed ASSERT leaves the test
    // early.
    const auto restaura = qScopeGuard([&] { ui::setErrorHandler(antes); });

    ui::guard([&] { w->CliqueTitulo(*w->MainTable, QStringLiteral("nao_existe")); });
    ASSERT_EQ(erros.size(), 1);
    EXPECT_TRUE(erros.front().contains(QStringLiteral("nao_existe")));
    // The failed sort leaves the query closed, with the unknown column already written as its last
    // ORDER BY line.
    EXPECT_FALSE(w->MainTable->isOpen());
    EXPECT_EQ(w->MainTable->sql().last(), QStringLiteral("ORDER BY \"nao_existe\""));
    // The cursor is restored on failure as well.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(EntryGridTest, EachShortcutClicksItsButtonEvenWhenTheButtonIsHidden)
{
    abre();
    botao(*w, "B_Filtro")->hide();
    int filtros = 0;
    // Runs when the filter dialog shows modally. While it is up, the window holds the dialog in
    // F_FiltroGlobal2. Cancel then closes it.
    ui::ScopedModalRunner dialogo([&](QWidget *janela) {
        auto *d = qobject_cast<TF_FiltroGlobal2 *>(janela);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(w->F_FiltroGlobal2, d);
        ++filtros;
        d->findChild<QToolButton *>(QStringLiteral("B_Cancela"))->click();
    });
    struct Caso {
        int tecla;
        Qt::KeyboardModifiers modificadores;
        QAbstractButton *botao;
    };
    const Caso casos[] = {
        {Qt::Key_Insert, Qt::NoModifier, botao(*w, "B_Novo")},
        {Qt::Key_Return, Qt::AltModifier, botao(*w, "B_Altera")},
        {Qt::Key_Enter, Qt::AltModifier | Qt::KeypadModifier, botao(*w, "B_Altera")},
        {Qt::Key_Delete, Qt::ControlModifier, botao(*w, "B_Exclui")},
        {Qt::Key_F, Qt::ControlModifier, botao(*w, "B_Filtro")},
        {Qt::Key_P, Qt::ControlModifier, botao(*w, "B_Print")},
        {Qt::Key_F4, Qt::AltModifier, botao(*w, "B_Sair")},
    };
    for (const Caso &caso : casos) {
        SCOPED_TRACE(caso.botao->objectName().toStdString());
        // A new spy per case counts only this key's clicks.
        QSignalSpy cliques(caso.botao, &QAbstractButton::clicked);
        test::typeKey(caso.tecla, caso.modificadores);
        EXPECT_EQ(cliques.size(), 1);
    }
    EXPECT_EQ(filtros, 1) << "Ctrl+F opened the filter dialog with B_Filtro hidden";
    // After the dialog is cancelled, the window no longer holds it.
    EXPECT_EQ(w->F_FiltroGlobal2, nullptr);
    EXPECT_FALSE(w->isVisible()) << "Alt+F4 left through B_Sair";
}

TEST_F(EntryGridTest, CtrlPDoesNothing)
{
    struct Caso {
        const char *titulo;
        double desde;
        bool escondido;
    };
    // The cases cover a print button that is visible and enabled, one that is hidden, and one
    // disabled by an empty list.
    const Caso casos[] = {
        {"visible and enabled", 0, false}, {"hidden", 0, true}, {"disabled by an empty list", 99, false}};
    for (const Caso &caso : casos) {
        SCOPED_TRACE(caso.titulo);
        abre(caso.desde, [&](ListaEspecies &l) { botao(l, "B_Print")->setHidden(caso.escondido); });
        const QStringList sql = w->MainTable->sql();
        const int linhas = w->MainTable->recordCount();
        int janelas = 0;
        ui::ScopedModalRunner modal([&](QWidget *) { ++janelas; });
        ui::ScopedDialogResponder dialogos(ui::DialogSeam::always(ui::Button::Ok));
        QSignalSpy disparos(item(*w, "Imprime1"), &QAction::triggered);

        test::typeKey(Qt::Key_P, Qt::ControlModifier);
        // The action fires only while it is enabled. Even when it fires, no window, dialog or
        // change to the query follows.
        EXPECT_EQ(disparos.size(), item(*w, "Imprime1")->isEnabled() ? 1 : 0);
        EXPECT_EQ(janelas, 0);
        EXPECT_TRUE(dialogos.records().isEmpty());
        EXPECT_TRUE(w->isVisible());
        EXPECT_TRUE(w->MainTable->isOpen());
        EXPECT_EQ(w->MainTable->sql(), sql);
        EXPECT_EQ(w->MainTable->recordCount(), linhas);
        EXPECT_EQ(w->MainTable->state(), db::Query::State::Browse);
    }
}

TEST_F(EntryGridTest, WindowControlsAndTheirTranslations)
{
    ui::LangDispatcher lang;
    ui::LangDispatcher *anterior = ui::LangDispatcher::main();
    // A dispatcher owned by the test is made the main one, and the scope guard puts the earlier
    // one back.
    ui::LangDispatcher::setMain(&lang);
    const auto restaura = qScopeGuard([&] { ui::LangDispatcher::setMain(anterior); });

    abre();
    // Checked after abre has created a list window.
    EXPECT_TRUE(common::JanelaEntradaCriada());
    // The bare base is never shown. It is checked for its default names, sizes and objects.
    Base base;
    EXPECT_EQ(base.objectName(), QStringLiteral("F_EntryGrid5"));
    EXPECT_EQ(base.windowTitle(), QStringLiteral("EntryGrid5"));
    EXPECT_EQ(controle<QFrame>(base, "Template_Panel1")->height(), 41);
    EXPECT_FALSE(base.keyPreview());
    for (const char *nome :
         {"Panel_ToolBar", "Bevel_Panel", "Panel_TopToolBar", "ToolBar1", "Template_Separator1",
          "Template_Separator2", "Template_Separator3", "PopupMenu1", "MainTable", "Q_Criterio_Filtro2"})
        EXPECT_NE(base.findChild<QObject *>(QLatin1String(nome)), nullptr) << nome;
    EXPECT_TRUE(botao(base, "B_Pesquisa_Principal")->isHidden());
    EXPECT_TRUE(controle<db::Query>(base, "MainTable")->cachedUpdates());
    // The base's query uses cached updates, with the base's own UPD_MainTable as its update
    // object.
    EXPECT_EQ(controle<db::Query>(base, "MainTable")->updateObject(), &base.UPD_MainTable);

    struct Botao {
        QAbstractButton *botao;
        QAction *item;
        const char *dica;
        QString pt, es, en;
    };
    // The captions change with the language, and & marks the mnemonic letter. B_Localiza has no
    // menu item, so its item is null.
    const Botao botoes[] = {
        {botao(*w, "B_Novo"), item(*w, "Novo1"), "Cria um novo registro", "&Novo", "&Nuevo", "&New"},
        {botao(*w, "B_Altera"), item(*w, "Altera1"), "Altera o registro corrente", "&Altera", "&Edita",
         "&Edit"},
        {botao(*w, "B_Exclui"), item(*w, "Exclui1"), "Exclui o registro corrente", "&Exclui", "&Borra",
         "&Delete"},
        {botao(*w, "B_Localiza"), nullptr, "Localiza um registro", "&Localiza", "En&contra", "&Find"},
        {botao(*w, "B_Filtro"), item(*w, "Filtro1"), "Filtra os dados", "&Filtro", "&Filtro", "&Filter"},
        {botao(*w, "B_Print"), item(*w, "Imprime1"), "Imprime relatório de conferência", "&Imprime",
         "&Imprime", "&Print"},
        {botao(*w, "B_Sair"), item(*w, "Sair1"), "Fechar a janela", "&Sair", "&Salir", "E&xit"},
    };
    // Switching the language updates the captions already on screen, so one window serves all
    // three languages.
    for (int idioma : {ui::Portuguese, ui::Spanish, ui::English}) {
        lang.setActiveLanguage(idioma);
        for (const Botao &b : botoes) {
            SCOPED_TRACE(b.botao->objectName().toStdString() + " " + std::to_string(idioma));
            const QString esperado = idioma == ui::Portuguese ? b.pt : idioma == ui::Spanish ? b.es : b.en;
            EXPECT_EQ(b.botao->text(), esperado);
            EXPECT_EQ(b.botao->toolTip(), QString::fromUtf8(b.dica)) << "hints stay in Portuguese";
            if (b.item) {
                EXPECT_EQ(b.item->text(), esperado);
            }
        }
    }
    // the menu in its order, with its shortcuts
    QStringList menu;
    for (QAction *a : controle<QMenu>(*w, "PopupMenu1")->actions())
        menu << a->objectName() + u'=' + a->shortcut().toString(QKeySequence::PortableText);
    EXPECT_EQ(menu, (QStringList{QStringLiteral("Novo1=Ins"), QStringLiteral("Altera1=Alt+Return"),
                                 QStringLiteral("Exclui1=Ctrl+Del"), QStringLiteral("N1="),
                                 QStringLiteral("Filtro1=Ctrl+F"), QStringLiteral("Imprime1=Ctrl+P"),
                                 QStringLiteral("N2="), QStringLiteral("Sair1=Alt+F4")}));
}

TEST_F(EntryGridTest, EnterActsOnlyWhileTheKeyPreviewIsOn)
{
    abre();
    const int colunas = w->DBGrid1->gridColumnCount();
    // The three columns are those of the select: key, description and sex.
    ASSERT_EQ(colunas, 3);

    // off: Enter reaches the edit and nothing moves
    w->Edit1->setFocus();
    // With the preview off, Enter stays with the edit.
    test::typeKey(Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), w->Edit1);

    // With the preview on, Enter passes the focus to the next control: edit, then memo, then grid.
    w->setKeyPreview(true);
    test::typeKey(Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), w->Memo1) << "an edit passes the focus on";
    test::typeKey(Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), w->DBGrid1) << "so does a memo, without a line break";
    // Enter in the memo is taken up by the focus move, so no line break is typed.
    EXPECT_TRUE(w->Memo1->toPlainText().isEmpty());
    // in the grid Enter steps through the columns and wraps round
    w->DBGrid1->setCurrentIndex(w->DBGrid1->model()->index(0, colunas - 1));
    test::typeKey(Qt::Key_Return);
    EXPECT_EQ(w->DBGrid1->currentIndex().column(), 0);
    EXPECT_EQ(QApplication::focusWidget(), w->DBGrid1);

    // Turning the preview off again brings back plain Enter.
    w->setKeyPreview(false);
    w->Edit1->setFocus();
    test::typeKey(Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), w->Edit1);
}

TEST_F(EntryGridTest, TheGridShowsTheWindowsPopupMenu)
{
    abre();
    QWidget *celulas = w->DBGrid1->viewport();
    const QPoint ponto(10, 10);
    QContextMenuEvent pedido(QContextMenuEvent::Mouse, ponto, celulas->mapToGlobal(ponto));
    // A context-menu request on the grid's cells shows the window's menu.
    QApplication::sendEvent(celulas, &pedido);
    EXPECT_TRUE(controle<QMenu>(*w, "PopupMenu1")->isVisible());
    // The menu is hidden so it does not stay open once the test ends.
    controle<QMenu>(*w, "PopupMenu1")->hide();
}

TEST_F(EntryGridTest, LocalizaTakesTheFocusAwayAndLeaveCloses)
{
    abre();
    w->Edit1->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), w->Edit1);
    // B_Localiza leaves the window with no focused control at all.
    botao(*w, "B_Localiza")->click();
    EXPECT_EQ(w->focusWidget(), nullptr);
    EXPECT_FALSE(w->Edit1->hasFocus());

    botao(*w, "B_Sair")->click();
    EXPECT_FALSE(w->isVisible());
    // Closing the window also closes the query holding the saved filter criteria.
    EXPECT_FALSE(controle<db::Query>(*w, "Q_Criterio_Filtro2")->isOpen())
        << "the saved criteria go with the close";
}

} // namespace
