/*
 * Collects the values of one generation run for the weighing window's lot and hands them to
 * geracao::gera. The constructor builds a lot header bound to the weighing window's lot query and
 * one line per code field (edit, lookup button, description label). It then wires each lookup
 * button and F3 to a lookup, and each edit's exit to a handler. Every exit handler but the genus
 * one ends in Verifica_Estacao, which refuses an unregistered workstation, enables Ok and shows or
 * hides the side-B fields. Ok repeats the refusals, builds a Pedido and runs the generation under
 * a cancellable progress, turning each refusal it catches into a message and a db::Abort.
 */
#include "weighing/generation/U_CarcacaPesagemGerar.h"

#include "common/RotinasComuns.h"
#include "framework/C_NumEdit.h"
#include "framework/C_PesquisaGlobal5.h"
#include "framework/PesquisaCompartilhada.h"
#include "platform/db/Abort.h"
#include "platform/db/Query.h"
#include "platform/db/TempQuery.h"
#include "platform/ui/DbText.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Guard.h"
#include "platform/ui/Progresso.h"
#include "weighing/generation/GeracaoCarcacas.h"
#include "weighing/lot/ConsultasPesagem.h"
#include "weighing/lot/JanelaDoLote.h"
#include "weighing/lot/ModeloPesagem.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace pesagem::weighing {

namespace {

// Every label gets the same fixed width so the edits of all lines start in one column.
constexpr int kLarguraRotulo = 150;
constexpr int kLarguraCodigo = 90;
// Shown in a description label when its code is zero, and after a refused address.
const QString kSemDescricao = QStringLiteral("-");

// The object name is set only when given, for the labels kept as members and retitled later.
QLabel *rotulo(const QString &texto, QWidget *parent, const char *nome = nullptr)
{
    auto *l = new QLabel(texto, parent);
    if (nome)
        l->setObjectName(QString::fromLatin1(nome));
    l->setFixedWidth(kLarguraRotulo);
    return l;
}

namespace campo = consultas::campo;
namespace param = consultas::param;

/// The scale parameters of the company and the workstation (none: the workstation is not
/// registered). Parameters CODIGO_EMPRESA and ESTACAO (kParamEstacao).
QStringList estacao()
{
    // The result is empty when the company has no scale parameters for this workstation;
    // Verifica_Estacao takes that as an unregistered workstation.
    return comNomes(uR"(
SELECT * FROM {tabela::ParametroBalanca}
 WHERE CODIGO_EMPRESA = :CODIGO_EMPRESA AND ESTACAO = :ESTACAO
)");
}
// The name of the :ESTACAO parameter of estacao(), filled with the terminal name.
const QString kParamEstacao = QStringLiteral("ESTACAO");

} // namespace

// m_pesagem must be set before buildCampos, which binds the header texts to
// m_pesagem->loteAbate().
TF_CarcacaPesagemGerar::TF_CarcacaPesagemGerar(JanelaDoLote *pesagem)
    : TF_Single_Form5(pesagem->janela()), m_pesagem(pesagem)
{
    setObjectName(QStringLiteral("F_CarcacaPesagemGerar"));
    setWindowTitle(QStringLiteral("Carcaça Pesagem - Gerar"));

    // Buttons placed straight on a tool bar take its icon size: keep the band's small glyphs,
    // so that the captions fit under them.
    Band.ToolBar1->setIconSize(QSize(12, 12));
    // Ok stands before the leave button.
    SpeedButton6 = framework::makeSpeedButton(Band.ToolBar1, QStringLiteral("SpeedButton6"),
                                              QStringLiteral("&Ok"), QStringLiteral("Fechar a tela"),
                                              style()->standardIcon(QStyle::SP_DialogApplyButton));
    // Puts Ok ahead of the existing leave button on the band.
    Band.insertBefore(B_Sair, SpeedButton6);
    connect(SpeedButton6, &QToolButton::clicked, this, ui::guarded([this] { SpeedButton6Click(); }));

    // ligaPesquisas and ligaSaidas read the edits and buttons that buildCampos creates, so this
    // order is required.
    buildCampos();
    ligaPesquisas();
    ligaSaidas();

    // Tab walks the edits in the order they are typed, genus first and address B last.
    setTabOrder(m_genero.edit, NumEdit3);
    setTabOrder(NumEdit3, m_destinoA.edit);
    setTabOrder(m_destinoA.edit, m_destinoB.edit);
    setTabOrder(m_destinoB.edit, m_tipificacao.edit);
    setTabOrder(m_tipificacao.edit, m_qualidade.edit);
    setTabOrder(m_qualidade.edit, m_ocorrencia.edit);
    setTabOrder(m_ocorrencia.edit, m_enderecoA.edit);
    setTabOrder(m_enderecoA.edit, m_enderecoB.edit);
    // The width is fixed at 640; the height follows the layout's hint for however many lines it
    // holds.
    resize(640, sizeHint().height());
}

/// The lot's header and one line per code field, in the order they are typed.
void TF_CarcacaPesagemGerar::buildCampos()
{
    QWidget *cliente = clientArea();
    auto *coluna = new QVBoxLayout(cliente);
    coluna->setContentsMargins(10, 8, 10, 10);
    coluna->setSpacing(6);

    // The lot's header, from the weighing window.
    auto *cabecalho = new QFrame(cliente);
    cabecalho->setObjectName(QStringLiteral("pnlCabecalho"));
    cabecalho->setFrameShape(QFrame::StyledPanel);
    auto *grade = new QGridLayout(cabecalho);
    grade->setHorizontalSpacing(24);
    // Each header value is bold, bound to one field of the lot query, with its caption above it in
    // row 0.
    auto texto = [&](ui::DbText *&t, const char *nome, const QString &legenda, const char *campo, int col) {
        t = new ui::DbText(cabecalho);
        t->setObjectName(QString::fromLatin1(nome));
        QFont f = t->font();
        f.setBold(true);
        t->setFont(f);
        t->bind(&m_pesagem->loteAbate(), QString::fromLatin1(campo));
        grade->addWidget(new QLabel(legenda, cabecalho), 0, col);
        grade->addWidget(t, 1, col);
    };
    texto(DBText1, "DBText1", QStringLiteral("Data Abate"), "DATA", 0);
    texto(DBText2, "DBText2", QStringLiteral("Lote"), "LOTE", 1);
    texto(DBText3, "DBText3", QStringLiteral("Pecuarista"), "NOME_PECUARISTA", 2);
    // The farmer column takes the spare width, since a name is longer than a date or lot number.
    grade->setColumnStretch(2, 1);
    coluna->addWidget(cabecalho);

    // Adds the line to the main column only when it belongs to the client area; for the side-B
    // panel the caller installs the layout on the panel itself. A description label takes the
    // spare width, otherwise a stretch keeps the edit at the left.
    auto linha = [&](QWidget *parent, QLabel *legenda, const Campo &campo) {
        auto *h = new QHBoxLayout;
        h->setSpacing(4);
        h->addWidget(legenda);
        h->addWidget(campo.edit);
        if (campo.botao)
            h->addWidget(campo.botao);
        if (campo.descricao)
            h->addWidget(campo.descricao, 1);
        else
            h->addStretch(1);
        if (parent == cliente)
            coluna->addLayout(h);
        return h;
    };

    m_genero = criaCampo("NumEdit2", "SpeedButton2", "Label8", cliente);
    linha(cliente, rotulo(QStringLiteral("Gênero"), cliente), m_genero);

    // The head count has no lookup and no description, so only its edit is kept.
    NumEdit3 = criaCampo("NumEdit3", nullptr, nullptr, cliente).edit;
    linha(cliente, rotulo(QStringLiteral("Quantidade de Cabeças"), cliente),
          Campo{NumEdit3, nullptr, nullptr});

    m_destinoA = criaCampo("NumEdit4", "SpeedButton4", "Label10", cliente);
    // Kept as a member because mostraBandaB retitles it.
    Label6 = rotulo(QStringLiteral(" Destino A"), cliente, "Label6");
    linha(cliente, Label6, m_destinoA);

    // The destination-B line sits in its own frame so mostraBandaB can hide the whole line as one
    // widget.
    pnlTipificacao = new QFrame(cliente);
    pnlTipificacao->setObjectName(QStringLiteral("pnlTipificacao"));
    m_destinoB = criaCampo("edtTipificacaoB", "btnTipificacaoB", "lblTipificacaoB", pnlTipificacao);
    QHBoxLayout *b = linha(pnlTipificacao, rotulo(QStringLiteral("Destino B"), pnlTipificacao), m_destinoB);
    // No margins, so the panel's line lines up with the lines laid out straight in the column.
    b->setContentsMargins(0, 0, 0, 0);
    pnlTipificacao->setLayout(b);
    coluna->addWidget(pnlTipificacao);

    m_tipificacao = criaCampo("NumEdit6", "b_Tipificacao", "Label17", cliente);
    linha(cliente, rotulo(QStringLiteral("Tipificação"), cliente), m_tipificacao);
    m_qualidade = criaCampo("NumEdit5", "SpeedButton5", "Label11", cliente);
    linha(cliente, rotulo(QStringLiteral("Qualidade"), cliente), m_qualidade);
    m_ocorrencia = criaCampo("NumEdtOcorrencia", "bOcorrencia", "lblOcorrencia", cliente);
    linha(cliente, rotulo(QStringLiteral("Ocorrência"), cliente), m_ocorrencia);

    // Kept as a member because mostraBandaB retitles it.
    lblEnderecoA = rotulo(QStringLiteral("Endereço Banda A"), cliente, "lblEnderecoA");
    m_enderecoA = criaCampo("NumEdit7", "b_Enderecamento", "Label19", cliente);
    linha(cliente, lblEnderecoA, m_enderecoA);
    lblEnderecoB = rotulo(QStringLiteral("Endereço Banda B"), cliente, "lblEnderecoB");
    m_enderecoB = criaCampo("edtEnderecoB", "btnEnderecoB", "txtEnderecoB", cliente);
    linha(cliente, lblEnderecoB, m_enderecoB);
    // Keeps the lines packed at the top when the window is taller than they need.
    coluna->addStretch(1);
}

/// Each lookup button, and F3 in its edit, opens its lookup.
void TF_CarcacaPesagemGerar::ligaPesquisas()
{
    // Pairs each field that has a lookup button with its click handler; the head count has none.
    const std::pair<const Campo *, void (TF_CarcacaPesagemGerar::*)()> pesquisas[] = {
        {&m_genero, &TF_CarcacaPesagemGerar::SpeedButton2Click},
        {&m_destinoA, &TF_CarcacaPesagemGerar::SpeedButton4Click},
        {&m_qualidade, &TF_CarcacaPesagemGerar::SpeedButton5Click},
        {&m_tipificacao, &TF_CarcacaPesagemGerar::b_TipificacaoClick},
        {&m_destinoB, &TF_CarcacaPesagemGerar::btnTipificacaoBClick},
        {&m_ocorrencia, &TF_CarcacaPesagemGerar::bOcorrenciaClick},
        {&m_enderecoA, &TF_CarcacaPesagemGerar::b_EnderecamentoClick},
        {&m_enderecoB, &TF_CarcacaPesagemGerar::btnEnderecoBClick},
    };
    for (const auto &par : pesquisas) {
        QToolButton *botao = par.first->botao;
        const auto clique = par.second;
        // The member pointer is captured by value, since the array is local to this method.
        connect(botao, &QToolButton::clicked, this, ui::guarded([this, clique] { (this->*clique)(); }));
        // F3 clicks the field's button, so the key takes the same path as a mouse click.
        par.first->edit->OnKeyDown = [botao](framework::TNumEdit &, int &key, Qt::KeyboardModifiers) {
            if (key == Qt::Key_F3) {
                key = 0;
                botao->click();
            }
        };
    }
}

/// Each code edit runs its exit handler when the focus leaves it.
void TF_CarcacaPesagemGerar::ligaSaidas()
{
    // The head-count edit appears here though it has no lookup: its exit checks the station.
    const std::pair<framework::TNumEdit *, void (TF_CarcacaPesagemGerar::*)()> saidas[] = {
        {m_genero.edit, &TF_CarcacaPesagemGerar::NumEdit2Exit},
        {NumEdit3, &TF_CarcacaPesagemGerar::NumEdit3Exit},
        {m_destinoA.edit, &TF_CarcacaPesagemGerar::NumEdit4Exit},
        {m_qualidade.edit, &TF_CarcacaPesagemGerar::NumEdit5Exit},
        {m_destinoB.edit, &TF_CarcacaPesagemGerar::edtTipificacaoBExit},
        {m_tipificacao.edit, &TF_CarcacaPesagemGerar::NumEdit6Exit},
        {m_ocorrencia.edit, &TF_CarcacaPesagemGerar::NumEdtOcorrenciaExit},
        {m_enderecoA.edit, &TF_CarcacaPesagemGerar::NumEdit7Exit},
        {m_enderecoB.edit, &TF_CarcacaPesagemGerar::edtEnderecoBExit},
    };
    for (const auto &par : saidas) {
        const auto saida = par.second;
        // Replaces any exit handler the edit had before.
        par.first->OnExit = [this, saida](framework::TNumEdit &) { (this->*saida)(); };
    }
}

TF_CarcacaPesagemGerar::~TF_CarcacaPesagemGerar() = default;

// The edit has no decimals and no separator, so it holds whole codes.
TF_CarcacaPesagemGerar::Campo TF_CarcacaPesagemGerar::criaCampo(const char *edit, const char *botao,
                                                                const char *descricao, QWidget *parent)
{
    Campo c;
    c.edit = new framework::TNumEdit(parent);
    c.edit->setObjectName(QString::fromLatin1(edit));
    c.edit->setDecimals(0);
    c.edit->setShowSeparator(false);
    c.edit->setFixedWidth(kLarguraCodigo);
    if (botao) {
        c.botao = new QToolButton(parent);
        c.botao->setObjectName(QString::fromLatin1(botao));
        c.botao->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
        c.botao->setToolTip(QStringLiteral("Pesquisa (F3)"));
        // The button never takes focus, so Tab walks only the edits and a click does not move the
        // focus out of an edit.
        c.botao->setFocusPolicy(Qt::NoFocus);
    }
    if (descricao) {
        // Starts as a dash until the field's exit handler fills it.
        c.descricao = new QLabel(kSemDescricao, parent);
        c.descricao->setObjectName(QString::fromLatin1(descricao));
    }
    return c;
}

void TF_CarcacaPesagemGerar::FormShow()
{
    TF_Single_Form5::FormShow();
    // The side-B fields follow the company from the start, not only after the first exit.
    mostraBandaB();
    // The genus field comes first in the typing order.
    m_genero.edit->setFocus();
}

// Answers 0 when the parameter query is closed or empty, so every flag reads as off and the tare
// as none.
double TF_CarcacaPesagemGerar::parametro(const char *nome) const
{
    db::Query &p = m_pesagem->parametros();
    if (!p.isOpen() || p.isEmpty())
        return 0;
    return p.fieldByName(QString::fromLatin1(nome)).asFloat();
}

// The edit gets the focus first. A dismissed lookup (invalid or null result) leaves the edit and
// runs no handler. A chosen code is written and then the same exit handler runs as when the focus
// leaves, so the description and checks follow.
void TF_CarcacaPesagemGerar::pesquisa(const Campo &campo, const QString &sql, int operador,
                                      void (TF_CarcacaPesagemGerar::*saida)())
{
    campo.edit->setFocus();
    const QVariant codigo =
        framework::PesquisaCompartilhada()->Open(sql, 1, 2, operador, framework::pgWordSearch, QString());
    if (!codigo.isValid() || codigo.isNull())
        return;
    campo.edit->setValue(codigo.toDouble());
    (this->*saida)();
}

void TF_CarcacaPesagemGerar::SpeedButton2Click()
{
    pesquisa(m_genero, consultas::listaEspecies(), 1, &TF_CarcacaPesagemGerar::NumEdit2Exit);
}

void TF_CarcacaPesagemGerar::SpeedButton4Click()
{
    pesquisa(m_destinoA, consultas::listaDestinos(), 1, &TF_CarcacaPesagemGerar::NumEdit4Exit);
}

void TF_CarcacaPesagemGerar::btnTipificacaoBClick()
{
    pesquisa(m_destinoB, consultas::listaDestinos(), 1, &TF_CarcacaPesagemGerar::edtTipificacaoBExit);
}

void TF_CarcacaPesagemGerar::b_TipificacaoClick()
{
    pesquisa(m_tipificacao, consultas::listaTipificacoes(), 1, &TF_CarcacaPesagemGerar::NumEdit6Exit);
}

void TF_CarcacaPesagemGerar::SpeedButton5Click()
{
    pesquisa(m_qualidade, consultas::listaQualidades(), 1, &TF_CarcacaPesagemGerar::NumEdit5Exit);
}

void TF_CarcacaPesagemGerar::bOcorrenciaClick()
{
    pesquisa(m_ocorrencia, consultas::listaOcorrencias(), 3, &TF_CarcacaPesagemGerar::NumEdtOcorrenciaExit);
}

void TF_CarcacaPesagemGerar::b_EnderecamentoClick()
{
    // With false, validaEndereco yields the lookup's SQL; when it is empty no lookup opens.
    m_enderecoA.edit->setFocus();
    const QString sql = m_pesagem->validaEndereco(false, 0);
    if (sql.isEmpty())
        return;
    pesquisa(m_enderecoA, sql, 1, &TF_CarcacaPesagemGerar::NumEdit7Exit);
}

void TF_CarcacaPesagemGerar::btnEnderecoBClick()
{
    m_enderecoB.edit->setFocus();
    const QString sql = m_pesagem->validaEndereco(false, 0);
    if (sql.isEmpty())
        return;
    pesquisa(m_enderecoB, sql, 1, &TF_CarcacaPesagemGerar::edtEnderecoBExit);
}

// A missing species row gives an empty description and ativo 0, so an unknown code is refused like
// an inactive one. The Abort thrown there skips Verifica_Parametros. The focus goes back only when
// the edit is visible and enabled. This handler ends in the weighing window's Verifica_Parametros,
// not in Verifica_Estacao.
void TF_CarcacaPesagemGerar::NumEdit2Exit()
{
    const double codigo = m_genero.edit->value();
    if (codigo == 0) {
        m_genero.descricao->clear();
    } else {
        db::TempQuery q;
        q->sql() = consultas::especie();
        q->paramByName(param::IdEspecieGado).setDouble(codigo);
        q->open();
        const QString descricao = q->isEmpty() ? QString() : q->fieldByName(campo::Descricao).asString();
        const double ativo = q->isEmpty() ? 0 : q->fieldByName(campo::Ativo).asFloat();
        if (ativo == 0) {
            ui::messageDlg(QStringLiteral("Atenção! Este gênero ") + descricao +
                               QStringLiteral(" está inativado no sistema!"),
                           ui::MsgKind::Information, ui::Button::Ok);
            m_genero.descricao->clear();
            if (m_genero.edit->isVisible() && m_genero.edit->isEnabled())
                m_genero.edit->setFocus();
            throw db::Abort();
        }
        m_genero.descricao->setText(descricao);
    }
    m_pesagem->Verifica_Parametros();
}

void TF_CarcacaPesagemGerar::NumEdit3Exit()
{
    Verifica_Estacao();
}

// A code without a row yields an invalid QVariant, whose toString() is empty: the label goes blank
// and no message is shown.
void TF_CarcacaPesagemGerar::mostraDescricao(const Campo &campo, const QString &tabelaDoCodigo,
                                             const QString &chave)
{
    const double codigo = campo.edit->value();
    campo.descricao->setText(codigo != 0 ? common::BuscaCampo(tabelaDoCodigo, QStringLiteral("DESCRICAO"),
                                                              chave, QString(), codigo)
                                               .toString()
                                         : kSemDescricao);
    Verifica_Estacao();
}

void TF_CarcacaPesagemGerar::NumEdit4Exit()
{
    mostraDescricao(m_destinoA, tabela::TipificacaoGado, QStringLiteral("ID_TIPIFICACAO_GADO"));
}

void TF_CarcacaPesagemGerar::NumEdit5Exit()
{
    mostraDescricao(m_qualidade, tabela::QualidadeCarcaca, QStringLiteral("ID_QUALIDADE_CARCACA"));
}

void TF_CarcacaPesagemGerar::edtTipificacaoBExit()
{
    mostraDescricao(m_destinoB, tabela::TipificacaoGado, QStringLiteral("ID_TIPIFICACAO_GADO"));
}

// A typing code without a row shows a message and takes the focus back, but the code stays in the
// edit.
void TF_CarcacaPesagemGerar::NumEdit6Exit()
{
    const double codigo = m_tipificacao.edit->value();
    if (codigo != 0) {
        const QVariant descricao =
            common::BuscaCampo(tabela::TipificacaoCarcaca, QStringLiteral("DESCRICAO"),
                               QStringLiteral("ID_TIPIFICACAO_CARCACA"), QString(), codigo);
        m_tipificacao.descricao->setText(descricao.toString());
        if (!descricao.isValid()) {
            ui::messageDlg(QStringLiteral("Tipificação Inválida!"), ui::MsgKind::Information, ui::Button::Ok);
            m_tipificacao.edit->setFocus();
        }
    } else {
        m_tipificacao.descricao->setText(kSemDescricao);
    }
    Verifica_Estacao();
}

void TF_CarcacaPesagemGerar::NumEdtOcorrenciaExit()
{
    const double codigo = m_ocorrencia.edit->value();
    if (codigo != 0) {
        const QVariant descricao =
            common::BuscaCampo(tabela::OcorrenciaAbate, QStringLiteral("DESCRICAO"),
                               QStringLiteral("ID_OCORRENCIA_ABATE"), QString(), codigo);
        m_ocorrencia.descricao->setText(descricao.toString());
        if (!descricao.isValid()) {
            ui::messageDlg(QStringLiteral("Ocorrência Inválida!"), ui::MsgKind::Information, ui::Button::Ok);
            m_ocorrencia.edit->setFocus();
        }
    } else {
        m_ocorrencia.descricao->setText(kSemDescricao);
    }
    Verifica_Estacao();
}

// With true, validaEndereco returns the address's description, empty when it is refused. A refused
// code is cleared, so the field then counts as 0. A zero code is cleared only for side A
// (limpaCodigoZero true from NumEdit7Exit).
void TF_CarcacaPesagemGerar::validaEnderecoCampo(const Campo &campo, bool limpaCodigoZero)
{
    const double codigo = campo.edit->value();
    if (codigo != 0) {
        const QString descricao = m_pesagem->validaEndereco(true, codigo);
        if (!descricao.isEmpty()) {
            campo.descricao->setText(descricao);
        } else {
            ui::messageDlg(QStringLiteral("Endereço Inválido!"), ui::MsgKind::Information, ui::Button::Ok);
            campo.edit->setFocus();
            campo.edit->clear();
            campo.descricao->setText(kSemDescricao);
        }
    } else {
        campo.descricao->setText(kSemDescricao);
        if (limpaCodigoZero)
            campo.edit->clear();
    }
    Verifica_Estacao();
}

void TF_CarcacaPesagemGerar::NumEdit7Exit()
{
    validaEnderecoCampo(m_enderecoA, true);
}

void TF_CarcacaPesagemGerar::edtEnderecoBExit()
{
    validaEnderecoCampo(m_enderecoB, false);
}

// Any non-zero UTILIZA_DESCLASSIFICACAO_BANDA shows the side-B fields and the "A" captions;
// without parameters it reads 0 and a single side is shown.
void TF_CarcacaPesagemGerar::mostraBandaB()
{
    const bool porLado = parametro("UTILIZA_DESCLASSIFICACAO_BANDA") != 0;
    lblEnderecoA->setText(porLado ? QStringLiteral("Endereço Banda A") : QStringLiteral("Endereço"));
    Label6->setText(porLado ? QStringLiteral("Destino A") : QStringLiteral("Destino"));
    for (QWidget *w : std::initializer_list<QWidget *>{lblEnderecoB, m_enderecoB.descricao, m_enderecoB.edit,
                                                       m_enderecoB.botao, pnlTipificacao})
        w->setVisible(porLado);
}

// The query lives only inside the braces. An empty result shows the warning and throws, so neither
// the Ok state nor the side-B fields are updated.
void TF_CarcacaPesagemGerar::Verifica_Estacao()
{
    {
        db::TempQuery q;
        q->sql() = estacao();
        q->paramByName(param::CodigoEmpresa).setDouble(m_pesagem->empresaSelecionada());
        q->paramByName(kParamEstacao).setText(common::NomeTerminal());
        q->open();
        if (q->isEmpty()) {
            ui::messageBox(
                QStringLiteral("Atenção!\rEstação de Trabalho não cadastrada. \n\rRealize o cadastro da "
                               "Estação antes de prosseguir!"),
                QStringLiteral("Atenção"), ui::MsgKind::Warning);
            throw db::Abort();
        }
    }
    // Ok needs the lot, genus, head count, destination A, quality and typing all non-zero;
    // occurrence, destination B and the addresses are not required here. Example: genus 3, head
    // 10, destination A 2, quality 1 and typing 0 leave Ok disabled.
    SpeedButton6->setEnabled(m_pesagem->loteSelecionado() != 0 && m_genero.edit->value() != 0 &&
                             NumEdit3->value() != 0 && m_destinoA.edit->value() != 0 &&
                             m_qualidade.edit->value() != 0 && m_tipificacao.edit->value() != 0);
    mostraBandaB();
}

void TF_CarcacaPesagemGerar::SpeedButton6Click()
{
    // 1. Only while the lot is open in the weighing window.
    if (!m_pesagem->loteAberto())
        return;
    // 2. Head left in the lot.
    const double lote = m_pesagem->loteSelecionado();
    // The head count is truncated, e.g. 12.7 gives 12; beyond kMaximoCabecas the message is shown
    // and nothing runs.
    int quantidade = 0;
    try {
        quantidade = geracao::quantidadeDoPedido(NumEdit3->value());
    } catch (const geracao::QuantidadeInvalida &e) {
        ui::messageDlg(QString::fromUtf8(e.what()), ui::MsgKind::Warning, ui::Button::Ok);
        NumEdit3->setFocus();
        return;
    }
    // True means refused: the weighing window has already told the operator.
    if (m_pesagem->VerificarLoteEsgotado(lote, quantidade)) {
        NumEdit3->setFocus();
        return;
    }
    // 3, 4. Addresses.
    if (m_enderecoA.edit->value() == 0) {
        ui::messageDlg(QStringLiteral("É necessário informar o Endereçamento."), ui::MsgKind::Error,
                       ui::Button::Ok);
        m_enderecoA.edit->setFocus();
        return;
    }
    // Side B is required only when the parameter is exactly 1, though any non-zero value shows the
    // side-B fields.
    if (m_enderecoB.edit->value() == 0 && parametro("UTILIZA_DESCLASSIFICACAO_BANDA") == 1) {
        ui::messageDlg(QStringLiteral("É necessário informar o Endereçamento da Banda B"), ui::MsgKind::Error,
                       ui::Button::Ok);
        m_enderecoB.edit->setFocus();
        return;
    }
    // 5. The scale station (stops silently without one).
    Verifica_Estacao();

    geracao::Pedido p;
    p.lote = lote;
    p.empresa = m_pesagem->empresaSelecionada();
    p.quantidade = quantidade;
    p.especie = m_genero.edit->value();
    p.tipificacaoA = m_destinoA.edit->value();
    p.tipificacaoB = m_destinoB.edit->value();
    p.tipificacaoCarcaca = m_tipificacao.edit->value();
    p.qualidade = m_qualidade.edit->value();
    p.ocorrencia = m_ocorrencia.edit->value();
    // A hidden address-A edit gives 0, and gera checks an address only when it is greater than 0.
    p.enderecoA = m_enderecoA.edit->isHidden() ? 0 : m_enderecoA.edit->value();
    p.enderecoB = m_enderecoB.edit->value();
    p.inicio = m_pesagem->horarioInicio();
    p.termino = m_pesagem->horarioTermino();
    p.tara = parametro("TARA_PESAGEM_CARCACA");
    // peso_total starts at 0.01.
    p.pesoClasse = peso_total;
    p.terminal = common::NomeTerminal();
    {
        // Read as an integer, as the lot-exhausted check above reads it.
        db::Query &parametros = m_pesagem->parametros();
        // Read as an integer and then widened; 0 when the parameters are closed or empty, which
        // keeps the head-left check on.
        p.informarMortos = parametros.isOpen() && !parametros.isEmpty()
                               ? double(parametros.fieldByName(campo::InformarAnimaisMortos).asInteger())
                               : 0;
    }
    int geradas = 0;
    bool cancelada = false;
    try {
        // The run is shown as it goes; the operator may stop it between two rows, the rows made
        // staying, as after a refused address.
        ui::Progresso progresso(this, QStringLiteral("Aguarde, gerando carcaças..."),
                                ui::Progresso::Cancelavel);
        geradas = geracao::gera(
            p,
            [this, &progresso] {
                progresso.setTexto(QStringLiteral("Aguarde, atualizando o lote..."));
                progresso.passo(0, 0);
                m_pesagem->Atualizar();
            },
            [&progresso](int feitas, int total) { return progresso.passo(feitas, total); });
        // A cancel counts only when rows are missing. Example: 10 asked and cancelled after 4
        // gives "4 de 10"; a cancel after all 10 shows no message.
        cancelada = progresso.cancelado() && geradas < quantidade;
    } catch (const geracao::LoteEmUso &) {
        // The lock was busy: nothing was written, so there is nothing to refresh.
        ui::messageDlg(geracao::LoteEmUso::mensagem(), ui::MsgKind::Warning, ui::Button::Ok);
        throw db::Abort();
    } catch (const geracao::LoteEsgotado &e) {
        // Weighed by another workstation since the check above: nothing was written.
        ui::messageDlg(e.mensagem(), ui::MsgKind::Warning, ui::Button::Ok);
        // Refreshed so the header shows the rows the other workstation weighed.
        m_pesagem->Atualizar();
        NumEdit3->setFocus();
        throw db::Abort();
    } catch (const LoteEmOutroEstado &e) {
        // Closed by another workstation: its sentence, and the lot as it is now.
        ui::messageDlg(e.mensagem(), ui::MsgKind::Warning, ui::Button::Ok);
        m_pesagem->Atualizar();
        throw db::Abort();
    } catch (const geracao::ClassificacaoAusente &) {
        // The error dialog, then db::Abort: the run stops without any further message.
        ui::messageDlg(geracao::ClassificacaoAusente::mensagem(), ui::MsgKind::Error, ui::Button::Ok);
        throw db::Abort();
    }
    if (cancelada)
        ui::messageDlg(QStringLiteral("Geração interrompida pelo operador: %1 de %2 carcaças foram geradas.")
                           .arg(geradas)
                           .arg(quantidade),
                       ui::MsgKind::Information, ui::Button::Ok);
}

} // namespace pesagem::weighing
