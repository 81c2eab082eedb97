/*
 * A dialog edits one lot's dead-animal counts, holding its own lot record in cached updates. Posts
 * to that record go through an update object that writes only the two counts. `Confirma` runs the
 * whole flow: it opens the lot, puts the record in edit and fills it from the weighing row. It
 * then shows the window through the change flow and returns `vConfirmado`. Leaving either edit
 * recomputes the total. Before each post the checks run; the first failure is shown and an Abort
 * stops the save. `vConfirmado` ends true only after a save whose checks all passed.
 */
#include "weighing/closing/U_LoteAbateQuantidadeMortos.h"

#include "framework/ExitHandler.h"
#include "platform/db/DatabaseName.h"
#include "platform/ui/DbEdit.h"
#include "platform/ui/DbText.h"
#include "platform/ui/Dialogs.h"
#include "weighing/closing/ConferenciaMortos.h"
#include "weighing/lot/ConsultasPesagem.h"

#include <QAction>
#include <QGridLayout>
#include <QLabel>
#include <QToolBar>
#include <QToolButton>

namespace pesagem::weighing {

namespace {

// This is the display mask for the three weight fields; it is set again each time the record
// opens.
const QString kFormatoPeso = QStringLiteral("##,###,##0.00");

bool emEdicao(const db::Query &q)
{
    // Both states count, because the total may be written only while the record accepts changes.
    return q.state() == db::Query::State::Edit || q.state() == db::Query::State::Insert;
}

} // namespace

TF_LoteAbateQuantidadeMortos::TF_LoteAbateQuantidadeMortos(QWidget *parent) : TF_DetailGrid5(parent)
{
    setObjectName(QStringLiteral("F_LoteAbateQuantidadeMortos"));
    setWindowTitle(QStringLiteral("Quantidade Animais Mortos Lote"));
    // The lot's record is changed, never added: the new-record command is out of reach.
    Band.setButtonVisible(B_Novo, false);
    B_Novo->setEnabled(false);
    // The tool bar hands its own icon size to its buttons; the band is made for small glyphs.
    Band.ToolBar1->setIconSize(QSize(12, 12));
    Novo1->setEnabled(false);

    m_lote = new db::Query(db::kDataBase, this);
    m_lote->setObjectName(QStringLiteral("MainTable"));
    m_lote->sql() = mortos::registroLote();
    // Posts are applied by `UPD_MainTable`, whose modify statement is `gravaContagens`.
    m_lote->setCachedUpdates(true);
    UPD_MainTable.modifySql() = mortos::gravaContagens();
    m_lote->setUpdateObject(&UPD_MainTable);
    // These handlers capture `this`; the destructor clears them.
    m_lote->afterOpen = [this](db::Query &) { MainTableAfterOpen(); };
    m_lote->beforePost = [this](db::Query &) { MainTableBeforePost(); };
    // The record is handed to the base window as MainTable, so the base class's save and close
    // flow work on it.
    MainTable = m_lote;

    QWidget *area = clientArea();
    auto edit = [this, area](const char *name, const char *field) {
        auto *e = new ui::DbEdit(area);
        e->setObjectName(QString::fromLatin1(name));
        e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        e->bind(m_lote, QString::fromLatin1(field));
        // Both edits get the same exit handler, so leaving either one refreshes TOTAL_MORTOS.
        framework::setExitHandler(e, [this](QWidget *) { DBEdit9Exit(); });
        return e;
    };
    auto texto = [this, area](const char *name, const char *field) {
        auto *t = new ui::DbText(area);
        t->setObjectName(QString::fromLatin1(name));
        t->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        t->setFrameShape(QFrame::StyledPanel);
        t->setMinimumWidth(120);
        t->bind(m_lote, QString::fromLatin1(field));
        return t;
    };
    DBEdit1 = edit("DBEdit1", "QTDE_MORTOS_VIAGEM");
    // The transport count comes from the weighing rows and cannot be typed; its background takes
    // the window colour so it reads as read-only.
    DBEdit1->setReadOnly(true);
    QPalette cinza = DBEdit1->palette();
    cinza.setColor(QPalette::Base, cinza.color(QPalette::Window));
    DBEdit1->setPalette(cinza);
    DBEdit9 = edit("DBEdit9", "QTDE_MORTOS_SEQUESTRO");
    DBText18 = texto("DBText18", "TOTAL_MORTOS");
    DBText1 = texto("DBText1", "PESO_MORTOS_VIAGEM");
    DBText2 = texto("DBText2", "PESO_MORTOS_SEQUESTRO");
    DBText3 = texto("DBText3", "PESO_TOTAL_MORTOS");

    auto *grade = new QGridLayout(area);
    grade->setContentsMargins(12, 10, 12, 12);
    grade->setHorizontalSpacing(12);
    grade->setVerticalSpacing(8);
    const auto titulo = [area](const QString &t) {
        auto *l = new QLabel(t, area);
        l->setAlignment(Qt::AlignCenter);
        return l;
    };
    grade->addWidget(titulo(QStringLiteral("Mortos Viagem")), 0, 1);
    grade->addWidget(titulo(QStringLiteral("Mortos Sequestro")), 0, 2);
    grade->addWidget(titulo(QStringLiteral("Total Mortos")), 0, 3);
    grade->addWidget(new QLabel(QStringLiteral("Quantidade Animais"), area), 1, 0);
    grade->addWidget(DBEdit1, 1, 1);
    grade->addWidget(DBEdit9, 1, 2);
    grade->addWidget(DBText18, 1, 3);
    grade->addWidget(new QLabel(QStringLiteral("Peso"), area), 2, 0);
    grade->addWidget(DBText1, 2, 1);
    grade->addWidget(DBText2, 2, 2);
    grade->addWidget(DBText3, 2, 3);
    setTabOrder(DBEdit1, DBEdit9);
    // Entry starts at the sequestration count, the only editable field.
    FirstTabField = DBEdit9;
}

TF_LoteAbateQuantidadeMortos::~TF_LoteAbateQuantidadeMortos()
{
    // The record's handlers reach the window: none may run while it goes.
    m_lote->afterOpen = nullptr;
    m_lote->beforePost = nullptr;
    // `m_lote` is a child object, deleted by the QObject base after the member `UPD_MainTable` is
    // destroyed, so it must not keep pointing at it.
    m_lote->setUpdateObject(nullptr);
}

bool TF_LoteAbateQuantidadeMortos::Confirma(const db::Query &linhas, double codigoEmpresa, QWidget *owner)
{
    // The window lives on the stack, so it is released even when an exception leaves `Confirma`.
    TF_LoteAbateQuantidadeMortos janela(owner);
    janela.AbreLote(linhas.fieldByName(consultas::campo::IdLoteAbate).asFloat());
    // Edit comes before `preenche`, which writes the record's fields.
    janela.m_lote->edit();
    mortos::preenche(*janela.m_lote, linhas, codigoEmpresa);
    janela.AlteraRegistro(*janela.m_lote);
    return janela.vConfirmado;
}

void TF_LoteAbateQuantidadeMortos::AbreLote(double idLoteAbate)
{
    m_lote->close();
    m_lote->paramByName(consultas::param::IdLoteAbate).setDouble(idLoteAbate);
    m_lote->open();
}

void TF_LoteAbateQuantidadeMortos::FormShow()
{
    TF_DetailGrid5::FormShow();
    // Each showing starts unconfirmed, so closing without a successful save returns false.
    vConfirmado = false;
    DBEdit9->setFocus(Qt::OtherFocusReason);
}

void TF_LoteAbateQuantidadeMortos::DBEdit9Exit()
{
    if (!emEdicao(*m_lote))
        return; // the window is closing and the record was already saved or dropped
    // Example: 2 dead in transport and 3 in sequestration give a total of 5.
    m_lote->fieldByName(mortos::campo::TotalMortos)
        .setValue(m_lote->fieldByName(mortos::campo::QtdeMortosViagem).asFloat() +
                  m_lote->fieldByName(mortos::campo::QtdeMortosSequestro).asFloat());
}

void TF_LoteAbateQuantidadeMortos::B_GravaClick()
{
    try {
        ExecutaOnExit();
        TF_DetailGrid5::B_GravaClick();
    } catch (...) {
        // A save that did not reach the database confirms nothing, whatever stopped it.
        vConfirmado = false;
        throw;
    }
}

void TF_LoteAbateQuantidadeMortos::FormClose(bool &CanClose)
{
    try {
        TF_DetailGrid5::FormClose(CanClose); // may save, when the operator answers Yes
    } catch (...) {
        // A save attempted from the close question confirms nothing when it throws.
        vConfirmado = false;
        throw;
    }
}

void TF_LoteAbateQuantidadeMortos::B_SairClick()
{
    TF_DetailGrid5::B_SairClick();
    if (QWidget *atual = focusWidget())
        atual->clearFocus();
}

void TF_LoteAbateQuantidadeMortos::MainTableAfterOpen()
{
    // `AbreLote` closes and reopens the record, so the mask is set again after every open.
    for (const QString &f : {mortos::campo::PesoMortosViagem, mortos::campo::PesoMortosSequestro,
                             mortos::campo::PesoTotalMortos})
        m_lote->fieldByName(f).setDisplayFormat(kFormatoPeso);
}

void TF_LoteAbateQuantidadeMortos::MainTableBeforePost()
{
    // The flag is set before the checks and cleared on any failure. The Abort then stops the post,
    // so nothing is written and `B_GravaClick` sees the exception.
    vConfirmado = true;
    const QString falha = mortos::primeiraFalha(*m_lote);
    if (falha.isEmpty())
        return;
    ui::messageDlg(falha, ui::MsgKind::Warning, ui::Button::Ok, this);
    vConfirmado = false;
    throw db::Abort();
}

} // namespace pesagem::weighing
