/*
 * Lets the operator pick a scale file and import it into the lot that the weighing window has
 * open. The constructor builds the window: bold texts bound to the weighing window's lot dataset,
 * a file edit whose button opens a reused file dialog, a progress bar and a hidden "importing"
 * panel. FormShow reads the selected company's layout into m_leiaute. bImportarClick then builds
 * the lot, company, tare and terminal context and runs ImportacaoArquivo with mostraProgresso as
 * its progress callback. After a run, or after a failure past the reading step, the weighing
 * window refreshes.
 */
#include "weighing/import/U_CarcacaPesagemImportarArquivo.h"

#include "common/RotinasComuns.h"
#include "platform/db/Query.h"
#include "platform/ui/ButtonEdit.h"
#include "platform/ui/DbText.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Guard.h"
#include "weighing/import/ImportacaoArquivo.h"
#include "weighing/lot/ConsultasPesagem.h"
#include "weighing/lot/JanelaDoLote.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QScopeGuard>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace pesagem::weighing {

namespace {

/// The file dialog's filter as the design writes it: description|pattern pairs.
const QString kFiltro = QStringLiteral("*.*|*.*|*.txt|*.txt");

/// Qt's name filters for "description|pattern|..." ("*.*" is every file, as on Windows).
QStringList filtrosQt(const QString &filtro)
{
    // Pairs are read two parts at a time, and an odd trailing part is dropped. Example:
    // "*.*|*.*|*.txt|*.txt" gives "*.* (*)" and "*.txt (*.txt)".
    const QStringList partes = filtro.split(u'|');
    QStringList filtros;
    for (qsizetype i = 0; i + 1 < partes.size(); i += 2) {
        const QString padrao =
            partes.at(i + 1) == QLatin1String("*.*") ? QStringLiteral("*") : partes.at(i + 1);
        filtros << partes.at(i) + QStringLiteral(" (") + padrao + u')';
    }
    return filtros;
}

QLabel *rotulo(const QString &texto, QWidget *parent)
{
    return new QLabel(texto, parent);
}

// A read-only bold text that shows `campo` of `query`; the window uses it for the lot's date,
// number and owner.
ui::DbText *textoNegrito(const char *nome, db::Query *query, const QString &campo, QWidget *parent)
{
    auto *t = new ui::DbText(parent);
    t->setObjectName(QLatin1String(nome));
    QFont f = t->font();
    f.setBold(true);
    t->setFont(f);
    t->bind(query, campo);
    return t;
}

} // namespace

// The window is parented to the weighing window's janela(). m_pesagem is kept for the lot dataset,
// the selected company, the parameters and the refresh after a run.
TF_CarcacaPesagemImportarArquivo::TF_CarcacaPesagemImportarArquivo(JanelaDoLote *pesagem)
    : TF_Single_Form5(pesagem->janela()), m_pesagem(pesagem)
{
    setObjectName(QStringLiteral("F_CarcacaPesagemImportarArquivo"));
    setWindowTitle(QStringLiteral("Importar Pesagens de Abate"));
    setWindowFlag(Qt::Tool);
    resize(560, 230);

    bImportar = makeSpeedButton(this, QStringLiteral("bImportar"), QStringLiteral("&Importar"),
                                QStringLiteral("Importar Arquivo"));
    // Before the leave button, which stays the last one of the band.
    Band.insertBefore(B_Sair, bImportar);
    connect(bImportar, &QToolButton::clicked, this, ui::guarded([this] { bImportarClick(); }));

    QWidget *area = clientArea();
    // All three texts read the weighing window's own lot dataset, not a copy, so they show the lot
    // being weighed.
    db::Query *lote = &pesagem->loteAbate();
    DBTextData = textoNegrito("DBTextData", lote, QStringLiteral("DATA"), area);
    DBTextLote = textoNegrito("DBTextLote", lote, QStringLiteral("LOTE"), area);
    DBTextPecuarista = textoNegrito("DBTextPecuarista", lote, QStringLiteral("NOME_PECUARISTA"), area);

    ed_Arquivo = new ui::ButtonEdit(area);
    ed_Arquivo->setObjectName(QStringLiteral("ed_Arquivo"));
    connect(ed_Arquivo, &ui::ButtonEdit::buttonClicked, this,
            ui::guarded([this] { cxbtneditSalvarPropertiesButtonClick(); }));

    Gauge1 = new QProgressBar(area);
    Gauge1->setObjectName(QStringLiteral("Gauge1"));
    // This 0–100 range only holds until a run sets the file's line count as the maximum.
    Gauge1->setRange(0, 100);
    Gauge1->setValue(0);

    auto *grade = new QGridLayout(area);
    grade->setContentsMargins(10, 8, 10, 10);
    grade->addWidget(rotulo(QStringLiteral("Data Abate"), area), 0, 0);
    grade->addWidget(DBTextData, 0, 1);
    grade->addWidget(rotulo(QStringLiteral("Lote"), area), 0, 2);
    grade->addWidget(DBTextLote, 0, 3);
    grade->addWidget(rotulo(QStringLiteral("Pecuarista"), area), 1, 0);
    grade->addWidget(DBTextPecuarista, 1, 1, 1, 3);
    auto *rotuloArquivo = rotulo(QStringLiteral("Arquivo"), area);
    rotuloArquivo->setBuddy(ed_Arquivo);
    grade->addWidget(rotuloArquivo, 2, 0);
    grade->addWidget(ed_Arquivo, 2, 1, 1, 3);
    grade->addWidget(Gauge1, 3, 0, 1, 4);
    grade->setColumnStretch(1, 1);
    grade->setColumnStretch(3, 1);

    // Over the client area, not in its layout: placed in the middle while a run is under way.
    pnlImportandoArquivo = new QFrame(area);
    pnlImportandoArquivo->setObjectName(QStringLiteral("pnlImportandoArquivo"));
    pnlImportandoArquivo->setFrameShape(QFrame::Panel);
    pnlImportandoArquivo->setFrameShadow(QFrame::Raised);
    pnlImportandoArquivo->setAutoFillBackground(true);
    auto *aviso = new QLabel(QStringLiteral("Aguarde, importando arquivo..."), pnlImportandoArquivo);
    QFont negrito = aviso->font();
    negrito.setBold(true);
    aviso->setFont(negrito);
    aviso->setAlignment(Qt::AlignCenter);
    auto *painel = new QVBoxLayout(pnlImportandoArquivo);
    painel->addWidget(aviso);
    pnlImportandoArquivo->resize(300, 60);
    pnlImportandoArquivo->hide();

    // The dialog is created once and reused for every browse; it accepts only an existing file.
    OpenDialogArq = new QFileDialog(this);
    OpenDialogArq->setObjectName(QStringLiteral("OpenDialogArq"));
    OpenDialogArq->setFileMode(QFileDialog::ExistingFile);
    OpenDialogArq->setAcceptMode(QFileDialog::AcceptOpen);
    OpenDialogArq->setOption(QFileDialog::DontUseNativeDialog);
    OpenDialogArq->setNameFilters(filtrosQt(kFiltro));
    OpenDialogArq->setWindowTitle(QStringLiteral("Abrir"));
}

TF_CarcacaPesagemImportarArquivo::~TF_CarcacaPesagemImportarArquivo() = default;

void TF_CarcacaPesagemImportarArquivo::FormShow()
{
    TF_Single_Form5::FormShow();
    // The layout is read only here, so a layout edited while this window is open takes effect the
    // next time it is shown.
    m_leiaute = carregarLeiaute(m_pesagem->empresaSelecionada());
    ed_Arquivo->setFocus();
}

void TF_CarcacaPesagemImportarArquivo::cxbtneditSalvarPropertiesButtonClick()
{
    // The edit is cleared first, so a cancelled dialog leaves the file name empty.
    ed_Arquivo->clear();
    if (OpenDialogArq->exec() == QDialog::Accepted && !OpenDialogArq->selectedFiles().isEmpty())
        ed_Arquivo->setText(QDir::toNativeSeparators(
            QFileInfo(OpenDialogArq->selectedFiles().constFirst()).absoluteFilePath()));
    // The dialog's selection is cleared so the next browse does not start on the previous file.
    OpenDialogArq->selectFile(QString());
}

void TF_CarcacaPesagemImportarArquivo::mostraProgresso(qint64 posicao, qint64 maximo)
{
    // The maximum is reset only when the reported one differs, and both values are clamped to
    // INT_MAX because QProgressBar takes int.
    if (Gauge1->maximum() != maximo)
        Gauge1->setMaximum(int(std::min<qint64>(maximo, INT_MAX)));
    Gauge1->setValue(int(std::min<qint64>(posicao, INT_MAX)));
    // Repaint a few times a second: often enough to see the bar move, seldom enough not to
    // slow a long run.
    if (!m_pintura.isValid() || m_pintura.elapsed() >= 40 || posicao == maximo) {
        // Paint and other queued events are handled, but clicks and keys are not, so no second
        // import can be started mid-run.
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        m_pintura.restart();
    }
}

void TF_CarcacaPesagemImportarArquivo::bImportarClick()
{
    // Checked in order: no name, missing file, then confirmation. Each refusal returns before
    // anything is read or shown.
    const QString nome = ed_Arquivo->text().trimmed();
    if (nome.isEmpty()) {
        ui::messageDlg(QStringLiteral("Arquivo não selecionado!"), ui::MsgKind::Warning, ui::Button::Ok);
        return;
    }
    if (!QFileInfo::exists(nome)) {
        ui::messageDlg(QStringLiteral("Arquivo não encontrado!"), ui::MsgKind::Warning, ui::Button::Ok);
        return;
    }
    if (ui::messageDlg(QStringLiteral("Confirma a importação do arquivo selecionado?"),
                       ui::MsgKind::Confirmation, ui::Button::Yes | ui::Button::No) != ui::Button::Yes) {
        // Focus goes back to the edit only when it can take focus.
        if (ed_Arquivo->isEnabled() && ed_Arquivo->isVisible())
            ed_Arquivo->setFocus();
        return;
    }

    // The guard also runs when the exception below is rethrown, so the panel never stays up and
    // the button never stays disabled after a failure.
    const auto escondePainel = qScopeGuard([this] {
        pnlImportandoArquivo->hide();
        bImportar->setEnabled(true);
    });
    // The whole file is read before the panel appears, and its line count becomes the bar's first
    // maximum.
    arquivo::TextoArquivo texto = arquivo::lerArquivo(nome);
    Gauge1->setMaximum(int(std::min<qsizetype>(texto.quantidadeLinhas(), INT_MAX)));
    Gauge1->setValue(0);
    QWidget *area = clientArea();
    // Centred in the client area. Example: an area 560 wide and a panel 300 wide give x = 280 −
    // 150 = 130.
    pnlImportandoArquivo->move(area->width() / 2 - pnlImportandoArquivo->width() / 2,
                               area->height() / 2 - pnlImportandoArquivo->height() / 2);
    pnlImportandoArquivo->show();
    pnlImportandoArquivo->raise();
    // This paints at once, because no events are processed until the first progress call.
    pnlImportandoArquivo->repaint();
    bImportar->setEnabled(false);
    m_pintura.invalidate();

    ContextoImportacao contexto;
    const db::Query &lote = m_pesagem->loteAbate();
    contexto.lote.idLoteAbate = lote.fieldByName(consultas::campo::IdLoteAbate).asFloat();
    contexto.lote.lote = lote.fieldByName(consultas::campo::Lote).asFloat();
    contexto.lote.data = lote.fieldByName(consultas::campo::Data).asDateTime();
    contexto.codigoEmpresa = m_pesagem->empresaSelecionada();
    const db::Query &parametros = m_pesagem->parametros();
    // A closed or empty parameters dataset gives a tare of 0.
    contexto.tara = parametros.isOpen() && !parametros.isEmpty()
                        ? parametros.fieldByName(consultas::campo::TaraPesagemCarcaca).asFloat()
                        : 0;
    contexto.nomeTerminal = common::NomeTerminal();

    ImportacaoArquivo importacao(m_leiaute, contexto);
    const Progresso progresso = [this](qint64 p, qint64 m) { mostraProgresso(p, m); };
    try {
        // The same callback serves both progress reports of the run.
        importacao.executar(texto, progresso, progresso);
    } catch (...) {
        // Refused at write time (another workstation imported, closed or weighed the lot
        // meanwhile): the weighing window shows the lot as it is behind the message.
        if (importacao.etapa() != ImportacaoArquivo::Etapa::Leitura)
            m_pesagem->Atualizar();
        // The rethrow lets the caller report the error; the guard above then hides the panel and
        // re-enables the button.
        throw;
    }
    // The file's text is released before the refresh and the closing message.
    texto = arquivo::TextoArquivo();

    // The panel is hidden before the modal message so it does not stay over the window behind it;
    // the guard hides it again harmlessly on return.
    pnlImportandoArquivo->hide();
    m_pesagem->Atualizar();
    ui::messageDlg(QStringLiteral("Importação do arquivo concluída."), ui::MsgKind::Information,
                   ui::Button::Ok);
}

} // namespace pesagem::weighing
