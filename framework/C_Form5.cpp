/*
 * Builds the module's single-purpose window on the banded template. It puts the leave button on
 * the band's tool bar, adds a pop-up menu whose Escape action clicks that button, and routes every
 * key through FormKeyPress by key preview. When a language dispatcher exists, the button and the
 * action get their captions in three languages. Each handler runs inside ui::guard. FormCreate
 * runs last in the constructor, FormShow on each non-spontaneous show, and FormDestroy in the
 * destructor.
 */
#include "framework/C_Form5.h"

#include "framework/EnterKey.h"
#include "platform/ui/Guard.h"
#include "platform/ui/LangDispatcher.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QMenu>
#include <QShowEvent>
#include <QStyle>
#include <QToolButton>

namespace pesagem::framework {

TF_Single_Form5::TF_Single_Form5(QWidget *parent) : TF_Global_Form5(parent)
{
    setObjectName(QStringLiteral("F_Single_Form5"));
    setSizeable(true);
    // Same flags as the template's, but without the maximize button.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, Qt::black);
    setPalette(pal);

    B_Sair =
        addSpeedButton(Band.ToolBar1, QStringLiteral("B_Sair"), QStringLiteral("&Sair"),
                       QStringLiteral("Fechar a tela"), style()->standardIcon(QStyle::SP_DialogCloseButton));
    connect(B_Sair, &QToolButton::clicked, this, [this] { ui::guard([this] { B_SairClick(); }); });

    PopupMenu3 = new QMenu(this);
    PopupMenu3->setObjectName(QStringLiteral("PopupMenu3"));
    Sair1 = new QAction(QStringLiteral("&Sair"), this);
    Sair1->setObjectName(QStringLiteral("Sair1"));
    Sair1->setShortcut(Qt::Key_Escape);
    Sair1->setShortcutContext(Qt::WindowShortcut);
    PopupMenu3->addAction(Sair1);
    addAction(Sair1); // the shortcut works whether or not the menu is open
    connect(Sair1, &QAction::triggered, this, [this] { ui::guard([this] { Sair1Click(); }); });

    new KeyPreview(this, [this](QKeyEvent *event) { return FormKeyPress(event); });

    if (ui::LangDispatcher *lang = ui::LangDispatcher::main()) {
        const ui::Texts sair{QStringLiteral("&Sair"), QStringLiteral("&Salir"), QStringLiteral("E&xit")};
        lang->attach(this, {{QStringLiteral("B_Sair"), sair}, {QStringLiteral("Sair1"), sair}});
    }

    // Called last, so the band, the button and the menu already exist when pending events are
    // processed.
    FormCreate();
}

TF_Single_Form5::~TF_Single_Form5()
{
    FormDestroy();
}

void TF_Single_Form5::FormCreate()
{
    // User input is excluded, so no key or click can reach the half-built window.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TF_Single_Form5::FormShow() {}

void TF_Single_Form5::FormDestroy() {}

bool TF_Single_Form5::FormKeyPress(QKeyEvent *event)
{
    return applyEnterKey(this, event);
}

void TF_Single_Form5::B_SairClick()
{
    close();
}

void TF_Single_Form5::Sair1Click()
{
    // Goes through the button's clicked signal and so runs the overridden B_SairClick. A disabled
    // B_Sair ignores the click, so Escape then does nothing.
    B_Sair->click();
}

void TF_Single_Form5::showEvent(QShowEvent *event)
{
    TF_Global_Form5::showEvent(event);
    // Only shows the program asks for run FormShow. A restore by the window system does not.
    if (!event->spontaneous())
        ui::guard([this] { FormShow(); });
}

void TF_Single_Form5::contextMenuEvent(QContextMenuEvent *event)
{
    // The menu opens where the mouse was, and the event goes no further.
    PopupMenu3->popup(event->globalPos());
}

} // namespace pesagem::framework
