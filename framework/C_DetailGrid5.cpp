/*
 * A modal entry dialog that edits one record of a caller's query. NovoRegistro or AlteraRegistro
 * points MainTable at that query, reads the permissions, puts the dataset into insert or edit, and
 * runs the dialog modally; Encerra then cancels whatever was left open. Saving and deleting go
 * through Efetiva, which applies the cached updates inside a joined transaction, calls OnCommit
 * and commits, or else rolls back and puts the row back. When AlteraRegistro runs under the
 * no-update permission, the first activation disables the window's speed buttons, menu items and
 * grids and records their former states in SavedObjects, which DesfazSomenteLeitura restores.
 * Toolbar buttons, menu actions, Escape and the close box all end in the same Grava and close
 * path.
 */
#include "framework/C_DetailGrid5.h"

#include "framework/Permissoes.h"

#include "common/RotinasComuns.h"
#include "framework/C_Global_Form5.h"
#include "framework/EnterKey.h"
#include "framework/ExitHandler.h"
#include "framework/FiltroSql.h"
#include "platform/db/Database.h"
#include "platform/db/Transaction.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/DbEdit.h"
#include "platform/ui/DbMemo.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Guard.h"
#include "platform/ui/Modal.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QFrame>
#include <QMenu>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScreen>
#include <QShowEvent>
#include <QStyle>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>
#include <optional>
#include <utility>

namespace pesagem::framework {

namespace {

/// The answer to a confirmation as the entry operations pass it (6 is Yes).
constexpr int RespostaSim = 6;
// Any answer other than RespostaSim makes ExcluiRegistro return without deleting.
constexpr int RespostaNao = 7;

bool emEdicao(const db::Query *query)
{
    // True only in the edit or insert state; a null query counts as not editing.
    return query && (query->state() == db::Query::State::Edit || query->state() == db::Query::State::Insert);
}

/// Whether `control` can take the focus now: shown, enabled and focusable.
bool podeReceberFoco(const QWidget *control)
{
    return control && control->isVisible() && control->isEnabled() && control->focusPolicy() != Qt::NoFocus;
}

/// Objects that Qt creates for its own use inside widgets (a tool bar's extension button, a
/// line edit's clear action) carry names of this kind and are none of the window's controls.
bool interno(const QObject *object)
{
    const QString name = object->objectName();
    // Unnamed objects count as internal too, so a control must carry an object name for the
    // read-only pass to disable it.
    return name.isEmpty() || name.startsWith(QLatin1String("qt_")) || name.startsWith(QLatin1String("_q_"));
}

/// Whether `object` sits inside a grid (its corner button, a cell editor): part of the grid.
bool dentroDeGrade(const QObject *object)
{
    // Walks every ancestor, not only the direct parent, so a button nested deeper inside a table
    // view still counts as part of the grid.
    for (const QObject *p = object->parent(); p; p = p->parent())
        if (qobject_cast<const QAbstractItemView *>(p))
            return true;
    return false;
}

/// A speed button of the window: a push or tool button it names (check boxes and radio
/// buttons are data controls and stay as they are).
bool ehSpeedButton(const QObject *object)
{
    const auto *button = qobject_cast<const QAbstractButton *>(object);
    return button && !qobject_cast<const QCheckBox *>(button) &&
           !qobject_cast<const QRadioButton *>(button) && !interno(button) && !dentroDeGrade(button);
}

} // namespace

TF_DetailGrid5::TF_DetailGrid5(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("F_DetailGrid5"));
    setWindowTitle(QStringLiteral("F_DetailGrid5"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);

    // The banded layout fills Band; the separators and buttons below are added to its ToolBar1 in
    // this order.
    m_client = buildBandedWindow(this, Band);

    Template_Separator1 = new QWidget(Band.ToolBar1);
    Template_Separator1->setObjectName(QStringLiteral("Template_Separator1"));
    Template_Separator1->setFixedSize(8, 26);
    Band.ToolBar1->addWidget(Template_Separator1);
    B_Novo = addSpeedButton(Band.ToolBar1, QStringLiteral("B_Novo"), QStringLiteral("&Novo"),
                            QStringLiteral("Gravar e inserir um registro"),
                            style()->standardIcon(QStyle::SP_FileIcon));
    B_Grava = addSpeedButton(Band.ToolBar1, QStringLiteral("B_Grava"), QStringLiteral("&Grava"),
                             QStringLiteral("Gravar e fechar a tela"),
                             style()->standardIcon(QStyle::SP_DialogSaveButton));
    Template_Separator2 = new QFrame(Band.ToolBar1);
    Template_Separator2->setObjectName(QStringLiteral("Template_Separator2"));
    Template_Separator2->setFrameShape(QFrame::VLine);
    Template_Separator2->setFrameShadow(QFrame::Sunken);
    Template_Separator2->setFixedSize(8, 26);
    Band.ToolBar1->addWidget(Template_Separator2);
    B_Sair = addSpeedButton(Band.ToolBar1, QStringLiteral("B_Sair"), QStringLiteral("&Sair"),
                            QStringLiteral("Fechar a janela"),
                            style()->standardIcon(QStyle::SP_DialogCloseButton));
    connect(B_Novo, &QToolButton::clicked, this, ui::guarded([this](bool) { B_NovoClick(); }));
    connect(B_Grava, &QToolButton::clicked, this, ui::guarded([this](bool) { B_GravaClick(); }));
    connect(B_Sair, &QToolButton::clicked, this, ui::guarded([this](bool) { B_SairClick(); }));

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    const auto item = [this](const char *name, const char *caption, const QKeySequence &shortcut) {
        auto *action = new QAction(QString::fromUtf8(caption), this);
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcut(shortcut);
        action->setShortcutContext(Qt::WindowShortcut);
        PopupMenu1->addAction(action);
        addAction(action); // the shortcut works whether or not the menu is open
        return action;
    };
    Novo1 = item("Novo1", "&Novo", QKeySequence(Qt::Key_Insert));
    Grava1 = item("Grava1", "&Grava", QKeySequence(Qt::CTRL | Qt::Key_S));
    N1 = PopupMenu1->addSeparator();
    N1->setObjectName(QStringLiteral("N1"));
    // Escape is bound to Sair1, which clicks B_Sair and closes, so it meets the same save question
    // in FormClose.
    Sair1 = item("Sair1", "&Sair", QKeySequence(Qt::Key_Escape));
    connect(Novo1, &QAction::triggered, this, ui::guarded([this](bool) { Novo1Click(); }));
    connect(Grava1, &QAction::triggered, this, ui::guarded([this](bool) { Grava1Click(); }));
    connect(Sair1, &QAction::triggered, this, ui::guarded([this](bool) { Sair1Click(); }));

    new KeyPreview(this, [this](QKeyEvent *event) { return FormKeyPress(event); });

    const ui::Texts novo{QStringLiteral("&Novo"), QStringLiteral("&Nuevo"), QStringLiteral("&New")};
    const ui::Texts sair{QStringLiteral("&Sair"), QStringLiteral("&Salir"), QStringLiteral("E&xit")};
    // Keys are the object names of the translated controls, plus IDS_0 and IDS_1 for the two
    // questions. Each entry holds Portuguese, Spanish and English in that order.
    m_traducao = {
        {QStringLiteral("B_Novo"), novo},
        {QStringLiteral("Novo1"), novo},
        {QStringLiteral("B_Sair"), sair},
        {QStringLiteral("Sair1"), sair},
        {QStringLiteral("IDS_0"),
         {QStringLiteral("Deseja excluir registro?"), QStringLiteral("Desea borrar el registro?"),
          QStringLiteral("Do you delete record?")}},
        {QStringLiteral("IDS_1"),
         {QStringLiteral("Dados alterados. Deseja gravar o registro?"),
          QStringLiteral("Desea gravar el registro?"), QStringLiteral("Do you save record?")}},
    };
    if (ui::LangDispatcher *lang = ui::LangDispatcher::main())
        lang->attach(this, m_traducao);

    // FormCreate sets the default OnCommit, OnShow and FirstTabField, which a derived window may
    // replace after construction.
    FormCreate();
}

TF_DetailGrid5::~TF_DetailGrid5() = default;

QString TF_DetailGrid5::Texto(const QString &key) const
{
    if (const ui::LangDispatcher *lang = ui::LangDispatcher::main())
        return lang->text(m_traducao, key);
    // Without a dispatcher the first (Portuguese) text is returned, and an unknown key gives an
    // empty string.
    const auto it = m_traducao.constFind(key);
    return it == m_traducao.constEnd() ? QString() : it->at(0);
}

// --- entry operations ----------------------------------------------------------------------

void TF_DetailGrid5::NovoRegistro(db::Query &MTable)
{
    // MainTable stays pointing at the caller's query after this call returns; Encerra, FormClose
    // and Efetiva all use it.
    MainTable = &MTable;
    LePermissoes();
    // Re-enables anything a previous read-only pass disabled, since a new record must be editable
    // even if the last use was a viewing one.
    DesfazSomenteLeitura();
    // A new record never triggers the read-only pass, even under the no-update permission.
    SaveObjectsNow = false;
    Novo();
    ui::showModal(this);
    Encerra();
}

void TF_DetailGrid5::AlteraRegistro(db::Query &MTable)
{
    MainTable = &MTable;
    LePermissoes();
    // An editor used twice gets everything back, so that a second pass saves the states the
    // window really had.
    DesfazSomenteLeitura();
    // With NO_Update true, the next activation disables the window's controls through
    // SalvaObjetos.
    SaveObjectsNow = NO_Update;
    Altera();
    ui::showModal(this);
    Encerra();
}

void TF_DetailGrid5::Encerra()
{
    // A dialog closed without saving can leave the row in edit or insert; cancelling here discards
    // that unposted change.
    if (emEdicao(MainTable))
        MainTable->cancel();
    // Under the no-update permission nothing of this session may reach the database: a change
    // posted into the cache (by moving to another row of a grid) would be written by the
    // query's next save or delete.
    if (NO_Update && MainTable && MainTable->cachedUpdates() && MainTable->updatesPending())
        MainTable->cancelUpdates();
}

void TF_DetailGrid5::ExcluiRegistro(db::Query &MTable, bool Pergunta, int Retorno)
{
    LePermissoes();
    // When Pergunta is false the caller's Retorno decides: 6 deletes without asking, and any other
    // number does nothing.
    if (Pergunta)
        Retorno = ui::messageDlg(Texto(QStringLiteral("IDS_0")), ui::MsgKind::Confirmation,
                                 ui::Button::Yes | ui::Button::No, this) == ui::Button::Yes
                      ? RespostaSim
                      : RespostaNao;
    if (Retorno != RespostaSim)
        return;
    // MainTable is assigned only after the answer, so a refused delete leaves the previous table
    // in place.
    MainTable = &MTable;
    // A delete passes exclusao = true to OnCommit; on failure Cancela drops all cached updates of
    // the table.
    Efetiva([this] { MainTable->deleteRecord(); }, true, [this] { Cancela(); });
}

void TF_DetailGrid5::LePermissoes()
{
    const Permissoes p = framework::LePermissoes();
    NO_Insert = p.NO_Insert;
    NO_Update = p.NO_Update;
    NO_Delete = p.NO_Delete;
}

// --- steps ---------------------------------------------------------------------------------------

void TF_DetailGrid5::Novo()
{
    if (MainTable)
        MainTable->insert();
}

void TF_DetailGrid5::Altera()
{
    if (MainTable)
        MainTable->edit();
}

void TF_DetailGrid5::Grava()
{
    // On failure Altera puts the row back into edit, so the user can correct the data and save
    // again.
    Efetiva([this] { MainTable->post(); }, false, [this] { Altera(); });
}

void TF_DetailGrid5::Cancela()
{
    if (MainTable)
        MainTable->cancelUpdates();
}

void TF_DetailGrid5::Efetiva(const std::function<void()> &altera, bool exclusao,
                             const std::function<void()> &emFalha)
{
    // Refuses to run without a table, before any transaction is opened, and names the window in
    // the message.
    if (!MainTable)
        throw db::DbError(QStringLiteral("'%1' não tem conjunto de dados em edição").arg(objectName()));
    // the caller's (or the host's) open transaction is joined and committed with the row
    db::Transaction transacao(db::Database::named(MainTable->databaseName()), db::Transaction::JoinOrBegin);
    try {
        // The order is fixed: the change is posted or deleted in the cache, the cache is applied
        // to the server, OnCommit runs inside the same transaction, and only then comes the
        // commit. An exception at any step goes to the rollback below.
        altera();
        MainTable->applyUpdates();
        if (OnCommit)
            OnCommit(exclusao);
        transacao.commit();
    } catch (...) {
        // The original exception is captured before any cleanup, so it survives the nested try
        // blocks.
        const std::exception_ptr falha = std::current_exception();
        std::optional<db::DbError> desfazer;
        try {
            // A failing rollback is kept, not thrown, so that emFalha still runs.
            transacao.rollback();
        } catch (const db::DbError &e) {
            desfazer = e;
        }
        // The failure that stopped the work is the one to report; putting the row back must
        // not hide it.
        try {
            if (MainTable)
                emFalha();
        } catch (...) {
        }
        // When both the work and the rollback failed, db::undoFailed receives both; otherwise the
        // original exception is rethrown unchanged.
        if (desfazer)
            throw db::undoFailed(falha, *desfazer);
        std::rethrow_exception(falha);
    }
    // Reached only after the transaction committed; any failure above skips it.
    MainTable->commitUpdates();
}

void TF_DetailGrid5::ExecutaOnExit()
{
    // A QPointer, because updateRecord or the exit handler may destroy the control; every later
    // use checks it.
    QPointer<QWidget> control = focusWidget();
    if (!control)
        return;
    // The handler is detached while the focus is cleared and then called directly once. The guard
    // reattaches it and gives the focus back even when updateRecord or the handler throws.
    ExitHandler kept = takeExitHandler(control);
    const auto devolve = qScopeGuard([&] {
        if (!control)
            return;
        if (kept)
            setExitHandler(control, kept);
        if (podeReceberFoco(control))
            control->setFocus(Qt::OtherFocusReason);
    });
    // What was typed goes into the field now, so that a text the field refuses stops the save
    // with the conversion message (leaving the focus would only report it).
    if (auto *edit = qobject_cast<ui::DbEdit *>(control.data()))
        edit->updateRecord();
    else if (auto *memo = qobject_cast<ui::DbMemo *>(control.data()))
        memo->updateRecord();
    control->clearFocus();
    if (kept && control)
        kept(control);
}

// --- sorting by a column title ----------------------------------------------------------------

QStringList TF_DetailGrid5::OrdenaPor(const QStringList &sql, const QString &fieldName)
{
    QStringList linhas = sql;
    // Example: for lines {SELECT ..., where marker, order marker, ORDER BY A} and field B, the
    // list is cut before the order marker and then gets the marker and ORDER BY B. Repeated clicks
    // therefore replace the order rather than stack it.
    const int ordem = filtro::ultimaLinha(linhas, filtro::marcaOrderBy());
    if (ordem > 0)
        linhas = linhas.first(ordem);
    else
        linhas << filtro::marcaWhere();
    linhas << filtro::marcaOrderBy() << QStringLiteral("ORDER BY ") + filtro::identificador(fieldName);
    return linhas;
}

void TF_DetailGrid5::CliqueTitulo(db::Query &dataSet, const QString &fieldName)
{
    // The scope guard restores the cursor even when open throws.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const auto restaura = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
    // The query's text itself is replaced, so the new order also holds for any later open of the
    // same query.
    dataSet.sql() = OrdenaPor(dataSet.sql(), fieldName);
    dataSet.open();
}

void TF_DetailGrid5::CliqueTitulo(QTableView *grid, int column)
{
    // Only grids backed by ui::DbTableModel with a query react; a null grid or any other model
    // does nothing.
    const auto *model = grid ? qobject_cast<const ui::DbTableModel *>(grid->model()) : nullptr;
    if (!model || !model->query())
        return;
    // The query's own name of the field: the server matches a quoted name exactly.
    const db::Field *field = model->fieldAt(column);
    // A column that maps to no field, or to a field without a name, is ignored.
    const QString name = field ? field->name() : QString();
    if (name.isEmpty())
        return;
    CliqueTitulo(*model->query(), name);
}

// --- read-only pass ---------------------------------------------------------------------------

void TF_DetailGrid5::SalvaObjetos()
{
    if (!isVisible())
        show();
    SavedObjects.clear();
    TSavedObject janela;
    janela.SavedObject = this;
    // Slot 0 always holds the window itself and takes OnShow away, so nothing focuses a field in a
    // read-only window; DesfazSomenteLeitura hands it back.
    janela.OnShow = std::exchange(OnShow, nullptr);
    SavedObjects.push_back(std::move(janela));

    for (QObject *object : findChildren<QObject *>()) {
        TSavedObject salvo;
        salvo.SavedObject = object;
        if (ehSpeedButton(object)) {
            auto *button = static_cast<QAbstractButton *>(object);
            // B_Sair is skipped so the user can still leave a read-only window.
            if (button == B_Sair)
                continue;
            salvo.SavedClass = TSavedObject::Classe::SpeedButton;
            salvo.Enabled = button->isEnabled();
            button->setEnabled(false);
        } else if (auto *action = qobject_cast<QAction *>(object)) {
            // Sair1 and Qt's own actions stay untouched; every other action is disabled, and its
            // shortcut stops working with it.
            if (action == Sair1 || interno(action))
                continue;
            salvo.SavedClass = TSavedObject::Classe::MenuItem;
            salvo.Enabled = action->isEnabled();
            action->setEnabled(false);
        } else if (auto *grid = qobject_cast<QTableView *>(object)) {
            salvo.SavedClass = TSavedObject::Classe::DBGrid;
            // A DataGrid keeps its own read-only flag; a plain table view has its edit triggers
            // saved as an int and then cleared.
            if (auto *dataGrid = qobject_cast<ui::DataGrid *>(grid)) {
                salvo.ReadOnly = dataGrid->isReadOnly();
                dataGrid->setReadOnly(true);
            } else {
                salvo.ReadOnly = grid->editTriggers() == QAbstractItemView::NoEditTriggers;
                salvo.EditTriggers = int(grid->editTriggers());
                grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
            }
        } else {
            continue;
        }
        SavedObjects.push_back(std::move(salvo));
    }
    SavedObjectsCount = int(SavedObjects.size());
    // Cleared so that later activations do not run the pass again and record states that are
    // already disabled.
    SaveObjectsNow = false;
}

void TF_DetailGrid5::DesfazSomenteLeitura()
{
    // Both the count and the vector's size bound i, so an empty vector restores nothing.
    for (int i = 0; i < SavedObjectsCount && i < int(SavedObjects.size()); ++i) {
        const TSavedObject &salvo = SavedObjects[size_t(i)];
        if (i == 0) {
            // OnShow is handed back only if nothing set a new one in the meantime.
            if (!OnShow)
                OnShow = salvo.OnShow;
            continue;
        }
        // The pointer is null for objects destroyed since the pass; they are skipped.
        if (!salvo.SavedObject)
            continue;
        switch (salvo.SavedClass) {
        case TSavedObject::Classe::SpeedButton:
            static_cast<QAbstractButton *>(salvo.SavedObject.data())->setEnabled(salvo.Enabled);
            break;
        case TSavedObject::Classe::MenuItem:
            static_cast<QAction *>(salvo.SavedObject.data())->setEnabled(salvo.Enabled);
            break;
        case TSavedObject::Classe::DBGrid:
            if (auto *dataGrid = qobject_cast<ui::DataGrid *>(salvo.SavedObject.data()))
                dataGrid->setReadOnly(salvo.ReadOnly);
            else
                static_cast<QTableView *>(salvo.SavedObject.data())
                    ->setEditTriggers(QAbstractItemView::EditTriggers(salvo.EditTriggers));
            break;
        case TSavedObject::Classe::Nenhuma:
            break;
        }
    }
    // Cleared after restoring, so a second call does nothing, as happens when a new record follows
    // a pass.
    SavedObjects.clear();
    SavedObjectsCount = 0;
    SaveObjectsNow = false;
}

// --- handlers ---------------------------------------------------------------------------------------

void TF_DetailGrid5::FormCreate()
{
    // A no-op default; whatever replaces it runs inside Efetiva's transaction, before the commit.
    OnCommit = [](bool) {};
    OnShow = [this] { FormShow(); };
    FirstTabField = nullptr; // a derived window names the control that gets the focus on show
}

void TF_DetailGrid5::FormShow()
{
    // Does nothing when FirstTabField is null, hidden, disabled or not focusable.
    if (podeReceberFoco(FirstTabField))
        FirstTabField->setFocus(Qt::OtherFocusReason);
}

void TF_DetailGrid5::FormActivate()
{
    if (SaveObjectsNow)
        SalvaObjetos();
}

void TF_DetailGrid5::FormClose(bool &CanClose)
{
    // No question is asked without a table or under the no-update permission; Encerra then
    // discards the change.
    if (!MainTable || NO_Update)
        return;
    // Text still being typed is pushed into the field first, so the change test below sees it.
    if (emEdicao(MainTable))
        ExecutaOnExit();
    if (!MainTable->cachedUpdates())
        return;
    if (!MainTable->updatesPending() && !common::DataSetAlterado(MainTable))
        return;
    // Yes saves; if the save throws, closeEvent keeps the window open. No drops the cached
    // updates. Cancel, or closing the box, keeps the window open.
    switch (ui::messageDlg(Texto(QStringLiteral("IDS_1")), ui::MsgKind::Confirmation,
                           ui::Button::Yes | ui::Button::No | ui::Button::Cancel, this)) {
    case ui::Button::Yes:
        Grava();
        break;
    case ui::Button::No:
        Cancela();
        break;
    default:
        CanClose = false;
        break;
    }
}

bool TF_DetailGrid5::FormKeyPress(QKeyEvent *event)
{
    return applyEnterKey(this, event);
}

void TF_DetailGrid5::B_NovoClick()
{
    // Typed text reaches the field before saving. Only after a successful save is a new row
    // inserted and the first field focused again through OnShow.
    ExecutaOnExit();
    Grava();
    Novo();
    // OnShow is copied before the call, so the copy stays alive even if the handler replaces it.
    if (const std::function<void()> show = OnShow)
        show();
}

void TF_DetailGrid5::B_GravaClick()
{
    ExecutaOnExit();
    Grava();
    // close() still goes through FormClose and its checks.
    close();
}

void TF_DetailGrid5::B_SairClick()
{
    close();
}

void TF_DetailGrid5::Novo1Click()
{
    // click() on a disabled button does nothing, so the menu shortcuts cannot get round the
    // read-only pass.
    B_Novo->click();
}
void TF_DetailGrid5::Grava1Click()
{
    B_Grava->click();
}
void TF_DetailGrid5::Sair1Click()
{
    B_Sair->click();
}

// --- Qt events ----------------------------------------------------------------------------------------

void TF_DetailGrid5::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous shows, such as restoring from minimised, skip centring, OnShow and the
    // activation pass.
    if (event->spontaneous())
        return;
    if (!m_placed) {
        m_placed = true;
        if (QScreen *s = screen()) {
            QRect frame = frameGeometry();
            frame.moveCenter(s->availableGeometry().center());
            move(frame.topLeft());
        }
        // Fixed once, on the first show, so the dialog cannot be resized afterwards.
        setFixedSize(size()); // single fixed border
    }
    if (const std::function<void()> show = OnShow)
        ui::guard(show);
    // The window manager may deliver the activation late, or a click before it: the pass
    // is due as soon as the window shows, so no control is ever usable before it ran.
    ui::guard([this] { FormActivate(); });
}

bool TF_DetailGrid5::event(QEvent *event)
{
    const bool handled = QDialog::event(event);
    if (event->type() == QEvent::WindowActivate)
        ui::guard([this] { FormActivate(); });
    return handled;
}

void TF_DetailGrid5::closeEvent(QCloseEvent *event)
{
    bool canClose = true;
    // An exception in FormClose, such as a failed save, keeps the window open.
    if (!ui::guard([&] { FormClose(canClose); }))
        canClose = false;
    if (canClose)
        event->accept();
    else
        event->ignore();
}

void TF_DetailGrid5::contextMenuEvent(QContextMenuEvent *event)
{
    // The menu pops up at the pointer's global position, wherever in the window the request came
    // from.
    PopupMenu1->popup(event->globalPos());
}

void TF_DetailGrid5::reject()
{
    // Escape and other rejects go through close(), so they meet the same save question instead of
    // closing silently.
    close();
}

} // namespace pesagem::framework
