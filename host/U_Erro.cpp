/*
 * Builds the frameless error dialog and shows the database's wording of an error, or hands an
 * accounting error to the inconsistency list instead. Translate keeps the raw message so that the
 * "Copiar informações técnicas" menu item can copy it together with the shown wording. The OK
 * button and the "Fechar" menu item both close the dialog through SpeedButton1Click.
 */
#include "host/U_Erro.h"

#include "host/U_ProcessarContabilizacaoInconsistencia.h"
#include "platform/db/Query.h"
#include "platform/db/TempQuery.h"
#include "platform/ui/Modal.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

namespace pesagem::host {

TF_Erro::TF_Erro(QWidget *parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("F_Erro"));
    setWindowTitle(QStringLiteral("Mensagem"));
    setModal(true);
    resize(460, 220);
    // Qt's style sheets write a namespaced class with "--" in place of "::", so the class is named
    // both ways.
    setStyleSheet(QStringLiteral("TF_Erro, pesagem--host--TF_Erro { border: 1px solid palette(dark); }"));

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image2 = new QLabel(this);
    Image2->setObjectName(QStringLiteral("Image2"));
    Image2->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(48, 48));
    Image2->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setFrameShape(QFrame::NoFrame);
    // The edit's own context menu is replaced by PopupMenu1, which the connection below opens at
    // the clicked point mapped to screen coordinates.
    Memo1->setContextMenuPolicy(Qt::CustomContextMenu);

    SpeedButton1 = new QPushButton(QStringLiteral("&OK"), this);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setFlat(true);
    // As the default button, it is pressed by Enter anywhere in the dialog.
    SpeedButton1->setDefault(true);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    Copiarinformaestcnicas1 = PopupMenu1->addAction(QStringLiteral("Copiar informações técnicas"));
    Copiarinformaestcnicas1->setObjectName(QStringLiteral("Copiarinformaestcnicas1"));
    Fechar1 = PopupMenu1->addAction(QStringLiteral("Fechar"));
    Fechar1->setObjectName(QStringLiteral("Fechar1"));
    Fechar1->setShortcut(QKeySequence(Qt::Key_Return));

    auto *top = new QHBoxLayout;
    top->addWidget(Image2);
    top->addWidget(Memo1, 1);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(SpeedButton1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(bottom);
    // Image1 belongs to no layout; lower() keeps it beneath the laid-out widgets.
    Image1->lower();

    connect(SpeedButton1, &QPushButton::clicked, this, [this] { SpeedButton1Click(); });
    connect(Fechar1, &QAction::triggered, this, [this] { SpeedButton1Click(); });
    connect(Copiarinformaestcnicas1, &QAction::triggered, this, [this] { Copiarinformaestcnicas1Click(); });
    connect(Memo1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { PopupMenu1->popup(Memo1->mapToGlobal(pos)); });
}

void TF_Erro::Translate(const QString &message)
{
    // The test is case-sensitive. A message containing "CTB_ONLINE" skips this dialog entirely and
    // leaves sMensagemTecnica holding the previous error.
    if (!message.contains(QStringLiteral("CTB_ONLINE"), Qt::CaseSensitive)) {
        sMensagemTecnica = message;
        {
            db::TempQuery q(db::kDataBase);
            q->sql() << "select novra.pkg_erro_mensagem_erro(:1) mensagem from dual";
            // The message goes in as the bound parameter ":1", so quotes inside it are not read as
            // SQL.
            q->paramByName(QStringLiteral("1")).setText(message);
            q->open();
            Memo1->setPlainText(q->fieldByName(QStringLiteral("mensagem")).asString());
        }
        // Centres the dialog on the primary screen's free area. For an area centred at (960,520)
        // and a rect centred at (230,110), the dialog moves to (730,410). Without a primary screen
        // it stays where it is.
        if (QScreen *screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
        ui::showModal(this);
        return;
    }
    MostraInconsistenciasContabeis();
}

void TF_Erro::SpeedButton1Click()
{
    // Accepting closes the dialog, whether it came from the OK button or from "Fechar".
    accept();
}

void TF_Erro::Copiarinformaestcnicas1Click()
{
    // The memo's line breaks become CR LF to match the join. The clipboard then holds a marker
    // line, the shown wording, a blank line, a second marker, the raw message and a final CR LF.
    const QStringList lines{
        QStringLiteral("****** Mensagem Exibida ******"),
        Memo1->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n")),
        QString(),
        QStringLiteral("****** Mensagem Técnica ******"),
        sMensagemTecnica,
    };
    QApplication::clipboard()->setText(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
}

} // namespace pesagem::host
