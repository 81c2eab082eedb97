#pragma once
/// TF_EntryGrid5 (F_EntryGrid5): the base of the module's list windows (the weighing window
/// derives from it). It owns the main query MainTable with its update object, the saved filter
/// criteria and the session's permission flags, and offers new, change, delete, locate,
/// filter, print and leave on its toolbar and as keyboard shortcuts of its pop-up menu. A
/// derived window supplies MainTable's statement (an outer "SELECT * FROM(" around its query),
/// the update statements, the grid and the handlers of new, change and delete:
///
///     class TF_Lista : public TF_EntryGrid5 {
///         TF_Lista() {
///             MainTable->sql() << "SELECT * FROM(" << "  SELECT ... FROM ..." << ") Q";
///             DBGrid1 = new ui::DataGrid(clientArea());
///             DBGrid1->setQuery(MainTable);
///             connect(DBGrid1, &ui::DataGrid::titleClicked, this,
///                     ui::guarded([this](int coluna) { CliqueTitulo(DBGrid1, coluna); }));
///             setKeyPreview(true);                                  // Enter as Tab
///         }
///         void B_ExcluiClick() override { ... }
///         void MainTableAfterOpen() override { TF_EntryGrid5::MainTableAfterOpen(); ... }
///     };
///
/// A handler that the derived window overrides calls the inherited one first where the base
/// class does something in it. Everything but construction is for the derived window alone:
/// other windows and tests reach the controls by objectName (findChild) and use them as the
/// operator does. The constructor is FormCreate; FormShow runs whenever the
/// window is shown, FormClose when it closes, FormDestroy when it is destroyed (after the
/// derived destructor, with MainTable's events detached).

#include "framework/C_FiltroGlobal2.h"
#include "framework/C_Global_Form5.h"
#include "platform/db/Query.h"
#include "platform/db/UpdateSql.h"

#include <QString>
#include <QWidget>

class QAction;
class QFrame;
class QKeyEvent;
class QMenu;
class QToolBar;
class QToolButton;
class QAbstractButton;

namespace pesagem::ui {
class DataGrid;
}

namespace pesagem::framework {

class KeyPreview;

class TF_EntryGrid5 : public QWidget {
    Q_OBJECT
public:
    explicit TF_EntryGrid5(QWidget *parent = nullptr);
    ~TF_EntryGrid5() override;

    /// The audit text of the window's last audited action (what it handed to GravaLogAuditoria,
    /// or built while auditing is off).
    const QString &logNovra() const { return Log_Novra; }

protected:
    /// The filter dialog while it is open (B_FiltroClick), else nullptr.
    TF_FiltroGlobal2 *F_FiltroGlobal2 = nullptr;
    /// The session's permission flags, read whenever the window is shown: true forbids.
    bool NO_Insert = false;
    bool NO_Update = false;
    bool NO_Delete = false;
    /// Audit text gathered by the derived window for GravaLogAuditoria.
    QString Log_Novra;

    /// Applies the button rule: B_Novo follows NO_Insert; B_Altera, B_Exclui (under NO_Delete)
    /// and B_Print are enabled only while MainTable has a row, hidden ones left as they are;
    /// the menu items Novo1, Altera1, Exclui1 and Imprime1 follow their buttons.
    void Ativa_Desativa_Botoes();

    /// Sorts `dataSet` by its field `fieldName`: the sort section of its statement is replaced
    /// by an ORDER BY of that column (ascending), the filter kept, and the query reopened. The
    /// hourglass cursor shows meanwhile. A failed reopen leaves the query closed with the new
    /// order in its text.
    void CliqueTitulo(db::Query &dataSet, const QString &fieldName);
    /// The title of `grid`'s column `column` was clicked: sorts the grid's query by the
    /// column's field. Derived windows bind it to their grid's titleClicked.
    void CliqueTitulo(ui::DataGrid *grid, int column);

    /// Turns the key preview (and with it the Enter handling of FormKeyPress) on or off; off
    /// in the base class.
    void setKeyPreview(bool on);
    bool keyPreview() const { return m_keyPreview != nullptr; }

    /// The area below the toolbar band where the derived window puts its controls (no layout).
    QWidget *clientArea() const { return m_client; }
    /// Adds a speed button after the inherited ones on the toolbar; hide it with hide().
    QToolButton *AdicionaBotao(const QString &name, const QString &caption, const QString &hint = {});

    // Toolbar band.
    QFrame *Template_Panel1 = nullptr;
    ToolBarBand Band; ///< inside Template_Panel1; its ToolBar1 takes the buttons below
    QFrame *Template_Separator1 = nullptr;
    QFrame *Template_Separator2 = nullptr;
    QFrame *Template_Separator3 = nullptr;
    QToolButton *B_Novo = nullptr;
    QToolButton *B_Altera = nullptr;
    QToolButton *B_Exclui = nullptr;
    QToolButton *B_Localiza = nullptr;
    QToolButton *B_Pesquisa_Principal = nullptr;
    QToolButton *B_Filtro = nullptr;
    QToolButton *B_Print = nullptr;
    QToolButton *B_Sair = nullptr;

    // Pop-up menu of the window and of the derived window's grid; each item clicks its button.
    QMenu *PopupMenu1 = nullptr;
    QAction *Novo1 = nullptr;   ///< Insert
    QAction *Altera1 = nullptr; ///< Alt+Enter
    QAction *Exclui1 = nullptr; ///< Ctrl+Delete
    QAction *N1 = nullptr;
    QAction *Filtro1 = nullptr;  ///< Ctrl+F
    QAction *Imprime1 = nullptr; ///< Ctrl+P
    QAction *N2 = nullptr;
    QAction *Sair1 = nullptr; ///< Alt+F4

    /// The list's query on "Data_Base": cached updates through UPD_MainTable; its statement
    /// and update statements come from the derived window.
    db::Query *MainTable = nullptr;
    db::UpdateSql UPD_MainTable;
    /// The filter criteria kept between uses of the filter dialog while the window is open.
    db::Query *Q_Criterio_Filtro2 = nullptr;
    db::UpdateSql Upd_Criterio;

    /// Sets the module's entry-window flag (the audit log writes only after it).
    void FormCreate();
    /// Opens the criteria (empty), lets pending paint events run, reads the permission flags,
    /// opens MainTable and applies the button rule.
    virtual void FormShow();
    /// Drops the saved criteria.
    virtual void FormClose();
    /// Closes MainTable (without its events).
    void FormDestroy();
    /// Sees every key of the window first while the key preview is on; true swallows it.
    /// Enter steps through a grid's columns (the key goes on to the grid) and acts as Tab
    /// anywhere else, memos included.
    virtual bool FormKeyPress(QKeyEvent *event);

    virtual void MainTableAfterOpen();
    virtual void MainTableAfterPost();
    virtual void MainTableAfterDelete();

    /// New, change and delete: nothing in the base class.
    virtual void B_NovoClick();
    virtual void B_AlteraClick();
    virtual void B_ExcluiClick();
    /// Takes the focus away from every control; derived windows replace it.
    virtual void B_LocalizaClick();
    /// Runs the filter dialog on MainTable with the saved criteria, and keeps the criteria
    /// when the dialog ends confirmed.
    virtual void B_FiltroClick();
    /// Nothing: no window of the module gives the list a source to print.
    virtual void B_PrintClick();
    /// Closes the window.
    virtual void B_SairClick();

    void Novo1Click();
    void Altera1Click();
    void Exclui1Click();
    void Filtro1Click();
    void Imprime1Click();
    void Sair1Click();

    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void buildBotoes();
    void buildMenu();
    void buildDatasets();
    /// Performs a click on `button` as a menu item does: its click handlers run even when the
    /// button is hidden.
    static void ClicaBotao(QAbstractButton *button);
    /// Replaces the rows of `para` by copies of the rows of `de`, field by field by position.
    static void CopiaCriterios(db::Query &de, db::Query &para);
    void LePermissoes();

    QWidget *m_botoes = nullptr;
    QWidget *m_client = nullptr;
    KeyPreview *m_keyPreview = nullptr;
    bool m_placed = false;
};

} // namespace pesagem::framework
