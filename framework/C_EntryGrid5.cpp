/*
 * Builds the base list window of the entry screens. It is a top-level window with a fixed-height
 * toolbar band, a strip of speed buttons, a pop-up menu whose items carry window-wide shortcuts
 * and forward to those buttons, a cached-update MainTable and an in-memory criteria query for the
 * filter. Showing the window opens the criteria, reads the permission flags, opens MainTable and
 * sets which buttons and menu items are enabled; MainTable's open, post and delete events refresh
 * that state again. The filter button lends the kept criteria to a filter dialog and takes them
 * back only when the dialog reports OK.
 */
#include "framework/C_EntryGrid5.h"

#include "framework/Permissoes.h"

#include "common/RotinasComuns.h"
#include "framework/C_Global_Form5.h"
#include "framework/EnterKey.h"
#include "framework/FiltroSql.h"
#include "platform/db/DatabaseName.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/Guard.h"
#include "platform/ui/LangDispatcher.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QMenu>
#include <QScopeGuard>
#include <QScreen>
#include <QShowEvent>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace pesagem::framework {

namespace {

// kAlturaTemplate is the height of Template_Panel1, which holds the tool bar band; kAlturaBotao is
// the height shared by buttons and dividers, so both line up in the strip.
constexpr int kAlturaTemplate = 41;
constexpr int kAlturaBotao = 26;

/// A divider between groups of buttons on the tool bar.
QFrame *divisor(QWidget *barra, const QString &nome)
{
    // `barra` must already have a layout, because the divider is placed only by adding it to that
    // layout.
    auto *d = new QFrame(barra);
    d->setObjectName(nome);
    d->setFrameShape(QFrame::VLine);
    d->setFrameShadow(QFrame::Sunken);
    d->setFixedSize(8, kAlturaBotao);
    barra->layout()->addWidget(d);
    return d;
}

/// A speed button placed in the button strip of the tool bar.
QToolButton *botao(QWidget *barra, const QString &nome, const QString &texto, const QString &dica,
                   const QIcon &glifo = {})
{
    // makeSpeedButton builds the button, but only adding it to the strip's layout positions it, so
    // buttons appear in the order they are created.
    QToolButton *b = makeSpeedButton(barra, nome, texto, dica, glifo);
    barra->layout()->addWidget(b);
    return b;
}

// The item is added both to the menu and to the window; with Qt::WindowShortcut its keys fire
// while any widget of this window has the focus.
QAction *item(QMenu *menu, QWidget *janela, const QString &nome, const QString &texto,
              const QList<QKeySequence> &atalhos)
{
    auto *a = new QAction(texto, menu);
    a->setObjectName(nome);
    a->setShortcuts(atalhos);
    a->setShortcutContext(Qt::WindowShortcut);
    menu->addAction(a);
    janela->addAction(a); // the shortcut works whether or not the menu is open
    return a;
}

QAction *separador(QMenu *menu, const QString &nome)
{
    // The separator gets an object name so that it can be looked up by name like the other
    // members.
    QAction *a = menu->addSeparator();
    a->setObjectName(nome);
    return a;
}

// Maps object names to their captions in Portuguese, Spanish and English. A button and its menu
// item share one ui::Texts, so they always read alike. B_Pesquisa_Principal, B_Localiza's menu
// counterpart and the separators have no entry here.
ui::TranslationTable tabelaDeTraducao()
{
    const ui::Texts novo{QStringLiteral("&Novo"), QStringLiteral("&Nuevo"), QStringLiteral("&New")};
    const ui::Texts altera{QStringLiteral("&Altera"), QStringLiteral("&Edita"), QStringLiteral("&Edit")};
    const ui::Texts exclui{QStringLiteral("&Exclui"), QStringLiteral("&Borra"), QStringLiteral("&Delete")};
    const ui::Texts localiza{QStringLiteral("&Localiza"), QStringLiteral("En&contra"),
                             QStringLiteral("&Find")};
    const ui::Texts filtro{QStringLiteral("&Filtro"), QStringLiteral("&Filtro"), QStringLiteral("&Filter")};
    const ui::Texts imprime{QStringLiteral("&Imprime"), QStringLiteral("&Imprime"), QStringLiteral("&Print")};
    const ui::Texts sair{QStringLiteral("&Sair"), QStringLiteral("&Salir"), QStringLiteral("E&xit")};
    return {
        {QStringLiteral("B_Novo"), novo},         {QStringLiteral("Novo1"), novo},
        {QStringLiteral("B_Altera"), altera},     {QStringLiteral("Altera1"), altera},
        {QStringLiteral("B_Exclui"), exclui},     {QStringLiteral("Exclui1"), exclui},
        {QStringLiteral("B_Localiza"), localiza}, {QStringLiteral("B_Filtro"), filtro},
        {QStringLiteral("Filtro1"), filtro},      {QStringLiteral("B_Print"), imprime},
        {QStringLiteral("Imprime1"), imprime},    {QStringLiteral("B_Sair"), sair},
        {QStringLiteral("Sair1"), sair},
    };
}

} // namespace

// Order matters here. The band must exist before buildBotoes puts its strip into Band.ToolBar1.
// The language table is attached only after every object it names exists, and FormCreate runs
// last.
TF_EntryGrid5::TF_EntryGrid5(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("F_EntryGrid5"));
    setWindowTitle(QStringLiteral("EntryGrid5"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    Template_Panel1 = new QFrame(this);
    Template_Panel1->setObjectName(QStringLiteral("Template_Panel1"));
    // The fixed height keeps the band from growing; the client area added below with stretch 1
    // takes all the remaining height.
    Template_Panel1->setFixedHeight(kAlturaTemplate);
    auto *layoutTemplate = new QVBoxLayout(Template_Panel1);
    layoutTemplate->setContentsMargins(0, 0, 0, 0);
    layoutTemplate->setSpacing(0);
    Band = buildToolBarBand(Template_Panel1, layoutTemplate);
    layout->addWidget(Template_Panel1);
    m_client = new QWidget(this);
    m_client->setObjectName(QStringLiteral("ClientArea"));
    layout->addWidget(m_client, 1);

    buildBotoes();

    buildMenu();

    buildDatasets();

    // With no main dispatcher, the captions stay as built, in Portuguese.
    if (ui::LangDispatcher *lang = ui::LangDispatcher::main())
        lang->attach(this, tabelaDeTraducao());

    FormCreate();
}

/// The strip of buttons on the tool bar, each wired to its handler.
void TF_EntryGrid5::buildBotoes()
{
    // The buttons sit in one strip of the tool bar, so that a derived window hides any of
    // them with hide() and the others close up.
    m_botoes = new QWidget(Band.ToolBar1);
    m_botoes->setObjectName(QStringLiteral("ToolBar1_Botoes"));
    auto *linha = new QHBoxLayout(m_botoes);
    linha->setContentsMargins(0, 0, 0, 0);
    linha->setSpacing(0);
    Band.ToolBar1->addWidget(m_botoes);
    // Every icon comes from the current style's standard set, so icons follow the platform theme.
    QStyle *s = style();
    Template_Separator1 = divisor(m_botoes, QStringLiteral("Template_Separator1"));
    B_Novo = botao(m_botoes, QStringLiteral("B_Novo"), QStringLiteral("&Novo"),
                   QStringLiteral("Cria um novo registro"), s->standardIcon(QStyle::SP_FileIcon));
    B_Altera = botao(m_botoes, QStringLiteral("B_Altera"), QStringLiteral("&Altera"),
                     QStringLiteral("Altera o registro corrente"),
                     s->standardIcon(QStyle::SP_FileDialogDetailedView));
    B_Exclui = botao(m_botoes, QStringLiteral("B_Exclui"), QStringLiteral("&Exclui"),
                     QStringLiteral("Exclui o registro corrente"), s->standardIcon(QStyle::SP_TrashIcon));
    Template_Separator2 = divisor(m_botoes, QStringLiteral("Template_Separator2"));
    B_Localiza = botao(m_botoes, QStringLiteral("B_Localiza"), QStringLiteral("&Localiza"),
                       QStringLiteral("Localiza um registro"), s->standardIcon(QStyle::SP_BrowserReload));
    B_Pesquisa_Principal =
        botao(m_botoes, QStringLiteral("B_Pesquisa_Principal"), QStringLiteral("&Pesquisa"),
              QStringLiteral("Localiza um registro"), s->standardIcon(QStyle::SP_FileDialogContentsView));
    // B_Pesquisa_Principal is built hidden, has no menu item and is connected to no handler in
    // this file.
    B_Pesquisa_Principal->hide();
    B_Filtro = botao(m_botoes, QStringLiteral("B_Filtro"), QStringLiteral("&Filtro"),
                     QStringLiteral("Filtra os dados"), s->standardIcon(QStyle::SP_FileDialogListView));
    B_Print =
        botao(m_botoes, QStringLiteral("B_Print"), QStringLiteral("&Imprime"),
              QStringLiteral("Imprime relatório de conferência"), s->standardIcon(QStyle::SP_DriveFDIcon));
    Template_Separator3 = divisor(m_botoes, QStringLiteral("Template_Separator3"));
    B_Sair = botao(m_botoes, QStringLiteral("B_Sair"), QStringLiteral("&Sair"),
                   QStringLiteral("Fechar a janela"), s->standardIcon(QStyle::SP_DialogCloseButton));

    // Each handler runs inside ui::guarded, so a failure it throws is reported there instead of
    // escaping into Qt's event loop.
    connect(B_Novo, &QToolButton::clicked, this, ui::guarded([this](bool) { B_NovoClick(); }));
    connect(B_Altera, &QToolButton::clicked, this, ui::guarded([this](bool) { B_AlteraClick(); }));
    connect(B_Exclui, &QToolButton::clicked, this, ui::guarded([this](bool) { B_ExcluiClick(); }));
    connect(B_Localiza, &QToolButton::clicked, this, ui::guarded([this](bool) { B_LocalizaClick(); }));
    connect(B_Filtro, &QToolButton::clicked, this, ui::guarded([this](bool) { B_FiltroClick(); }));
    connect(B_Print, &QToolButton::clicked, this, ui::guarded([this](bool) { B_PrintClick(); }));
    connect(B_Sair, &QToolButton::clicked, this, ui::guarded([this](bool) { B_SairClick(); }));
}

/// The pop-up menu, each item with its keys, wired to its handler.
void TF_EntryGrid5::buildMenu()
{
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    Novo1 = item(PopupMenu1, this, QStringLiteral("Novo1"), QStringLiteral("&Novo"),
                 {QKeySequence(Qt::Key_Insert)});
    // Alt+Return and Alt+Enter are both listed so that either the main or the keypad Enter key
    // opens the row for editing.
    Altera1 = item(PopupMenu1, this, QStringLiteral("Altera1"), QStringLiteral("&Altera"),
                   {QKeySequence(Qt::ALT | Qt::Key_Return), QKeySequence(Qt::ALT | Qt::Key_Enter)});
    Exclui1 = item(PopupMenu1, this, QStringLiteral("Exclui1"), QStringLiteral("&Exclui"),
                   {QKeySequence(Qt::CTRL | Qt::Key_Delete)});
    N1 = separador(PopupMenu1, QStringLiteral("N1"));
    Filtro1 = item(PopupMenu1, this, QStringLiteral("Filtro1"), QStringLiteral("&Filtro"),
                   {QKeySequence(Qt::CTRL | Qt::Key_F)});
    Imprime1 = item(PopupMenu1, this, QStringLiteral("Imprime1"), QStringLiteral("&Imprime"),
                    {QKeySequence(Qt::CTRL | Qt::Key_P)});
    N2 = separador(PopupMenu1, QStringLiteral("N2"));
    Sair1 = item(PopupMenu1, this, QStringLiteral("Sair1"), QStringLiteral("&Sair"),
                 {QKeySequence(Qt::ALT | Qt::Key_F4)});
    connect(Novo1, &QAction::triggered, this, ui::guarded([this](bool) { Novo1Click(); }));
    connect(Altera1, &QAction::triggered, this, ui::guarded([this](bool) { Altera1Click(); }));
    connect(Exclui1, &QAction::triggered, this, ui::guarded([this](bool) { Exclui1Click(); }));
    connect(Filtro1, &QAction::triggered, this, ui::guarded([this](bool) { Filtro1Click(); }));
    connect(Imprime1, &QAction::triggered, this, ui::guarded([this](bool) { Imprime1Click(); }));
    connect(Sair1, &QAction::triggered, this, ui::guarded([this](bool) { Sair1Click(); }));
}

/// MainTable and the in-memory filter criteria.
void TF_EntryGrid5::buildDatasets()
{
    // MainTable keeps edits in its cache until they are applied through UPD_MainTable. Its three
    // events call Ativa_Desativa_Botoes so that the buttons follow whether a row is present.
    MainTable = new db::Query(db::kDataBase, this);
    MainTable->setObjectName(QStringLiteral("MainTable"));
    MainTable->setCachedUpdates(true);
    MainTable->setUpdateObject(&UPD_MainTable);
    MainTable->afterOpen = [this](db::Query &) { MainTableAfterOpen(); };
    MainTable->afterPost = [this](db::Query &) { MainTableAfterPost(); };
    MainTable->afterDelete = [this](db::Query &) { MainTableAfterDelete(); };

    // the criteria rows are edited in memory and never written anywhere
    Upd_Criterio.insertSql() << QStringLiteral("/* inserido para permitir inserir */");
    // Each statement is only an SQL comment, which gives the update object one statement per kind
    // of change without ever touching the database.
    Upd_Criterio.modifySql() << QStringLiteral("/* inserido para permitir alterar */");
    Upd_Criterio.deleteSql() << QStringLiteral("/* inserido para permitir excluir */");
    Q_Criterio_Filtro2 = new db::Query(db::kDataBase, this);
    Q_Criterio_Filtro2->setObjectName(QStringLiteral("Q_Criterio_Filtro2"));
    DeclaraCriterio(*Q_Criterio_Filtro2);
    Q_Criterio_Filtro2->setCachedUpdates(true);
    Q_Criterio_Filtro2->setUpdateObject(&Upd_Criterio);
}

TF_EntryGrid5::~TF_EntryGrid5()
{
    FormDestroy();
}

// The new button is appended at the end of the strip, after B_Sair, has no icon and no shortcut,
// and its caller connects its click.
QToolButton *TF_EntryGrid5::AdicionaBotao(const QString &name, const QString &caption, const QString &hint)
{
    return botao(m_botoes, name, caption, hint);
}

// A second call with true keeps the existing KeyPreview; false deletes it. FormKeyPress sees key
// presses only while a KeyPreview exists.
void TF_EntryGrid5::setKeyPreview(bool on)
{
    if (on && !m_keyPreview)
        m_keyPreview = new KeyPreview(this, [this](QKeyEvent *event) { return FormKeyPress(event); });
    else if (!on && m_keyPreview) {
        delete m_keyPreview;
        m_keyPreview = nullptr;
    }
}

void TF_EntryGrid5::FormCreate()
{
    common::MarcaJanelaEntrada();
}

// LePermissoes runs before MainTable opens, so the afterOpen refresh already sees the session's
// flags. FormShow runs on every non-spontaneous show, so the queries are reopened each time.
void TF_EntryGrid5::FormShow()
{
    Q_Criterio_Filtro2->open();
    // Pending paint and timer events run here, but clicks and keys are not taken into a window
    // whose data is not open yet.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    LePermissoes();
    MainTable->open();
    Ativa_Desativa_Botoes();
}

void TF_EntryGrid5::LePermissoes()
{
    const Permissoes p = framework::LePermissoes();
    NO_Insert = p.NO_Insert;
    NO_Update = p.NO_Update;
    NO_Delete = p.NO_Delete;
}

void TF_EntryGrid5::FormClose()
{
    // Only the criteria query closes here; MainTable stays open until FormDestroy.
    Q_Criterio_Filtro2->close();
}

void TF_EntryGrid5::FormDestroy()
{
    // the derived window is gone: none of its events may run now
    MainTable->beforeClose = nullptr;
    MainTable->close();
}

bool TF_EntryGrid5::FormKeyPress(QKeyEvent *event)
{
    // A true result from applyEnterKey swallows the key before the focused control sees it.
    return applyEnterKey(this, event, MemoEnter::NextControl);
}

// B_Novo follows only NO_Insert, and NO_Update plays no part here. Altera and Print need an open
// query with a row, and Exclui also needs NO_Delete to be false. A hidden button keeps its state,
// and each menu item copies its button. For example, an open empty query with every flag false
// gives Novo enabled and Altera, Print and Exclui disabled. B_Localiza, B_Filtro and B_Sair are
// never changed here.
void TF_EntryGrid5::Ativa_Desativa_Botoes()
{
    B_Novo->setEnabled(!NO_Insert);
    const bool temLinha = MainTable->isOpen() && !MainTable->isEmpty();
    if (!B_Altera->isHidden())
        B_Altera->setEnabled(temLinha);
    if (!B_Print->isHidden())
        B_Print->setEnabled(temLinha);
    if (!B_Exclui->isHidden())
        B_Exclui->setEnabled(temLinha && !NO_Delete);
    Novo1->setEnabled(B_Novo->isEnabled());
    Altera1->setEnabled(B_Altera->isEnabled());
    Exclui1->setEnabled(B_Exclui->isEnabled());
    Imprime1->setEnabled(B_Print->isEnabled());
}

void TF_EntryGrid5::MainTableAfterOpen()
{
    Ativa_Desativa_Botoes();
}
void TF_EntryGrid5::MainTableAfterPost()
{
    Ativa_Desativa_Botoes();
}
void TF_EntryGrid5::MainTableAfterDelete()
{
    Ativa_Desativa_Botoes();
}

void TF_EntryGrid5::CliqueTitulo(db::Query &dataSet, const QString &fieldName)
{
    // The scope guard restores the cursor even when open throws.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const auto restaura = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
    // The query's own spelling of the field: the server matches a quoted name exactly.
    const db::Field *campo = dataSet.findField(fieldName);
    // When `fieldName` is not a field of the query, the name is used exactly as given.
    const QStringList ordenado = filtro::ordenaPor(dataSet.sql(), campo ? campo->name() : fieldName);
    dataSet.close(); // the rows are read again even when the order did not change
    dataSet.sql() = ordenado;
    dataSet.open();
}

void TF_EntryGrid5::CliqueTitulo(ui::DataGrid *grid, int column)
{
    db::Query *dataSet = grid->query();
    const QString campo = grid->columnFieldName(column);
    // A grid without a query, or a column bound to no field, leaves the sort unchanged.
    if (dataSet && !campo.isEmpty())
        CliqueTitulo(*dataSet, campo);
}

// The base does nothing for Novo, Altera, Exclui and Print, although Ativa_Desativa_Botoes still
// enables or disables their buttons.
void TF_EntryGrid5::B_NovoClick() {}
void TF_EntryGrid5::B_AlteraClick() {}
void TF_EntryGrid5::B_ExcluiClick() {}

void TF_EntryGrid5::B_LocalizaClick()
{
    // The only effect is removing the focus from the focused control; with nothing focused,
    // nothing happens.
    if (QWidget *foco = focusWidget())
        foco->clearFocus();
}

// `para` is closed and reopened before the copy, and is left that way when `de` is closed. Fields
// are copied by position, up to the smaller field count: with three fields in `de` and two in
// `para`, fields 0 and 1 are copied. `de` ends on its first row.
void TF_EntryGrid5::CopiaCriterios(db::Query &de, db::Query &para)
{
    para.close();
    para.open();
    if (!de.isOpen())
        return;
    for (de.first(); !de.eof(); de.next()) {
        para.append();
        for (int i = 0; i < para.fieldCount() && i < de.fieldCount(); ++i)
            para.field(i).setValue(de.field(i).value());
        para.post();
    }
    de.first();
}

void TF_EntryGrid5::B_FiltroClick()
{
    // The scope guard deletes the dialog and nulls the member even when Filtro throws. The
    // criteria are copied back only when OK is set, so a cancelled filter leaves
    // Q_Criterio_Filtro2 as it was.
    F_FiltroGlobal2 = new TF_FiltroGlobal2(this);
    const auto libera = qScopeGuard([this] {
        delete F_FiltroGlobal2;
        F_FiltroGlobal2 = nullptr;
    });
    CopiaCriterios(*Q_Criterio_Filtro2, *F_FiltroGlobal2->Q_Criterio);
    F_FiltroGlobal2->Filtro(*MainTable);
    if (F_FiltroGlobal2->OK)
        CopiaCriterios(*F_FiltroGlobal2->Q_Criterio, *Q_Criterio_Filtro2);
}

void TF_EntryGrid5::B_PrintClick() {}

void TF_EntryGrid5::B_SairClick()
{
    close();
}

void TF_EntryGrid5::ClicaBotao(QAbstractButton *button)
{
    // a speed button's click runs its handler whatever its state; the menu item's own
    // enabled state is what governs the shortcut
    if (button->isEnabled())
        button->click();
    else
        emit button->clicked(false);
}

void TF_EntryGrid5::Novo1Click()
{
    ClicaBotao(B_Novo);
}
void TF_EntryGrid5::Altera1Click()
{
    ClicaBotao(B_Altera);
}
void TF_EntryGrid5::Exclui1Click()
{
    ClicaBotao(B_Exclui);
}
void TF_EntryGrid5::Filtro1Click()
{
    ClicaBotao(B_Filtro);
}
void TF_EntryGrid5::Imprime1Click()
{
    ClicaBotao(B_Print);
}
void TF_EntryGrid5::Sair1Click()
{
    ClicaBotao(B_Sair);
}

void TF_EntryGrid5::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Shows from the window system, such as a restore, are skipped, so FormShow and the centring
    // run only for show() calls. The window is centred on its screen's available area once, on the
    // first show.
    if (event->spontaneous())
        return;
    if (!m_placed) {
        m_placed = true;
        if (QScreen *tela = screen()) {
            QRect moldura = frameGeometry();
            moldura.moveCenter(tela->availableGeometry().center());
            move(moldura.topLeft());
        }
    }
    ui::guard([this] { FormShow(); });
}

void TF_EntryGrid5::closeEvent(QCloseEvent *event)
{
    // FormClose runs before the base handler, and nothing here refuses the close.
    ui::guard([this] { FormClose(); });
    QWidget::closeEvent(event);
}

void TF_EntryGrid5::contextMenuEvent(QContextMenuEvent *event)
{
    // The menu opens at the click's screen position, wherever the click lands in the window.
    PopupMenu1->popup(event->globalPos());
}

} // namespace pesagem::framework
