#pragma once
/// TF_DetailGrid5 (F_DetailGrid5): the base of the module's record editors (weighing row,
/// import layout, dead-animal count): a modal window that edits one row of its caller's query
/// and saves it with the query's cached updates inside one database transaction, asking
/// before it drops changes, and turning itself read-only under the no-update permission.
///
/// The caller creates a derived editor, hands it its query through one entry operation and
/// deletes it afterwards:
///
///     auto *editor = new TF_CarcacaPesagemDetalhe(this);
///     const auto libera = qScopeGuard([editor] { delete editor; });
///     editor->NovoRegistro(*MainTable);                     // or AlteraRegistro
///     editor->ExcluiRegistro(*MainTable, true, 0);          // asks "Deseja excluir registro?"
///
/// A derived window puts its controls in clientArea(), sets FirstTabField, and extends a
/// handler by overriding it and calling the inherited one first:
///
///     void FormShow() override { TF_DetailGrid5::FormShow(); vConfirmado = false; }
///
/// Every handler connected to Qt runs through ui::guard; the steps and entry operations throw
/// (db::Abort for a silent stop) and leave reporting to their caller.

#include "framework/C_Global_Form5.h"
#include "platform/db/Query.h"
#include "platform/ui/LangDispatcher.h"

#include <QDialog>
#include <QPointer>

#include <functional>
#include <vector>

class QAction;
class QFrame;
class QKeyEvent;
class QMenu;
class QTableView;
class QToolBar;
class QToolButton;

namespace pesagem::framework {

/// The state of one control saved by the read-only pass (TF_DetailGrid5::SavedObjects).
struct TSavedObject {
    /// What the slot holds.
    enum class Classe {
        Nenhuma,     ///< slot 0: the window's show handler
        SpeedButton, ///< a push or tool button: its enabled state
        MenuItem,    ///< a menu item (QAction): its enabled state
        DBGrid,      ///< a data grid (QTableView): its read-only state
    };

    QPointer<QObject> SavedObject;
    Classe SavedClass = Classe::Nenhuma;
    bool Enabled = false;  ///< saved enabled state (buttons, menu items)
    bool ReadOnly = false; ///< saved read-only state (data grids)
    /// Saved edit triggers of a grid that is not a ui::DataGrid (made read-only by them).
    int EditTriggers = 0;
    /// Slot 0 only: the window's show handler.
    std::function<void()> OnShow;
    /// Not used by the base class; kept for derived windows that save more.
    std::function<void()> OnEnter;
    std::function<void()> OnExit;
    std::function<void(QKeyEvent *)> OnKeyDown;
};

/// Slot 0 holds the window's show handler, slots 1 onwards the controls. The original design
/// bounded the list at 513 slots; a vector has no such bound.
using TSavedObjects = std::vector<TSavedObject>;

class TF_DetailGrid5 : public QDialog {
    Q_OBJECT
public:
    explicit TF_DetailGrid5(QWidget *parent = nullptr);
    ~TF_DetailGrid5() override;

    // --- entry operations ------------------------------------------------------------------
    /// Edits a new row of `MTable`: reads the permission flags, undoes an earlier read-only
    /// pass, inserts (Novo), shows the window modally and, once it is closed, cancels an edit
    /// or insert state left on the query. A refused insert (db::Abort) ends it unshown.
    void NovoRegistro(db::Query &MTable);
    /// Edits the current row of `MTable`: as NovoRegistro with Altera, read-only under the
    /// no-update permission (the pass runs at the first activation).
    void AlteraRegistro(db::Query &MTable);
    /// Deletes the current row of `MTable` without showing the window. With `Pergunta` the
    /// operator is asked "Deseja excluir registro?" (Yes, No); otherwise `Retorno` is the
    /// answer (6 deletes). The deletion is applied and committed in one transaction with
    /// OnCommit(true); on failure the transaction is rolled back, every cached update of the
    /// query is discarded (so the row comes back) and the failure is raised again.
    void ExcluiRegistro(db::Query &MTable, bool Pergunta, int Retorno);

    // --- steps ------------------------------------------------------------------------------
    /// Puts MainTable into insert state.
    void Novo();
    /// Puts MainTable into edit state.
    void Altera();
    /// Posts the row and applies the cached updates inside a transaction (started unless one
    /// is active), runs OnCommit(false), commits and clears the cache. On failure: rolls back,
    /// puts the row back into edit state (Altera) and raises the failure again.
    void Grava();
    /// Discards every cached update of MainTable.
    void Cancela();
    /// Validates the field being typed in before a save: the focused data-aware edit writes
    /// its text into its field (a text the field refuses raises the conversion message), then
    /// its exit handler runs once, detached meanwhile so that it does not run twice. The edit
    /// keeps its handler and gets the focus back in every case.
    void ExecutaOnExit();

    /// Sorts the query of `grid` by the field of `column` (see OrdenaPor); the hourglass cursor
    /// shows meanwhile. Derived windows bind it to their grid's title click.
    void CliqueTitulo(QTableView *grid, int column);
    /// Rewrites the sort section of `dataSet`'s statement for `fieldName` and opens it.
    void CliqueTitulo(db::Query &dataSet, const QString &fieldName);
    /// The record editor's sort rewrite: the sort section (from the last "/* Clausula ORDER BY
    /// */" line, when it is not the first line) is dropped; when there was none, the
    /// "/* Clausula WHERE */" marker is appended (the first sort of a statement); then the
    /// ORDER BY marker and "ORDER BY" with the quoted field name.
    static QStringList OrdenaPor(const QStringList &sql, const QString &fieldName);

    /// The text of `key` ("IDS_0", "IDS_1", "B_Novo"...) in the active language.
    QString Texto(const QString &key) const;

    /// The area below the toolbar band where a derived window puts its controls.
    QWidget *clientArea() const { return m_client; }

    // --- fields -------------------------------------------------------------------------------
    TSavedObjects SavedObjects;      ///< states saved by the read-only pass
    int SavedObjectsCount = 0;       ///< slots in use (0 when nothing is saved)
    bool SaveObjectsNow = false;     ///< the read-only pass is due at the next activation
    QPointer<db::Query> MainTable;   ///< the caller's query being edited (not owned)
    QPointer<QWidget> FirstTabField; ///< gets the focus when the window is shown
    /// Runs inside the commit transaction after the updates were applied and before the
    /// commit: true for a deletion, false for a save. A failure rolls everything back.
    std::function<void(bool)> OnCommit;
    /// The window's show handler (FormShow); the read-only pass removes it and keeps it in
    /// slot 0 until an entry operation gives it back.
    std::function<void()> OnShow;
    bool NO_Insert = false; ///< the session's permission flags (true forbids),
    bool NO_Update = false; ///< read by every entry operation
    bool NO_Delete = false;

    // --- controls -------------------------------------------------------------------------------
    /// The toolbar band across the top; its ToolBar1 takes the buttons below.
    ToolBarBand Band;
    QWidget *Template_Separator1 = nullptr;
    QToolButton *B_Novo = nullptr;  ///< "&Novo": saves and starts a new row
    QToolButton *B_Grava = nullptr; ///< "&Grava": saves and closes
    QFrame *Template_Separator2 = nullptr;
    QToolButton *B_Sair = nullptr; ///< "&Sair": closes (the save question applies)
    QMenu *PopupMenu1 = nullptr;
    QAction *Novo1 = nullptr;  ///< Insert: clicks B_Novo
    QAction *Grava1 = nullptr; ///< Ctrl+S: clicks B_Grava
    QAction *N1 = nullptr;
    QAction *Sair1 = nullptr; ///< Escape: clicks B_Sair

protected:
    /// Runs when the window is shown: FirstTabField, when it can take the focus, gets it.
    virtual void FormShow();
    /// Runs when the window is activated, and once right after the show handler: the
    /// read-only pass when SaveObjectsNow is set (speed buttons but B_Sair and menu items but
    /// Sair1 disabled, grids read-only, the show handler taken away; states saved in
    /// SavedObjects), so that nothing can be saved even before the activation arrives.
    virtual void FormActivate();
    /// Runs when the window is asked to close; sets `CanClose` to false to keep it open.
    /// With a query and without the no-update permission: validates the field being typed in
    /// and, when the row holds changes, asks "Dados alterados. Deseja gravar o registro?"
    /// (Yes saves, No discards, Cancel keeps the window open).
    virtual void FormClose(bool &CanClose);
    /// Sees every key press of the window before the focused control; true swallows it.
    /// The base applies the Enter rule of the framework windows.
    virtual bool FormKeyPress(QKeyEvent *event);
    /// ExecutaOnExit, Grava, Novo, then the show handler (so that a derived window prepares
    /// the new row as on its first show); a failed save starts no new row.
    virtual void B_NovoClick();
    /// ExecutaOnExit, Grava, close.
    virtual void B_GravaClick();
    /// Closes the window.
    virtual void B_SairClick();
    virtual void Novo1Click();
    virtual void Grava1Click();
    virtual void Sair1Click();

    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool event(QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    /// Escape and the window's close button go through close(), so the save question applies.
    void reject() override;

private:
    void FormCreate();
    void LePermissoes();
    /// After the modal run of an entry operation: cancels a pending edit or insert and, under
    /// the no-update permission, discards what the session cached.
    void Encerra();
    /// Gives back what an earlier read-only pass took: the show handler, the enabled states
    /// of buttons and menu items and the read-only states of grids.
    void DesfazSomenteLeitura();
    /// The read-only pass proper (FormActivate).
    void SalvaObjetos();
    /// Runs the whole transaction of a save or a deletion.
    void Efetiva(const std::function<void()> &altera, bool exclusao, const std::function<void()> &emFalha);

    ui::TranslationTable m_traducao;
    QWidget *m_client = nullptr;
    bool m_placed = false;
};

} // namespace pesagem::framework
