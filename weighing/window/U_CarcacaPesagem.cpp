/*
 * A slaughter lot's carcass weighing window. The header picks the company, slaughter date and lot,
 * and the grid shows the lot's carcass rows with two weights each, beside a totals strip and the
 * scale panel. Choosing a lot (NumEdit1Exit checks it, B_Localiza reloads it) runs RecarregaLote,
 * which reopens the rows, totals, lot and import layout together and sets the close/release
 * button, the grid's read-only state and the import button from the lot's state. A weight is
 * either typed or captured from the scale; a capture is written into the cell as typing would be,
 * held in m_gravacao, and recorded with the row's save in MainTableAfterPost, while a cancel or
 * failed save hands it back to the panel. Toolbar actions generate rows, import or undo an import,
 * print the slip, and close or release the lot; a database error for a lot changed by another
 * workstation ends in a message and a reload.
 */
#include "weighing/window/U_CarcacaPesagem.h"

#include "common/RotinasComuns.h"
#include "framework/C_NumEdit.h"
#include "framework/C_PesquisaGlobal5.h"
#include "framework/EnterKey.h"
#include "framework/PesquisaCompartilhada.h"
#include "platform/db/DatabaseName.h"
#include "platform/db/Format.h"
#include "platform/db/Reopen.h"
#include "platform/db/TempQuery.h"
#include "platform/db/Transaction.h"
#include "platform/db/Vendor.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/DateEdit.h"
#include "platform/ui/DbLookupComboBox.h"
#include "platform/ui/DbText.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Guard.h"
#include "platform/ui/Modal.h"
#include "platform/ui/Progresso.h"
#include "weighing/closing/EncerramentoLote.h"
#include "weighing/closing/U_LoteAbateQuantidadeMortos.h"
#include "weighing/generation/EnderecoPesagem.h"
#include "weighing/generation/GeracaoCarcacas.h"
#include "weighing/generation/U_CarcacaPesagemGerar.h"
#include "weighing/import/U_CarcacaPesagemConfigurar.h"
#include "weighing/import/U_CarcacaPesagemImportarArquivo.h"
#include "weighing/lot/ConsultasPesagem.h"
#include "weighing/lot/LoteEmOutroEstado.h"
#include "weighing/lot/ModeloPesagem.h"
#include "weighing/lot/PesoClasse.h"
#include "weighing/record/RegistroPeso.h"
#include "weighing/report/U_CarcacaPesagemRomaneio.h"
#include "weighing/window/AcompanhamentoLote.h"
#include "weighing/window/EstacaoBalanca.h"
#include "weighing/window/PainelBalanca.h"
#include "weighing/window/U_CarcacaPesagemDetalhe.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace pesagem::weighing {

namespace {

namespace campo = consultas::campo;
namespace param = consultas::param;

// The button's caption doubles as the lot's state: loteAberto and SpeedButton3Click compare the
// caption to kEncerrar to tell an open lot from a closed one.
const QString kEncerrar = QStringLiteral("&Encerrar");
const QString kLiberar = QStringLiteral("Li&berar");
// AtualizaBotaoImportacao switches the import button between kImportar and kDesfazer, and
// bImportarCarcacaClick branches on whichever caption the button holds.
const QString kImportar = QStringLiteral("&Importar Carcaças");
const QString kDesfazer = QStringLiteral("&Desfazer Importação");
// Display mask for the weights, the row total, the lot total and the average: grouped thousands
// and two decimals; the stored value keeps all its decimals.
const QString kFormatoPeso = QStringLiteral("##,###,##0.00");

/// Grid columns by position.
enum Coluna {
    // The order matches the list given to setColumns in buildGrid; visibility, per-column
    // read-only state and the Enter and capture keys all go by these positions, so a column moved
    // there must move here too.
    cGenero,
    cNumero1,
    cPeso1,
    cNumero2,
    cPeso2,
    cTotal,
    cDestino,
    // Shown only when the parameter row's UtilizaDesclassificacaoBanda is nonzero
    // (Verifica_Parametros); the slip reads the same flag.
    cDestinoB,
    cQualidade,
    cClassificacao
};

// The caption's mnemonic moves focus to `buddy`; the label belongs to `parent`.
QLabel *rotulo(const QString &texto, QWidget *buddy, QWidget *parent)
{
    auto *l = new QLabel(texto, parent);
    l->setBuddy(buddy);
    return l;
}

/// Weight `lado` of row `linha` as stored, every decimal of it, and where it came from:
/// "Peso1 gravado: 120,505 (capturado)". Empty for a weight not given.
QString textoDoPesoGravado(const db::Query &q, int linha, int lado)
{
    // Either field may be absent from the query: without the weight field the tooltip is empty,
    // and without the origin field the text has no suffix.
    const db::Field *peso = q.findField(lado == 1 ? campo::Peso1 : campo::Peso2);
    const db::Field *origem = q.findField(lado == 1 ? campo::OrigemPeso1 : campo::OrigemPeso2);
    if (!peso)
        return {};
    // A null or invalid weight gives an empty text, so a side not yet weighed shows no tooltip.
    const QVariant valor = q.valueAt(linha, peso->index());
    if (!valor.isValid() || valor.isNull())
        return {};
    const QString codigo = origem ? q.valueAt(linha, origem->index()).toString() : QString();
    const QString de = codigo == u"C"   ? QStringLiteral(" (capturado)")
                       : codigo == u"D" ? QStringLiteral(" (digitado)")
                       : codigo == u"I" ? QStringLiteral(" (importado)")
                       : codigo == u"G" ? QStringLiteral(" (gerado)")
                                        : QString();
    // floatToStr writes every stored decimal, where the grid shows only two. For example, side 2
    // holding 98.125 with no origin code gives "Peso2 gravado: " followed by that number and
    // nothing after it.
    return QStringLiteral("Peso%1 gravado: %2%3").arg(lado).arg(fmt::floatToStr(valor.toDouble()), de);
}

} // namespace

// Key preview lets FormKeyPress see F5 and Enter before the focused control does. The datasets are
// built first because the header, totals and grid bind to them: the company list to Q_Empresa, the
// totals to Q_Total and the grid to MainTable.
TF_CarcacaPesagem::TF_CarcacaPesagem(QWidget *parent) : TF_EntryGrid5(parent)
{
    setObjectName(QStringLiteral("F_CarcacaPesagem"));
    setWindowTitle(QStringLiteral("Carcaça Pesagem"));
    setKeyPreview(true);
    resize(1340, 700);

    // Toolbar: the inherited buttons as this window sets them, then its own.
    B_Novo->hide();
    B_Novo->setEnabled(false);
    B_Altera->hide();
    B_Altera->setEnabled(false);
    B_Exclui->setText(QStringLiteral("E&xclui"));
    B_Filtro->hide();
    B_Print->hide();
    // One button both closes and releases the lot; RecarregaLote sets its caption and enabled
    // state from the lot's closing date.
    SpeedButton3 =
        AdicionaBotao(QStringLiteral("SpeedButton3"), kEncerrar, QStringLiteral("Encerra ou libera o lote"));
    bGerarCarcacas = AdicionaBotao(QStringLiteral("bGerarCarcacas"), QStringLiteral("&Gerar Carcaças"),
                                   QStringLiteral("Gera as carcaças do lote"));
    bImportarCarcaca = AdicionaBotao(QStringLiteral("bImportarCarcaca"), kImportar,
                                     QStringLiteral("Importa o arquivo da balança"));
    bConfigurarImportacao =
        AdicionaBotao(QStringLiteral("bConfigurarImportacao"), QStringLiteral("&Configurar Importação"),
                      QStringLiteral("Configura o leiaute do arquivo da balança"));
    bRomaneio = AdicionaBotao(QStringLiteral("bRomaneio"), QStringLiteral("&Romaneio"),
                              QStringLiteral("Imprime o romaneio de abate do lote"));
    bCapturarPeso = AdicionaBotao(QStringLiteral("bCapturarPeso"), QStringLiteral("Capturar Peso"),
                                  QStringLiteral("Captura o peso estável da balança (F5)"));
    // Hidden until ConfiguraBalanca finds a scale link for this workstation.
    bCapturarPeso->hide();
    // Each button is at least as wide as its current caption plus 24 pixels of margin.
    for (QToolButton *b :
         {SpeedButton3, bGerarCarcacas, bImportarCarcaca, bConfigurarImportacao, bRomaneio, bCapturarPeso})
        b->setMinimumWidth(b->fontMetrics().horizontalAdvance(b->text()) + 24);
    connect(SpeedButton3, &QToolButton::clicked, this, ui::guarded([this] { SpeedButton3Click(); }));
    connect(bGerarCarcacas, &QToolButton::clicked, this, ui::guarded([this] { bGerarCarcacasClick(); }));
    connect(bImportarCarcaca, &QToolButton::clicked, this, ui::guarded([this] { bImportarCarcacaClick(); }));
    connect(bConfigurarImportacao, &QToolButton::clicked, this,
            ui::guarded([this] { bConfigurarImportacaoClick(); }));
    connect(bRomaneio, &QToolButton::clicked, this, ui::guarded([this] { bRomaneioClick(); }));
    connect(bCapturarPeso, &QToolButton::clicked, this, ui::guarded([this] { bCapturarPesoClick(); }));

    buildDatasets();
    buildHeader();
    buildTotals();
    buildGrid();
    buildStatusBar();

    // The header and scale panel share the top row, with the header taking the spare width; the
    // grid takes the remaining height above the status bar.
    auto *layout = new QVBoxLayout(clientArea());
    layout->setContentsMargins(6, 4, 6, 0);
    layout->setSpacing(6);
    auto *topo = new QHBoxLayout;
    topo->setSpacing(6);
    topo->addWidget(pnlTop, 1);
    topo->addWidget(pnlBalanca);
    layout->addLayout(topo);
    layout->addWidget(Panel1);
    layout->addWidget(DBGrid1, 1);
    layout->addWidget(StatusBar1);
    // Tab goes from company through date, lot, start and end times and then into the grid, where
    // the weights are typed.
    setTabOrder(DBLookupComboBox1, AdrockDateTimeEdit1);
    setTabOrder(AdrockDateTimeEdit1, NumEdit1);
    setTabOrder(NumEdit1, AdrockDateTimeEdit2);
    setTabOrder(AdrockDateTimeEdit2, AdrockDateTimeEdit3);
    setTabOrder(AdrockDateTimeEdit3, DBGrid1);
}

TF_CarcacaPesagem::~TF_CarcacaPesagem()
{
    // The lot watch stops before the window's members go, so its reload callback cannot reach
    // them.
    m_acompanhamento->para();
    // The datasets' handlers reach the window's controls: none may run while it goes.
    for (db::Query *q : {MainTable, Q_Total})
        q->afterScroll = nullptr;
}

void TF_CarcacaPesagem::buildDatasets()
{
    // MainTable starts on lot 0 until a lot is chosen; RecarregaLote sets the lot from NumEdit1.
    MainTable->sql() = consultas::mainTable();
    MainTable->paramByName(param::IdLoteAbate).setDouble(0);
    UPD_MainTable.modifySql() = consultas::updMainTableModify();
    UPD_MainTable.deleteSql() = consultas::updMainTableDelete();
    // An insert is always aborted, a save classifies the row, a scroll rereads the totals and a
    // cancel returns pending captures to the scale panel.
    MainTable->beforeInsert = [this](db::Query &) { MainTableBeforeInsert(); };
    MainTable->beforePost = [this](db::Query &) { MainTableBeforePost(); };
    MainTable->beforeDelete = [this](db::Query &) { MainTableBeforeDelete(); };
    MainTable->afterScroll = [this](db::Query &) { MainTableAfterScroll(); };
    MainTable->afterCancel = [this](db::Query &) { MainTableAfterCancel(); };

    // Each helper query is owned by the window and runs on the main database.
    auto query = [this](const char *name, const QStringList &sql) {
        auto *q = new db::Query(db::kDataBase, this);
        q->setObjectName(QString::fromLatin1(name));
        q->sql() = sql;
        return q;
    };
    Q_Empresa = query("Q_Empresa", consultas::empresas());
    Q_Parametro = query("Q_Parametro", consultas::parametro());
    Q_ClassificacaoPesagem = query("Q_ClassificacaoPesagem", consultas::classificacaoPesagem());
    Q_Total = query("Q_Total", consultas::total());
    Q_Total->afterOpen = [this](db::Query &) { Q_TotalAfterOpen(); };
    Q_loteAbate = query("Q_loteAbate", consultas::loteAbate());
    Q_LinhaProducao = query("Q_LinhaProducao", consultas::linhaProducao());
    Q_ImportacaoCarcaca = query("Q_ImportacaoCarcaca", consultas::importacaoCarcaca());
    UPD_ImportacaoCarcaca.modifySql() = consultas::updImportacaoCarcacaModify();
    // The import layout is edited with cached updates through UPD_ImportacaoCarcaca, so changes
    // are held in the query until they are applied.
    Q_ImportacaoCarcaca->setCachedUpdates(true);
    Q_ImportacaoCarcaca->setUpdateObject(&UPD_ImportacaoCarcaca);
    // Reread at every refresh of the lot, each by a key or over one lot's rows: kept prepared,
    // so that a refresh is not spent parsing and planning them again.
    for (db::Query *q : {Q_Total, Q_loteAbate, Q_ImportacaoCarcaca})
        q->setKeepPrepared(true);
}

void TF_CarcacaPesagem::buildHeader()
{
    pnlTop = new QFrame(clientArea());
    pnlTop->setObjectName(QStringLiteral("pnlTop"));
    pnlTop->setFrameShape(QFrame::StyledPanel);

    DBLookupComboBox1 = new ui::DbLookupComboBox(pnlTop);
    DBLookupComboBox1->setObjectName(QStringLiteral("DBLookupComboBox1"));
    // Lists companies by name keyed by CodigoEmpresa; empresaSelecionada reads the code from
    // Q_Empresa's current row.
    DBLookupComboBox1->setListSource(Q_Empresa, campo::CodigoEmpresa, QStringLiteral("RAZAO_SOCIAL"));
    DBLookupComboBox1->setMinimumWidth(320);
    // Choosing a company rereads the Destino B column's state, the import layout and the scale
    // station for that company.
    connect(DBLookupComboBox1, &ui::DbLookupComboBox::closeUp, this,
            ui::guarded([this] { DBLookupComboBox1CloseUp(); }));

    AdrockDateTimeEdit1 = new ui::DateEdit(pnlTop);
    AdrockDateTimeEdit1->setObjectName(QStringLiteral("AdrockDateTimeEdit1"));
    // Leaving the date only refreshes the Destino B column; the lot is checked against the date
    // when the lot edit is left.
    connect(AdrockDateTimeEdit1, &QDateTimeEdit::editingFinished, this,
            ui::guarded([this] { AdrockDateTimeEdit1Exit(); }));

    NumEdit1 = new framework::TNumEdit(pnlTop);
    NumEdit1->setObjectName(QStringLiteral("NumEdit1"));
    // Lot numbers are whole numbers without thousands grouping.
    NumEdit1->setDecimals(0);
    NumEdit1->setShowSeparator(false);
    NumEdit1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    NumEdit1->setMaximumWidth(110);
    NumEdit1->OnExit = [this](framework::TNumEdit &) { NumEdit1Exit(); };
    // F3 in the lot edit opens the lot search; setting the key to 0 keeps the edit from handling
    // it again.
    NumEdit1->OnKeyDown = [this](framework::TNumEdit &, int &key, Qt::KeyboardModifiers) {
        if (key == Qt::Key_F3) {
            key = 0;
            SpeedButton1->click();
        }
    };

    SpeedButton1 = new QToolButton(pnlTop);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    SpeedButton1->setToolTip(QStringLiteral("Pesquisa o lote (F3)"));
    // The search button takes no focus; SpeedButton1Click puts focus on the lot edit itself before
    // searching.
    SpeedButton1->setFocusPolicy(Qt::NoFocus);
    connect(SpeedButton1, &QToolButton::clicked, this, ui::guarded([this] { SpeedButton1Click(); }));

    AdrockDateTimeEdit2 = new ui::DateTimeEdit(pnlTop);
    AdrockDateTimeEdit2->setObjectName(QStringLiteral("AdrockDateTimeEdit2"));
    AdrockDateTimeEdit3 = new ui::DateTimeEdit(pnlTop);
    AdrockDateTimeEdit3->setObjectName(QStringLiteral("AdrockDateTimeEdit3"));

    auto *grid = new QGridLayout(pnlTop);
    grid->setContentsMargins(8, 6, 8, 6);
    grid->setHorizontalSpacing(10);
    grid->addWidget(rotulo(QStringLiteral("Empresa"), DBLookupComboBox1, pnlTop), 0, 0);
    grid->addWidget(rotulo(QStringLiteral("Data do Abate"), AdrockDateTimeEdit1, pnlTop), 0, 1);
    grid->addWidget(rotulo(QStringLiteral("Lote"), NumEdit1, pnlTop), 0, 2);
    grid->addWidget(rotulo(QStringLiteral("Horário de Início"), AdrockDateTimeEdit2, pnlTop), 0, 4);
    grid->addWidget(rotulo(QStringLiteral("Horário de Término"), AdrockDateTimeEdit3, pnlTop), 0, 5);
    grid->addWidget(DBLookupComboBox1, 1, 0);
    grid->addWidget(AdrockDateTimeEdit1, 1, 1);
    auto *lote = new QHBoxLayout;
    lote->setSpacing(2);
    lote->addWidget(NumEdit1);
    lote->addWidget(SpeedButton1);
    grid->addLayout(lote, 1, 2);
    grid->addWidget(AdrockDateTimeEdit2, 1, 4);
    grid->addWidget(AdrockDateTimeEdit3, 1, 5);
    // Column 3 holds nothing and takes the stretch, which pushes the start and end times to the
    // right.
    grid->setColumnStretch(3, 1);

    // Placed beside the header in the constructor; configura later shows or hides it.
    pnlBalanca = new PainelBalanca(clientArea());
}

void TF_CarcacaPesagem::buildTotals()
{
    // Three bold totals bound to Q_Total; they change whenever Q_Total is reopened (a row move, a
    // reload, or after closing or releasing).
    Panel1 = new QFrame(clientArea());
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::StyledPanel);
    auto *row = new QHBoxLayout(Panel1);
    row->setContentsMargins(8, 4, 8, 4);
    // The member pointer is taken by reference so the lambda fills DBText1, DBText2 and DBText3 in
    // turn.
    auto total = [this, row](ui::DbText *&text, const char *name, const QString &caption, const char *field) {
        text = new ui::DbText(Panel1);
        text->setObjectName(QString::fromLatin1(name));
        text->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        text->setMinimumWidth(110);
        QFont f = text->font();
        f.setBold(true);
        f.setPointSizeF(f.pointSizeF() + 2);
        text->setFont(f);
        text->bind(Q_Total, QString::fromLatin1(field));
        row->addWidget(new QLabel(caption, Panel1));
        row->addWidget(text);
        row->addSpacing(24);
    };
    total(DBText1, "DBText1", QStringLiteral("Total de Cabeças"), "TOTAL_CABECAS");
    total(DBText2, "DBText2", QStringLiteral("Peso Total"), "PESO_TOTAL");
    total(DBText3, "DBText3", QStringLiteral("Média (Peso)"), "MEDIA_PESO");
    row->addStretch();
}

void TF_CarcacaPesagem::buildGrid()
{
    DBGrid1 = new ui::DataGrid(clientArea());
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setContextMenuPolicy(Qt::DefaultContextMenu);
    DBGrid1->setQuery(MainTable);
    // A pale yellow background marks the two weight columns, the only ones the operator can type
    // into.
    const QColor destaque(255, 250, 205);
    // The grid rounds to two decimals; the weight's tooltip gives it as stored, and its origin.
    auto pesoExato = [](int lado) {
        return [lado](const db::Query &q, int linha) { return textoDoPesoGravado(q, linha, lado); };
    };
    // The order here must stay the same as the Coluna enum.
    DBGrid1->setColumns({
        ui::GridColumn("DESCRICAO_ESPECIE", "Gênero", 110).asReadOnly(),
        ui::GridColumn("CARCACA1", "Número", 64).asReadOnly(),
        ui::GridColumn("PESO1", "Peso1", 96).asBold().withColor(destaque).withToolTip(pesoExato(1)),
        ui::GridColumn("CARCACA2", "Número", 64).asReadOnly(),
        ui::GridColumn("PESO2", "Peso2", 96).asBold().withColor(destaque).withToolTip(pesoExato(2)),
        ui::GridColumn("TOTAL", "Total", 104).asReadOnly().asBold().withFontSizeDelta(2),
        ui::GridColumn("DESCRICAO_TIPIFICACAO", "Destino", 190).asReadOnly(),
        ui::GridColumn("DESCRICAO_DESTINO_B", "Destino B", 170).asReadOnly(),
        ui::GridColumn("DESCRICAO_QUALIDADE", "Qualidade", 120).asReadOnly(),
        ui::GridColumn("DESCRICAO_CLASSIFICACAO", "Classificação", 200).asReadOnly(),
    });
    connect(DBGrid1, &ui::DataGrid::titleClicked, this,
            ui::guarded([this](int coluna) { CliqueTitulo(DBGrid1, coluna); }));
}

void TF_CarcacaPesagem::buildStatusBar()
{
    StatusBar1 = new QStatusBar(clientArea());
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    lblLoteAlterado = new QLabel(StatusBar1);
    lblLoteAlterado->setObjectName(QStringLiteral("lblLoteAlterado"));
    StatusBar1->addWidget(lblLoteAlterado, 1);
    // The tracker gets callbacks to ask which lot is shown, whether a row is being edited, whether
    // the lot edit holds another lot, and to reload through RecarregaAoVivo; it writes into
    // lblLoteAlterado.
    m_acompanhamento = new AcompanhamentoLote(
        this, lblLoteAlterado,
        {.loteExibido = [this] { return m_loteExibido; },
         .emEdicao = [this] { return EmEdicao(); },
         // a lot being typed into the lot edit is not the lot shown: leaving the edit reloads
         .ocupada = [this] { return NumEdit1->value() != m_loteExibido; },
         .recarrega = [this] { RecarregaAoVivo(); }});
}

double TF_CarcacaPesagem::loteSelecionado() const
{
    // This is the lot typed in the edit, which may differ from the lot the grid shows
    // (m_loteExibido).
    return NumEdit1->value();
}

double TF_CarcacaPesagem::empresaSelecionada() const
{
    // Returns 0 when the company list is closed or empty, and callers pass that 0 on to queries
    // and to the scale panel.
    if (!Q_Empresa->isOpen() || Q_Empresa->isEmpty())
        return 0;
    return Q_Empresa->fieldByName(campo::CodigoEmpresa).asFloat();
}

void TF_CarcacaPesagem::FormShow()
{
    TF_EntryGrid5::FormShow();
    // The company list is reread on each show.
    Q_Empresa->close();
    Q_Empresa->open();
    DBLookupComboBox1->setKeyValue(double(common::EmpresaAtual()));
    // The dates and times come from the server's clock, not the workstation's.
    AdrockDateTimeEdit1->setDate(common::DataServidor().date());
    AdrockDateTimeEdit2->setDateTime(common::DataServidor());
    AdrockDateTimeEdit3->setDateTime(common::DataServidor());
    // Parameters are read for the selected company before Verifica_Parametros and the lot load use
    // them.
    db::reopen(*Q_Parametro, {{param::CodigoEmpresa, empresaSelecionada()}});
    // Loads whatever lot the edit holds through B_LocalizaClick and RecarregaLote, so
    // m_loteExibido is set before the watch starts.
    B_Localiza->click();
    Verifica_Parametros();
    m_acompanhamento->inicia();
    // The scale link once the window is up: its station's row is read and the link opened from
    // the event loop, never inside the show.
    QTimer::singleShot(0, this, ui::guarded([this] {
                           // The window may have closed before the queued call ran; a hidden
                           // window opens no link.
                           if (isVisible())
                               ConfiguraBalanca();
                       }));
}

void TF_CarcacaPesagem::FormClose()
{
    TF_EntryGrid5::FormClose();
    // Stops the lot watch and closes the scale link when the window closes.
    m_acompanhamento->para();
    pnlBalanca->para();
}

void TF_CarcacaPesagem::ConfiguraBalanca()
{
    pnlBalanca->configura(empresaSelecionada());
    // Without a link the capture button stays hidden, and FormKeyPress ignores F5.
    bCapturarPeso->setVisible(pnlBalanca->temLigacao());
}

void TF_CarcacaPesagem::Verifica_Parametros()
{
    // The column is hidden when the parameters are closed, empty or have the flag at zero.
    const bool porLado = Q_Parametro->isOpen() && !Q_Parametro->isEmpty() &&
                         Q_Parametro->fieldByName(campo::UtilizaDesclassificacaoBanda).asFloat() != 0;
    DBGrid1->setColumnVisible(cDestinoB, porLado);
}

void TF_CarcacaPesagem::DBLookupComboBox1CloseUp()
{
    Verifica_Parametros();
    // The import layout and the scale station belong to the company, so both are read again for
    // the new one.
    db::reopen(*Q_ImportacaoCarcaca, {{param::CodigoEmpresa, empresaSelecionada()}});
    ConfiguraBalanca();
}

void TF_CarcacaPesagem::AdrockDateTimeEdit1Exit()
{
    Verifica_Parametros();
}

void TF_CarcacaPesagem::SpeedButton1Click()
{
    // Focus goes to the lot edit first, so the edit is the focused control when the search
    // returns.
    NumEdit1->setFocus();
    framework::TF_PesquisaGlobal5 *pesquisa = framework::PesquisaCompartilhada();
    // The search lists the lots of the chosen slaughter date and company.
    const QStringList sql = consultas::pesquisaLote(AdrockDateTimeEdit1->date(), int(empresaSelecionada()));
    const QVariant lote =
        pesquisa->Open(sql.join(QLatin1Char('\n')), 1, 2, 1, framework::pgWordSearch, QString());
    // A cancelled search returns an invalid or null value and leaves the edit unchanged.
    if (!lote.isValid() || lote.isNull())
        return;
    NumEdit1->setValue(lote.toDouble());
    // A picked lot is checked and loaded just as if it had been typed and the edit left.
    NumEdit1Exit();
}

// Lot 0 means no lot: nothing is checked or loaded. Otherwise the lot must have a slaughter
// schedule, the chosen date and the chosen company, and each refusal resets the edit to 0 and
// throws db::Abort to stop the caller.
void TF_CarcacaPesagem::NumEdit1Exit()
{
    const double lote = NumEdit1->value();
    if (lote != 0) {
        db::TempQuery q(db::kDataBase);
        q->sql() = consultas::dataAbateDoLote();
        q->paramByName(param::IdLoteAbate).setDouble(lote);
        q->open();
        if (q->isEmpty()) {
            ui::messageDlg(
                QStringLiteral(
                    "Operação não permitida!\nÉ necessário fazer a escala de abate antes da pesagem."),
                ui::MsgKind::Warning, ui::Button::Ok);
            NumEdit1->setValue(0);
            throw db::Abort();
        }
        // Only the date part of the schedule's date is compared with the date edit.
        if (q->fieldByName(campo::Data).asDateTime().date() != AdrockDateTimeEdit1->date()) {
            ui::messageDlg(QStringLiteral("Lote não encontrado, para a data de abate informada!"),
                           ui::MsgKind::Warning, ui::Button::Ok);
            NumEdit1->setValue(0);
            throw db::Abort();
        }
        // A lot is weighed, generated and imported with its own company's parameters, layout
        // and weight classes: another company's lot is not taken under the chosen one.
        if (q->fieldByName(campo::CodigoEmpresa).asFloat() != empresaSelecionada()) {
            ui::messageDlg(QStringLiteral("Lote não encontrado, para a empresa selecionada!"),
                           ui::MsgKind::Warning, ui::Button::Ok);
            NumEdit1->setValue(0);
            throw db::Abort();
        }
        B_Localiza->click();
    }
    Verifica_Parametros();
}

// Accessors for the header's values and the window's queries; the queries stay owned by the window
// and are returned by reference.
QDate TF_CarcacaPesagem::dataAbate() const
{
    return AdrockDateTimeEdit1->date();
}
QDateTime TF_CarcacaPesagem::horarioInicio() const
{
    return AdrockDateTimeEdit2->dateTime();
}
QDateTime TF_CarcacaPesagem::horarioTermino() const
{
    return AdrockDateTimeEdit3->dateTime();
}
db::Query &TF_CarcacaPesagem::parametros() const
{
    return *Q_Parametro;
}
db::Query &TF_CarcacaPesagem::loteAbate() const
{
    return *Q_loteAbate;
}
db::Query &TF_CarcacaPesagem::importacaoCarcaca() const
{
    return *Q_ImportacaoCarcaca;
}
db::Query &TF_CarcacaPesagem::classificacaoPesagem() const
{
    return *Q_ClassificacaoPesagem;
}
db::Query &TF_CarcacaPesagem::linhas() const
{
    return *MainTable;
}
void TF_CarcacaPesagem::Atualizar()
{
    // Reloads just as the Localiza button does.
    B_Localiza->click();
}

bool TF_CarcacaPesagem::loteAberto() const
{
    // An open lot with no rows keeps the Encerrar caption but has its button disabled, so it still
    // counts as open. For example, an empty lot gives caption Encerrar, disabled, no rows, and the
    // result is true.
    return SpeedButton3->text() == kEncerrar && (SpeedButton3->isEnabled() || MainTable->isEmpty());
}

QString TF_CarcacaPesagem::validaEndereco(bool pValida, double pEndereco)
{
    // Any missing item is shown as an error, and the result is returned whether or not something
    // was missing.
    const endereco::RespostaEndereco r =
        endereco::validaEndereco(loteSelecionado(), dataAbate(), empresaSelecionada(), pValida, pEndereco);
    if (!r.falta.isEmpty())
        ui::messageDlg(r.falta, ui::MsgKind::Error, ui::Button::Ok);
    return r.resultado;
}

bool TF_CarcacaPesagem::F_ValidarEndereco(double P_id_endereco_almoxarifado, double P_Id_Especie_Gado)
{
    return endereco::Validador().valida(P_id_endereco_almoxarifado, P_Id_Especie_Gado);
}

bool TF_CarcacaPesagem::VerificarLoteEsgotado(double p_IdLoteAbate, double p_Quantidade)
{
    // With no parameter row the count of dead animals is not asked for (0).
    const double informarMortos =
        Q_Parametro->isOpen() && !Q_Parametro->isEmpty()
            ? double(Q_Parametro->fieldByName(campo::InformarAnimaisMortos).asInteger())
            : 0;
    // A non-empty message means the lot is used up: it is shown and true is returned.
    const QString mensagem = geracao::loteEsgotado(p_IdLoteAbate, p_Quantidade, informarMortos);
    if (mensagem.isEmpty())
        return false;
    ui::messageDlg(mensagem, ui::MsgKind::Warning, ui::Button::Ok);
    return true;
}

void TF_CarcacaPesagem::B_LocalizaClick()
{
    // The base class's locate runs first; then the whole lot is read again from the edit's lot
    // number.
    TF_EntryGrid5::B_LocalizaClick();
    RecarregaLote();
}

void TF_CarcacaPesagem::RecarregaLote()
{
    // The lot comes from the edit, not from m_loteExibido, so a newly typed lot is the one loaded.
    const double lote = NumEdit1->value();
    {
        // The rows, the totals, the lot and the import layout are read in one round trip; the
        // totals are not read again when the reopened rows take their first row.
        const bool antes = m_recarregandoAoVivo;
        // The flag is saved and restored rather than cleared, so a reload started from
        // RecarregaAoVivo keeps it set until that method ends.
        m_recarregandoAoVivo = true;
        const auto volta = qScopeGuard([this, antes] { m_recarregandoAoVivo = antes; });
        db::reopen({{*MainTable, {{param::IdLoteAbate, lote}}},
                    {*Q_Total, {{param::IdLoteAbate, lote}}},
                    {*Q_loteAbate, {{param::IdLoteAbate, lote}}},
                    {*Q_ImportacaoCarcaca, {{param::CodigoEmpresa, empresaSelecionada()}}}});
    }

    // The lot-level fields are read from the first row. On an empty lot they read null, so the lot
    // is treated as open.
    MainTable->first();
    if (MainTable->fieldByName(campo::DataEncerramento).isNull()) {
        SpeedButton3->setText(kEncerrar);
        SpeedButton3->setEnabled(true);
        DBGrid1->setReadOnly(false);
        // In an open lot every shown field but the two weights is read-only.
        for (const QString &f :
             {campo::DescricaoEspecie, campo::Carcaca1, campo::Carcaca2, campo::Total,
              campo::DescricaoTipificacao, campo::DescricaoQualidade, campo::DescricaoClassificacao})
            MainTable->fieldByName(f).setReadOnly(true);
        MainTable->fieldByName(campo::Peso1).setReadOnly(false);
        MainTable->fieldByName(campo::Peso2).setReadOnly(false);
    } else {
        SpeedButton3->setText(kLiberar);
        const double encerrado = MainTable->fieldByName(campo::AcertoEncerrado).asFloat();
        const double cancelados = MainTable->fieldByName(campo::AcertosCancelados).asFloat();
        // Release is allowed when the settlement is not closed, or is closed with the cancelled
        // flag at 1. For example, encerrado 1 with cancelados 0 disables the button.
        SpeedButton3->setEnabled(encerrado == 0 || (encerrado == 1 && cancelados == 1));
        DBGrid1->setReadOnly(true);
    }
    // An empty lot can be neither closed nor released.
    if (MainTable->isEmpty())
        SpeedButton3->setEnabled(false);
    AtualizaBotaoImportacao();
    // An imported lot keeps its weights: both weight columns become read-only.
    const bool importado =
        !Q_loteAbate->isEmpty() && Q_loteAbate->fieldByName(campo::PesagensImportadas).asFloat() == 1;
    DBGrid1->setColumnReadOnly(cPeso1, importado);
    DBGrid1->setColumnReadOnly(cPeso2, importado);
    // m_loteExibido is set only after the load, so the tracker's check of whether the edit holds
    // another lot holds during the load.
    m_loteExibido = lote;
    m_acompanhamento->loteRecarregado(lote);
}

void TF_CarcacaPesagem::RecarregaAoVivo()
{
    // The current row's key, index, column and scroll positions are kept, so a live reload leaves
    // the operator where they were.
    const bool temLinha = MainTable->isOpen() && !MainTable->isEmpty();
    const QVariant id = temLinha ? MainTable->fieldByName(campo::IdCarcacaPesagem).value() : QVariant();
    const int linha = MainTable->currentRow();
    const int coluna = DBGrid1->selectedIndex();
    const int rolagemVertical = DBGrid1->verticalScrollBar()->value();
    const int rolagemHorizontal = DBGrid1->horizontalScrollBar()->value();
    {
        // The flag also covers the locate and moveTo below, so those row moves do not reread the
        // totals.
        m_recarregandoAoVivo = true;
        const auto volta = qScopeGuard([this] { m_recarregandoAoVivo = false; });
        RecarregaLote();
        // The row the operator was on, or the one now in its place when it was deleted.
        if (temLinha && !MainTable->isEmpty() && !MainTable->locate(campo::IdCarcacaPesagem, id))
            MainTable->moveTo(std::min(linha, MainTable->recordCount() - 1));
    }
    // Column and scroll are restored after the row move, which may have scrolled the grid.
    DBGrid1->setSelectedIndex(coluna);
    DBGrid1->verticalScrollBar()->setValue(rolagemVertical);
    DBGrid1->horizontalScrollBar()->setValue(rolagemHorizontal);
}

bool TF_CarcacaPesagem::EmEdicao() const
{
    const db::Query::State estado = MainTable->state();
    // An editor opened in the grid counts as editing even before its text reaches the dataset.
    return estado == db::Query::State::Edit || estado == db::Query::State::Insert || DBGrid1->isEditing();
}

void TF_CarcacaPesagem::AtualizaBotaoImportacao()
{
    // With PesagensImportadas at 0 the button shows Import and at any value other than 0 or 1 it
    // shows Undo; at 1 it shows Undo unless the lot has no rows left, in which case it shows
    // Import again.
    const double p =
        Q_loteAbate->isEmpty() ? 0 : Q_loteAbate->fieldByName(campo::PesagensImportadas).asFloat();
    if (p == 0)
        bImportarCarcaca->setText(kImportar);
    else if (p != 1)
        bImportarCarcaca->setText(kDesfazer);
    else
        bImportarCarcaca->setText(MainTable->isEmpty() ? kImportar : kDesfazer);
}

void TF_CarcacaPesagem::MainTableAfterOpen()
{
    // Display formats are set each time the rows are opened.
    TF_EntryGrid5::MainTableAfterOpen();
    for (const QString &f : {campo::Peso1, campo::Peso2, campo::Total})
        MainTable->fieldByName(f).setDisplayFormat(kFormatoPeso);
    // Carcass numbers are zero-padded to three digits, so 7 shows as 007.
    for (const QString &f : {campo::Carcaca1, campo::Carcaca2})
        MainTable->fieldByName(f).setDisplayFormat(QStringLiteral("000"));
}

void TF_CarcacaPesagem::Q_TotalAfterOpen()
{
    Q_Total->fieldByName(campo::PesoTotal).setDisplayFormat(kFormatoPeso);
    Q_Total->fieldByName(campo::MediaPeso).setDisplayFormat(kFormatoPeso);
}

void TF_CarcacaPesagem::MainTableAfterScroll()
{
    // Outside a reload, every row move rereads the totals for the lot in the edit.
    if (m_recarregandoAoVivo)
        return; // RecarregaLote reads the totals itself, once
    db::reopen(*Q_Total, {{param::IdLoteAbate, NumEdit1->value()}});
}

void TF_CarcacaPesagem::MainTableBeforeInsert()
{
    // Rows come only from generation and the file import.
    throw db::Abort();
}

void TF_CarcacaPesagem::MainTableBeforePost()
{
    // Row total = Peso1 + Peso2, and the class is looked up from that total less an optional
    // discount. For example, 120 + 118 = 238 with the flag at 1 and 2% gives a discount of 4.76,
    // and the class is sought for 233.24 through pesoParaClasse.
    const double peso1 = MainTable->fieldByName(campo::Peso1).asFloat();
    const double peso2 = MainTable->fieldByName(campo::Peso2).asFloat();
    peso_total = peso1 + peso2;
    id_carcaca_pesagem = MainTable->fieldByName(campo::IdCarcacaPesagem).asFloat();

    const double percentual =
        Q_Parametro->isEmpty() ? 0 : Q_Parametro->fieldByName(campo::PercDescontoAcertoPreco).asFloat();
    const bool usaDesconto = !Q_Parametro->isEmpty() &&
                             Q_Parametro->fieldByName(campo::UtilizaDescontoDefaultPreco).asFloat() == 1;
    // The discount applies only when the parameters' flag is 1 and the percentage is above zero.
    double desconto = 0;
    if (usaDesconto && percentual > 0)
        desconto = percentual * peso_total / 100;

    db::reopen(*Q_ClassificacaoPesagem,
               {{param::IdEspecieGado, MainTable->fieldByName(campo::IdEspecieGado).asFloat()},
                {param::Peso, pesoParaClasse(peso_total - desconto)},
                {param::CodigoEmpresa, empresaSelecionada()}});
    // With no class for the species, weight and company, the save is refused with an error and the
    // row stays in edit.
    if (Q_ClassificacaoPesagem->isEmpty()) {
        ui::messageDlg(QStringLiteral("Classificação Pesagem não cadastrada para a empresa selecionada."),
                       ui::MsgKind::Error, ui::Button::Ok);
        Q_ClassificacaoPesagem->close();
        throw db::Abort();
    }
    MainTable->fieldByName(campo::IdClassificacaoPesagem)
        .setValue(Q_ClassificacaoPesagem->fieldByName(campo::IdClassificacaoPesagem).value());
    // The description and total fields are locked by RecarregaLote; they are unlocked just for the
    // write and locked again even if setValue throws.
    auto escreve = [this](const QString &nome, const QVariant &valor) {
        db::Field &f = MainTable->fieldByName(nome);
        f.setReadOnly(false);
        const auto volta = qScopeGuard([&f] { f.setReadOnly(true); });
        f.setValue(valor);
    };
    escreve(campo::DescricaoClassificacao, Q_ClassificacaoPesagem->fieldByName(campo::Descricao).value());
    // The stored total is the undiscounted sum.
    escreve(campo::Total, peso1 + peso2);
    // The parameter's percentage is copied into the row whether or not the discount was applied;
    // with no parameter row it is null.
    MainTable->fieldByName(campo::PercentualDescontoPeso)
        .setValue(Q_Parametro->isEmpty() ? QVariant()
                                         : Q_Parametro->fieldByName(campo::PercDescontoAcertoPreco).value());
}

void TF_CarcacaPesagem::MainTableAfterPost()
{
    // The base class's handling runs first, then this row's records and update.
    TF_EntryGrid5::MainTableAfterPost();
    const double id = MainTable->fieldByName(campo::IdCarcacaPesagem).asFloat();
    // Captures left in another row (a save that failed there) are not this row's.
    for (int n = m_gravacao.descartaOutras(id); n > 0; --n)
        pnlBalanca->capturaDesfeita();
    // The old and new value of each weight, and whether each side already has a record, decide
    // which records m_gravacao returns for the save.
    registro::LinhaGravada linha;
    linha.idCarcacaPesagem = id;
    const QString pesos[2] = {campo::Peso1, campo::Peso2};
    const QString registros[2] = {campo::RegistroPeso1, campo::RegistroPeso2};
    for (int i = 0; i < 2; ++i) {
        const db::Field &peso = MainTable->fieldByName(pesos[i]);
        linha.antes[i] = peso.oldValue();
        linha.depois[i] = peso.value();
        linha.registrado[i] = !MainTable->fieldByName(registros[i]).isNull();
    }
    // Each record carries this terminal's name and, when a link exists, the link's description.
    const QList<registro::Registro> aRegistrar = m_gravacao.registros(
        linha, {common::NomeTerminal(), pnlBalanca->temLigacao() ? pnlBalanca->ligacao() : QString()});
    // The row is written at once; the window opens no transaction of its own, but for a row whose
    // weights are recorded: the records and the row go together.
    double chaves[2] = {0, 0}; // the record of each side written with the row
    try {
        // With nothing to record, the row update is applied alone.
        if (aRegistrar.isEmpty()) {
            MainTable->applyUpdates();
        } else {
            try {
                // The save joins a transaction already open or begins its own, so the records and
                // the row commit or roll back together.
                db::Transaction t(db::kDataBase, db::Transaction::JoinOrBegin);
                for (const registro::Registro &r : aRegistrar)
                    chaves[r.lado - 1] = registro::registra(r);
                MainTable->applyUpdates();
                t.commit();
            } catch (const db::DbError &e) {
                // The records and the row went back together: the row shows what is saved, and
                // its captures may be taken again (never saved later without their records).
                if (e.sqlState() != kSqlStateLoteEmOutroEstado) {
                    MainTable->cancelUpdates();
                    for (int n = m_gravacao.descarta(id); n > 0; --n)
                        pnlBalanca->capturaDesfeita();
                }
                throw;
            }
        }
    } catch (const db::DbError &e) {
        // Any other database error goes on to the caller with the row left as the inner handler
        // left it.
        if (e.sqlState() != kSqlStateLoteEmOutroEstado)
            throw;
        // Another workstation closed the lot: the weight is dropped, the database's sentence
        // shown, and the lot shown as it is once the grid has left the save.
        MainTable->cancelUpdates();
        for (int n = m_gravacao.descarta(id); n > 0; --n)
            pnlBalanca->capturaDesfeita();
        ui::messageDlg(fraseDoServidor(e), ui::MsgKind::Warning, ui::Button::Ok);
        // The reload is queued so it runs after the grid has left the save; db::Abort then ends
        // this save.
        QTimer::singleShot(0, this, ui::guarded([this] { B_Localiza->click(); }));
        throw db::Abort();
    }
    // The captures for this row are taken as saved, so a later cancel does not hand them back.
    m_gravacao.gravada(id);
    // What the database's trigger wrote beside the weights: each changed weight's origin and
    // record, as a reload would show them.
    for (int i = 0; i < 2; ++i) {
        // An unchanged weight keeps its origin and record; only a changed side gets new saved
        // values.
        if (registro::GravacaoPesos::mesmoPeso(linha.antes[i], linha.depois[i]))
            continue;
        const registro::Registro *r = nullptr;
        for (const registro::Registro &x : aRegistrar)
            if (x.lado == i + 1)
                r = &x;
        // A captured record gives origin "C" and anything else gives "D", matching what a reload
        // would read.
        MainTable->setSavedValue(i == 0 ? campo::OrigemPeso1 : campo::OrigemPeso2,
                                 r && r->tipo == registro::Tipo::Capturado ? QStringLiteral("C")
                                                                           : QStringLiteral("D"));
        if (r)
            MainTable->setSavedValue(registros[i], chaves[i]);
    }
    // The cached row is settled with the values set above, so it shows what a reload would.
    MainTable->commitUpdates();
}

void TF_CarcacaPesagem::MainTableAfterCancel()
{
    // There is nothing to hand back when no capture is pending or the lot has no rows.
    if (m_gravacao.vazia() || MainTable->isEmpty())
        return;
    // Each capture dropped for the current row reopens the panel's interlock once.
    for (int n = m_gravacao.descarta(MainTable->fieldByName(campo::IdCarcacaPesagem).asFloat()); n > 0; --n)
        pnlBalanca->capturaDesfeita();
}

bool TF_CarcacaPesagem::ConfirmaSubstituicao(int coluna, const balanca::Leitura &capturada)
{
    // Any column other than Peso1 is taken as Peso2.
    const QString nome = coluna == cPeso1 ? campo::Peso1 : campo::Peso2;
    // The saved value (oldValue) is compared, not a value typed but not yet saved; a null or zero
    // weight is replaced without asking.
    const QVariant gravado = MainTable->fieldByName(nome).oldValue();
    if (!gravado.isValid() || gravado.isNull() || gravado.toDouble() == 0)
        return true;
    const QString carcaca =
        MainTable->fieldByName(coluna == cPeso1 ? campo::Carcaca1 : campo::Carcaca2).asString();
    // No is the default button, so Enter on the question keeps the saved weight.
    return ui::messageDlg(QStringLiteral("O %1 da carcaça %2 já tem o peso %3 gravado.\r"
                                         "Substituí-lo pelo peso da balança, %4?")
                              .arg(coluna == cPeso1 ? QStringLiteral("Peso1") : QStringLiteral("Peso2"),
                                   carcaca, balanca::pesoLegivel(gravado.toDouble(), capturada.unidade),
                                   balanca::pesoDaLeitura(capturada)),
                          ui::MsgKind::Confirmation, ui::Button::Yes | ui::Button::No, nullptr,
                          ui::Button::No) == ui::Button::Yes;
}

bool TF_CarcacaPesagem::FormKeyPress(QKeyEvent *event)
{
    // F5 with no modifier captures only when a link exists; otherwise it goes on to the base
    // handling.
    if (event->key() == Qt::Key_F5 && event->modifiers() == Qt::NoModifier && pnlBalanca->temLigacao()) {
        bCapturarPesoClick();
        return true;
    }
    QWidget *foco = focusWidget();
    // Enter in the grid or in its cell editor follows the weighing order below; true means the key
    // was handled.
    if (framework::isEnterKey(event) && foco && (foco == DBGrid1 || DBGrid1->isAncestorOf(foco)))
        return DBGrid1KeyDown(event);
    return TF_EntryGrid5::FormKeyPress(event);
}

bool TF_CarcacaPesagem::DBGrid1KeyDown(QKeyEvent *event)
{
    // What an operator at the scale types: Peso1, Enter, Peso2, Enter, and on to the next animal.
    const QModelIndex atual = DBGrid1->currentIndex();
    // Enter in a column other than a weight is handed to the base key handling.
    if (!atual.isValid() || (atual.column() != cPeso1 && atual.column() != cPeso2))
        return TF_EntryGrid5::FormKeyPress(event); // one column on, the key goes on to the grid
    if (atual.column() == cPeso1) {
        // A weight the field refuses keeps the cell in edit where it is.
        DBGrid1->setCurrentIndex(DBGrid1->model()->index(atual.row(), cPeso2));
        return true;
    }
    // Peso2 moves to the next row's Peso1, and the grid saves the row as it leaves it.
    if (atual.row() + 1 < DBGrid1->model()->rowCount()) {
        // Leaving the row saves it; a refused save keeps the grid on the row.
        DBGrid1->setCurrentIndex(DBGrid1->model()->index(atual.row() + 1, cPeso1));
        return true;
    }
    // The last row: saved where it is, and nothing is added.
    if (DBGrid1->submitEditor() && MainTable->state() == db::Query::State::Edit)
        MainTable->post();
    return true;
}

void TF_CarcacaPesagem::bCapturarPesoClick()
{
    // The checks run in order: a link, a weight cell, a cell that can be edited, a capture the
    // panel accepts, and the operator's consent to replace a saved weight.
    if (!pnlBalanca->temLigacao())
        return;
    const QModelIndex atual = DBGrid1->currentIndex();
    if (!atual.isValid() || (atual.column() != cPeso1 && atual.column() != cPeso2)) {
        ui::messageDlg(
            QStringLiteral("Posicione a grade no Peso1 ou no Peso2 de uma carcaça para capturar o peso."),
            ui::MsgKind::Warning, ui::Button::Ok);
        return;
    }
    // A closed lot, an imported one or a user who may not change rows: the cell takes no weight.
    if (!(DBGrid1->model()->flags(atual) & Qt::ItemIsEditable)) {
        ui::messageDlg(
            QStringLiteral("As pesagens deste lote não podem ser alteradas. O peso não foi capturado."),
            ui::MsgKind::Warning, ui::Button::Ok);
        return;
    }
    const balanca::Captura captura = pnlBalanca->avaliaCaptura();
    if (!captura.leitura) {
        ui::messageDlg(captura.mensagem, ui::MsgKind::Warning, ui::Button::Ok);
        return;
    }
    // A weight already saved in the cell is replaced only when the operator says so; No writes
    // nothing, and the scale may take this settling again.
    if (!ConfirmaSubstituicao(atual.column(), *captura.leitura))
        return;
    // Typed into the cell as the operator types it, and left as Enter leaves it: the field's own
    // conversion, the grid's refusals, the save of the row with every rule. The capture is
    // recorded with the row's save (MainTableAfterPost), never without it.
    DBGrid1->setFocus();
    if (!DBGrid1->isEditing())
        DBGrid1->edit(atual);
    // The cell editor is a line edit; without one, nothing is written and nothing is captured.
    auto *editor = qobject_cast<QLineEdit *>(DBGrid1->indexWidget(atual));
    if (!editor)
        return; // the row could not be edited: the grid has said why
    // The weight is written with every decimal, then converted by the field as typed text would
    // be.
    editor->setText(fmt::floatToStr(captura.leitura->peso));
    // A refused value leaves the panel untouched, so the same settling can be captured again.
    if (!DBGrid1->submitEditor())
        return;
    // The panel's interlock closes, and m_gravacao holds the capture under the row's key and side
    // until the row is saved or cancelled.
    pnlBalanca->capturada(captura);
    m_gravacao.capturou(MainTable->fieldByName(campo::IdCarcacaPesagem).asFloat(),
                        atual.column() == cPeso1 ? 1 : 2, *captura.leitura, captura.assentamento);
    // A synthetic Enter moves on just as a typed one would: Peso1 to Peso2, Peso2 to the next row
    // with its save, or a post on the last row.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    DBGrid1KeyDown(&enter);
}

void TF_CarcacaPesagem::MainTableBeforeDelete()
{
    // The virtual quartering is reversed only when stock is generated in mode "P" and the row's
    // LiberadoEntrada is 1.
    if (common::ValorConfiguracao(configuracao::GerarEstoqueAbate).toString() != QLatin1String("P"))
        return;
    if (MainTable->fieldByName(campo::LiberadoEntrada).asFloat() != 1)
        return;
    try {
        EstornarQuarteioVirtual();
    } catch (const db::Abort &) {
        throw;
    } catch (const std::exception &e) {
        ui::messageDlg(QStringLiteral("Erro ao Estornar o Quarteio das Carcaças") +
                           QString::fromUtf8(e.what()),
                       ui::MsgKind::Error, ui::Button::Ok);
    }
}

void TF_CarcacaPesagem::GerarQuarteioVirtual()
{
    // Progress is shown while the lot's rows are processed; the callback gets the count done and
    // the total.
    ui::Progresso progresso(this, QStringLiteral("Aguarde, gerando o quarteio virtual..."));
    encerramento::processaQuarteio(loteDasLinhas(), encerramento::Quarteio::Gerar, false,
                                   [&progresso](int feitas, int total) { progresso.passo(feitas, total); });
}
void TF_CarcacaPesagem::EstornarQuarteioVirtual()
{
    ui::Progresso progresso(this, QStringLiteral("Aguarde, estornando o quarteio virtual..."));
    encerramento::processaQuarteio(loteDasLinhas(), encerramento::Quarteio::Estornar, false,
                                   [&progresso](int feitas, int total) { progresso.passo(feitas, total); });
}

double TF_CarcacaPesagem::loteDasLinhas() const
{
    // The lot of the loaded rows is preferred to the edit, which may hold a lot being typed.
    return MainTable->isOpen() && !MainTable->isEmpty() ? MainTable->fieldByName(campo::IdLoteAbate).asFloat()
                                                        : NumEdit1->value();
}

void TF_CarcacaPesagem::B_NovoClick()
{
    // Each toolbar action goes through NovoAlteraExclui with its origin.
    NovoAlteraExclui(Origem::Novo);
}
void TF_CarcacaPesagem::B_AlteraClick()
{
    NovoAlteraExclui(Origem::Altera);
}
void TF_CarcacaPesagem::B_ExcluiClick()
{
    NovoAlteraExclui(Origem::Exclui);
}

void TF_CarcacaPesagem::NovoAlteraExclui(Origem origem)
{
    // A lot must be given, and the database, not the button's caption, must show it still open.
    const double lote = NumEdit1->value();
    if (lote == 0) {
        ui::messageDlg(QStringLiteral("É necessário informar o lote!"), ui::MsgKind::Information,
                       ui::Button::Ok);
        return;
    }
    {
        db::TempQuery q(db::kDataBase);
        q->sql() = consultas::dataEncerramentoDoLote();
        q->paramByName(param::IdLoteAbate).setDouble(lote);
        q->open();
        if (!q->isEmpty() && !q->fieldByName(campo::DataEncerramento).isNull()) {
            ui::messageBox(
                QStringLiteral("Atenção!\rEste Lote já está encerrado. Portanto não pode ser alterado.\r"
                               "Para alterá-lo, clique no botão \"Liberar\"."),
                QStringLiteral("Atenção"), ui::MsgKind::Warning);
            return;
        }
    }
    // The editor works on MainTable; the guard deletes it and reloads the lot on every exit,
    // including a throw.
    auto *editor = new TF_CarcacaPesagemDetalhe(MainTable, this);
    const auto libera = qScopeGuard([this, editor] {
        delete editor;
        B_Localiza->click();
    });
    switch (origem) {
    case Origem::Novo:
        editor->NovoRegistro(*MainTable);
        break;
    case Origem::Altera:
        // Rows are not changed through the record editor in this window.
        break;
    case Origem::Exclui:
        // A lot with imported weights is refused here; its rows go only through the undo-import
        // action.
        if (!Q_loteAbate->isEmpty() && Q_loteAbate->fieldByName(campo::PesagensImportadas).asFloat() == 1)
            throw std::runtime_error(
                "Atenção! Utilize a opção Desfazer Importação para Lotes com Pesagens de Abate Importadas ");
        editor->ExcluiRegistro(*MainTable, true, 0);
        B_Localiza->click();
        break;
    }
}

void TF_CarcacaPesagem::bGerarCarcacasClick()
{
    if (NumEdit1->value() == 0) {
        ui::messageDlg(QStringLiteral("Atenção! Lote não selecionado!"), ui::MsgKind::Warning,
                       ui::Button::Ok);
        return;
    }
    // The generation dialog runs modally and is deleted afterwards.
    auto *gerar = new TF_CarcacaPesagemGerar(this);
    const auto libera = qScopeGuard([gerar] { delete gerar; });
    ui::showModal(gerar);
}

void TF_CarcacaPesagem::bConfigurarImportacaoClick()
{
    // Edits the import layout of the selected company.
    ConfigurarImportacao(importacaoCarcaca(), empresaSelecionada(), this);
}

void TF_CarcacaPesagem::bRomaneioClick()
{
    if (loteSelecionado() == 0) {
        ui::messageDlg(QStringLiteral("Atenção! Lote não selecionado!"), ui::MsgKind::Warning,
                       ui::Button::Ok);
        return;
    }
    // The slip is read for the lot and company in the header.
    Romaneio romaneio = leRomaneio(loteSelecionado(), empresaSelecionada());
    // "Destino B" as the grid shows it: by the parameters read when the window opened.
    db::Query &p = parametros();
    romaneio.usaDestinoB = !p.isEmpty() && p.fieldByName(campo::UtilizaDesclassificacaoBanda).asFloat() != 0;
    TF_CarcacaPesagemRomaneio preview(std::move(romaneio), this);
    ui::showModal(&preview);
}

void TF_CarcacaPesagem::SpeedButton3Click()
{
    // The caption decides between closing and releasing. The audit entry is written first with the
    // caption and the current row's lot.
    const bool encerrar = SpeedButton3->text() == kEncerrar;
    Log_Novra = encerramento::registraAuditoria(SpeedButton3->text(),
                                                MainTable->fieldByName(campo::IdLoteAbate).asString());
    // The lot is read when called, after the close path may have reopened the rows.
    const auto idLote = [this] { return MainTable->fieldByName(campo::IdLoteAbate).asFloat(); };
    try {
        if (!encerrar) {
            // A lot already released for billing cannot be released here.
            if (encerramento::liberadoParaFaturamento(NumEdit1->value())) {
                ui::messageBox(
                    QStringLiteral(
                        "Atenção!\rEste Lote já foi liberado para o Faturamento, portanto não pode "
                        "ser alterado.\rPara alterá-lo, é preciso Desfazer a Liberação da Ordem de "
                        "Compra para o Faturamento."),
                    QStringLiteral("Atenção"), ui::MsgKind::Warning);
                return;
            }
            if (ui::messageDlg(
                    QStringLiteral("Este processo irá remover os Preços do Lote! Deseja continuar?"),
                    ui::MsgKind::Confirmation, ui::Button::Yes | ui::Button::No) == ui::Button::Yes) {
                const double lote = idLote();
                // Releasing reverses the quartering; a false result means the window has already
                // reloaded.
                if (!executaNoLote(lote, encerramento::Quarteio::Estornar))
                    return;
                B_Localiza->click();
            }
        } else if (ui::messageDlg(QStringLiteral("Deseja Encerrar o Lote?"), ui::MsgKind::Confirmation,
                                  ui::Button::Yes | ui::Button::No) == ui::Button::Yes) {
            bool confirmado = true;
            // When the parameters ask for the dead-animal count, the rows are reopened for the
            // edit's lot and the counts are confirmed before closing.
            if (!Q_Parametro->isEmpty() &&
                Q_Parametro->fieldByName(campo::InformarAnimaisMortos).asInteger() == 1) {
                if (NumEdit1->value() == 0) {
                    ui::messageDlg(QStringLiteral("É Necessário Informar o Lote!"), ui::MsgKind::Warning,
                                   ui::Button::Ok);
                    throw db::Abort();
                }
                MainTable->close();
                MainTable->paramByName(param::IdLoteAbate).setDouble(NumEdit1->value());
                MainTable->open();
                confirmado = TF_LoteAbateQuantidadeMortos::Confirma(*MainTable, empresaSelecionada(), this);
                // The counts are refused once another workstation has closed the lot: the
                // window shows the lot as it is.
                if (!confirmado && !loteAbertoNoBanco(NumEdit1->value()))
                    B_Localiza->click();
            }
            if (confirmado) {
                const double lote = idLote();
                if (!executaNoLote(lote, encerramento::Quarteio::Gerar))
                    return;
                B_Localiza->click();
            }
        }
    } catch (const encerramento::LoteEmOutroEstado &e) {
        // Another workstation closed or reopened the lot meanwhile: the window shows it as it is.
        ui::messageDlg(e.mensagem(), ui::MsgKind::Warning, ui::Button::Ok);
        B_Localiza->click();
        return;
    }
    // The totals are reread after a close or release, or after a close that was not confirmed.
    Q_Total->close();
    Q_Total->open();
}

// Returns true when the routine ran in full here. It returns false when it completed another
// workstation's partial run or left rows behind, and in both cases the window has already
// reloaded.
bool TF_CarcacaPesagem::executaNoLote(double lote, encerramento::Quarteio tipo)
{
    try {
        // The routine and the walk take a while on a big lot: shown as they go, with no way to
        // stop them (a lot closed without its quarter stock would be left half-done).
        encerramento::Desfecho desfecho;
        {
            // The progress dialog lives only inside this block, so it closes before any reload or
            // message.
            ui::Progresso progresso(this, tipo == encerramento::Quarteio::Gerar
                                              ? QStringLiteral("Aguarde, encerrando o lote...")
                                              : QStringLiteral("Aguarde, liberando o lote..."));
            desfecho = encerramento::encerraOuLibera(
                lote, empresaSelecionada(), tipo,
                [&progresso](int feitas, int total) { progresso.passo(feitas, total); });
        }
        // A lot that another workstation left part-way is completed, and shown as it is.
        if (desfecho == encerramento::Desfecho::Completado) {
            B_Localiza->click();
            Q_Total->close();
            Q_Total->open();
            return false;
        }
    } catch (const encerramento::QuarteioIncompleto &e) {
        // The lot is closed (or reopened) for good: the window shows it as it is, and says
        // how many rows the walk left behind.
        B_Localiza->click();
        Q_Total->close();
        Q_Total->open();
        ui::messageDlg(e.mensagem(), ui::MsgKind::Warning, ui::Button::Ok);
        return false;
    }
    return true;
}

bool TF_CarcacaPesagem::loteAbertoNoBanco(double lote) const
{
    db::TempQuery q(db::kDataBase);
    q->sql() = consultas::dataEncerramentoDoLote();
    q->paramByName(param::IdLoteAbate).setDouble(lote);
    q->open();
    // The lot counts as open when it has no row or no closing date.
    return q->isEmpty() || q->fieldByName(campo::DataEncerramento).isNull();
}

void TF_CarcacaPesagem::bImportarCarcacaClick()
{
    if (NumEdit1->value() == 0) {
        ui::messageDlg(QStringLiteral("Atenção! Lote não selecionado!"), ui::MsgKind::Warning,
                       ui::Button::Ok);
        return;
    }
    // The caption picks between importing a file and undoing the lot's import.
    if (bImportarCarcaca->text() == kImportar) {
        // The import dialog runs modally and is freed by the unique_ptr when the branch ends.
        const std::unique_ptr<TF_CarcacaPesagemImportarArquivo> janela(
            new TF_CarcacaPesagemImportarArquivo(this));
        ui::showModal(janela.get());
        janela->close();
        return;
    }
    // The closing date is read from the lot as last loaded.
    if (!Q_loteAbate->isEmpty() && !Q_loteAbate->fieldByName(campo::DataEncerramento).isNull())
        throw std::runtime_error("Atenção! Lote Encerrado, não é possível desfazer a importação do arquivo");
    if (ui::messageDlg(QStringLiteral("Confirma a exclusão das Carcaças Importadas? "),
                       ui::MsgKind::Confirmation, ui::Button::Yes | ui::Button::No) != ui::Button::Yes)
        return;
    db::TempQuery q(db::kDataBase);
    q->sql() = consultas::desfazerImportacao();
    q->paramByName(param::IdLoteAbate).setDouble(Q_loteAbate->fieldByName(campo::IdLoteAbate).asFloat());
    try {
        // Runs the delete of the imported rows and commits it.
        db::vendor::execCommitting(*q);
    } catch (const db::DbError &e) {
        // Only the lot-state error is handled here; any other error goes on to the caller.
        if (e.sqlState() != kSqlStateLoteEmOutroEstado)
            throw;
        // Closed by another workstation since the window loaded it: the rows stay.
        ui::messageDlg(fraseDoServidor(e), ui::MsgKind::Warning, ui::Button::Ok);
    }
    // The lot is reloaded whether or not the undo happened.
    B_Localiza->click();
}

} // namespace pesagem::weighing
