/*
 * Builds the white toolbar band shared by the module's windows, and the template window that
 * carries it. buildBandedWindow gives the window a margin-free vertical layout holding the client
 * area, then has buildToolBarBand insert the band at index 0, so the band sits above the client
 * area although it is built after it. Speed buttons come from makeSpeedButton and are placed with
 * addSpeedButton or ToolBarBand::insertBefore. Showing or hiding one goes through the tool bar
 * action found by actionOf. TF_Global_Form5 builds its band in the constructor and centres itself
 * on its first programmatic show.
 */
#include "framework/C_Global_Form5.h"

#include <QFrame>
#include <QIcon>
#include <QScreen>
#include <QShowEvent>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace pesagem::framework {

namespace {

// Pixel sizes. Of the 37-pixel band, the 5-pixel top strip and the 2-pixel bevel leave 30 for the
// tool bar row that holds the 26-pixel buttons.
constexpr int BandHeight = 37;
constexpr int TopStripHeight = 5;
constexpr int ButtonWidth = 70;
constexpr int ButtonHeight = 26;

QFrame *whitePanel(QWidget *parent, const QString &name)
{
    auto *panel = new QFrame(parent);
    panel->setObjectName(name);
    panel->setFrameShape(QFrame::NoFrame);
    QPalette pal = panel->palette();
    pal.setColor(QPalette::Window, Qt::white);
    panel->setPalette(pal);
    // Without auto-fill the white Window colour of the palette would not be painted.
    panel->setAutoFillBackground(true);
    return panel;
}

/// The action through which `toolBar` shows `widget`, or nullptr when it is not on it.
QAction *actionOf(const QToolBar *toolBar, const QWidget *widget)
{
    // A linear scan: the tool bar knows its widgets only through the actions that show them.
    for (QAction *action : toolBar->actions())
        if (toolBar->widgetForAction(action) == widget)
            return action;
    return nullptr;
}

} // namespace

void ToolBarBand::insertBefore(QWidget *before, QWidget *button) const
{
    // A missing `before` is not an error; the button just goes last.
    if (QAction *action = actionOf(ToolBar1, before))
        ToolBar1->insertWidget(action, button);
    else
        ToolBar1->addWidget(button);
}

void ToolBarBand::setButtonVisible(QWidget *button, bool visible) const
{
    // Does nothing for a widget that is not on ToolBar1.
    if (QAction *action = actionOf(ToolBar1, button))
        action->setVisible(visible);
}

ToolBarBand buildToolBarBand(QWidget *window, QVBoxLayout *layout)
{
    ToolBarBand band;
    band.Panel_ToolBar = whitePanel(window, QStringLiteral("Panel_ToolBar"));
    band.Panel_ToolBar->setFixedHeight(BandHeight);
    auto *bandLayout = new QVBoxLayout(band.Panel_ToolBar);
    bandLayout->setContentsMargins(0, 0, 0, 0);
    bandLayout->setSpacing(0);

    band.Panel_TopToolBar = whitePanel(band.Panel_ToolBar, QStringLiteral("Panel_TopToolBar"));
    band.Panel_TopToolBar->setFixedHeight(TopStripHeight);
    bandLayout->addWidget(band.Panel_TopToolBar);

    band.ToolBar1 = new QToolBar(band.Panel_ToolBar);
    band.ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    band.ToolBar1->setMovable(false);
    band.ToolBar1->setFloatable(false);
    // A right-click on the tool bar opens no menu, not even the window's own pop-up, because it is
    // not handed on to the parent.
    band.ToolBar1->setContextMenuPolicy(Qt::PreventContextMenu);
    band.ToolBar1->setContentsMargins(0, 0, 0, 0);
    band.ToolBar1->setStyleSheet(
        QStringLiteral("QToolBar { background: white; border: none; spacing: 0px; }"));
    // Stretch 1: the tool bar takes whatever height the strip and the bevel leave.
    bandLayout->addWidget(band.ToolBar1, 1);

    // First item of ToolBar1, so every button added later stands after it.
    band.Panel_Separator_1 = whitePanel(band.ToolBar1, QStringLiteral("Panel_Separator_1"));
    band.Panel_Separator_1->setFixedSize(1, ButtonHeight);
    band.ToolBar1->addWidget(band.Panel_Separator_1);

    band.Bevel_Panel = new QFrame(band.Panel_ToolBar);
    band.Bevel_Panel->setObjectName(QStringLiteral("Bevel_Panel"));
    band.Bevel_Panel->setFrameShape(QFrame::HLine);
    band.Bevel_Panel->setFrameShadow(QFrame::Sunken);
    band.Bevel_Panel->setFixedHeight(2);
    bandLayout->addWidget(band.Bevel_Panel);

    layout->insertWidget(0, band.Panel_ToolBar);
    return band;
}

QWidget *buildBandedWindow(QWidget *window, ToolBarBand &band)
{
    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *client = new QWidget(window);
    client->setObjectName(QStringLiteral("ClientArea"));
    layout->addWidget(client, 1);
    // Built after the client area is added; buildToolBarBand inserts the band at index 0.
    band = buildToolBarBand(window, layout);
    return client;
}

QToolButton *makeSpeedButton(QWidget *parent, const QString &name, const QString &caption,
                             const QString &hint, const QIcon &glyph)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(caption);
    button->setToolTip(hint);
    button->setIcon(glyph);
    button->setIconSize(QSize(12, 12));
    // Text only when there is no glyph, so the caption is not pushed down under an empty icon.
    button->setToolButtonStyle(glyph.isNull() ? Qt::ToolButtonTextOnly : Qt::ToolButtonTextUnderIcon);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus); // a speed button never takes the focus
    button->setFixedSize(ButtonWidth, ButtonHeight);
    QFont font = button->font();
    font.setBold(true);
    button->setFont(font);
    QPalette pal = button->palette();
    // Navy while it can be clicked; a disabled button keeps the style's grey, so that it shows.
    for (const QPalette::ColorGroup grupo : {QPalette::Active, QPalette::Inactive})
        pal.setColor(grupo, QPalette::ButtonText, QColor(0, 0, 128));
    button->setPalette(pal);
    return button;
}

QToolButton *addSpeedButton(QToolBar *toolBar, const QString &name, const QString &caption,
                            const QString &hint, const QIcon &glyph)
{
    QToolButton *button = makeSpeedButton(toolBar, name, caption, hint, glyph);
    toolBar->addWidget(button);
    return button;
}

TF_Global_Form5::TF_Global_Form5(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("F_Global_Form5"));
    // A placeholder that a derived window replaces.
    setWindowTitle(QStringLiteral("<Inserir um Título>"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, Qt::white);
    setPalette(pal);

    m_client = buildBandedWindow(this, Band);
}

TF_Global_Form5::~TF_Global_Form5() = default;

void TF_Global_Form5::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Placement happens once. Spontaneous shows, such as a restore from minimized, never move the
    // window.
    if (m_placed || event->spontaneous())
        return;
    m_placed = true;
    if (QScreen *s = screen()) {
        QRect frame = frameGeometry();
        // The frame, decorations included, is centred on the available area of the screen, which
        // excludes task bars.
        frame.moveCenter(s->availableGeometry().center());
        move(frame.topLeft());
    }
    if (!m_sizeable)
        setFixedSize(size());
}

} // namespace pesagem::framework
