#pragma once
/// TF_Single_Form5 (F_Single_Form5): the base of the module's single-purpose windows (carcass
/// generation, weighing-file import, accounting inconsistencies): the toolbar band with the
/// leave button B_Sair, Escape as its shortcut and Enter acting as Tab. Callers create a
/// derived window, show it through ui::showModal and delete it afterwards.
///
/// A derived window extends a handler by overriding it and calling the inherited one first:
///
///     void FormShow() override { TF_Single_Form5::FormShow(); ... }
///     void B_SairClick() override { if (confirmaSaida()) TF_Single_Form5::B_SairClick(); }
///
/// FormCreate runs at the end of this class's constructor, so a derived constructor body is
/// the derived window's own FormCreate; likewise a derived destructor runs before FormDestroy.

#include "framework/C_Global_Form5.h"

class QAction;
class QKeyEvent;
class QMenu;
class QToolButton;

namespace pesagem::framework {

class TF_Single_Form5 : public TF_Global_Form5 {
    Q_OBJECT
public:
    explicit TF_Single_Form5(QWidget *parent = nullptr);
    ~TF_Single_Form5() override;

    QToolButton *B_Sair = nullptr; ///< "&Sair", closes the window (B_SairClick)
    QMenu *PopupMenu3 = nullptr;   ///< the window's pop-up menu
    QAction *Sair1 = nullptr;      ///< "&Sair", Escape: clicks B_Sair (Sair1Click)

protected:
    /// Lets the application process the window-system events that are pending (user input
    /// excepted) before the derived window goes on building.
    void FormCreate();
    /// Runs whenever the window is shown; nothing in the base class.
    virtual void FormShow();
    /// Runs when the window is destroyed; nothing in the base class.
    void FormDestroy();
    /// Sees every key press of the window before the focused control (key preview); returns
    /// true to swallow the key. The base class applies the Enter rule (applyEnterKey).
    virtual bool FormKeyPress(QKeyEvent *event);
    /// Closes the window (the ordinary close, so close events run).
    virtual void B_SairClick();
    /// Clicks B_Sair, so that Escape does whatever the derived window's B_Sair does.
    virtual void Sair1Click();

    void showEvent(QShowEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
};

} // namespace pesagem::framework
