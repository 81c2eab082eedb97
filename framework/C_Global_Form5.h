#pragma once
/// TF_Global_Form5 (F_Global_Form5): the visual template of the module's single-purpose
/// windows, a white toolbar band across the top and a client area below it. TF_Single_Form5
/// derives from it; the entry grid and record editor windows build the same band with
/// buildToolBarBand so that every window of the module looks alike.

#include <QWidget>

class QAction;
class QFrame;
class QToolBar;
class QToolButton;
class QVBoxLayout;

namespace pesagem::framework {

/// The controls of the toolbar band, all named as their members: the one member `Band` of every
/// banded window (TF_Global_Form5, TF_EntryGrid5, TF_DetailGrid5).
struct ToolBarBand {
    QFrame *Panel_ToolBar = nullptr;     ///< the band: top, 37 pixels, white
    QFrame *Panel_TopToolBar = nullptr;  ///< white strip of 5 pixels at the very top
    QToolBar *ToolBar1 = nullptr;        ///< where the windows put their buttons (70 x 26)
    QFrame *Panel_Separator_1 = nullptr; ///< 1-pixel white panel at the start of ToolBar1
    QFrame *Bevel_Panel = nullptr;       ///< bottom line of the band

    /// Puts `button` on ToolBar1 just before `before`, a widget already on it (the leave button
    /// stays the last one); last when `before` is not on it.
    void insertBefore(QWidget *before, QWidget *button) const;
    /// Shows or hides `button`, a widget of ToolBar1: a tool bar shows its widgets through their
    /// actions, not through the widgets themselves.
    void setButtonVisible(QWidget *button, bool visible) const;
};

/// Builds the toolbar band as the first item of `layout` (whose widget is `window`).
ToolBarBand buildToolBarBand(QWidget *window, QVBoxLayout *layout);

/// Lays out a window as the band over a client area: returns the client area (no layout
/// yet) and fills `band`.
QWidget *buildBandedWindow(QWidget *window, ToolBarBand &band);

/// Adds a speed button to the band's tool bar: flat, 70 x 26, bold navy caption under its
/// glyph, hint shown as tool tip, never taking the focus. Returns the button, named `name`.
/// A speed button as on every toolbar of the module: flat, 70 x 26, bold navy caption (under
/// its glyph when it has one), hint as tool tip, never taking the focus. Not placed anywhere.
QToolButton *makeSpeedButton(QWidget *parent, const QString &name, const QString &caption,
                             const QString &hint, const QIcon &glyph = {});

QToolButton *addSpeedButton(QToolBar *toolBar, const QString &name, const QString &caption,
                            const QString &hint, const QIcon &glyph);

class TF_Global_Form5 : public QWidget {
    Q_OBJECT
public:
    explicit TF_Global_Form5(QWidget *parent = nullptr);
    ~TF_Global_Form5() override;

    /// The area below the band where a derived window puts its controls (no layout yet).
    QWidget *clientArea() const { return m_client; }

    /// The toolbar band across the top; its ToolBar1 takes the window's buttons.
    ToolBarBand Band;

protected:
    /// A sizeable border instead of the template's fixed one (TF_Single_Form5).
    void setSizeable(bool sizeable) { m_sizeable = sizeable; }
    /// The first time the window is shown it is centred on its screen (and its size fixed
    /// when the border is not sizeable).
    void showEvent(QShowEvent *event) override;

private:
    QWidget *m_client = nullptr;
    bool m_sizeable = false;
    bool m_placed = false;
};

} // namespace pesagem::framework
