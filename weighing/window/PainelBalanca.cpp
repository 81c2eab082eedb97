#include "weighing/window/PainelBalanca.h"

#include "platform/db/Format.h"
#include "weighing/window/EstacaoBalanca.h"

#include <QGridLayout>
#include <QLabel>

namespace pesagem::weighing {

namespace {

/// The weight columns' colour of the grid: the reading is the weight the operator is after.
const QColor kFundoPeso(255, 250, 205);
const QColor kVerde(0, 120, 0);
const QColor kLaranja(190, 110, 0);
const QColor kVermelho(190, 0, 0);
const QColor kApagado(140, 140, 140);

void pinta(QLabel *rotulo, const QColor &cor)
{
    QPalette p = rotulo->palette();
    p.setColor(QPalette::WindowText, cor);
    rotulo->setPalette(p);
}

/// Whether two configurations name the same link read the same way.
bool mesmaLigacao(const balanca::ConfigBalanca &a, const balanca::ConfigBalanca &b)
{
    return a.conexao == b.conexao && a.baud == b.baud && a.bitsDados == b.bitsDados &&
           a.paridade == b.paridade && a.bitsParada == b.bitsParada && a.formato == b.formato &&
           a.padrao == b.padrao && a.leiturasEstaveis == b.leiturasEstaveis && a.unidade == b.unidade &&
           a.capacidade == b.capacidade && a.pesoMinimo == b.pesoMinimo;
}

void escreve(QLabel *rotulo, const QString &texto)
{
    if (rotulo->text() != texto)
        rotulo->setText(texto);
}

} // namespace

PainelBalanca::PainelBalanca(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("pnlBalanca"));
    setFrameShape(QFrame::StyledPanel);

    lblPesoBalanca = new QLabel(this);
    lblPesoBalanca->setObjectName(QStringLiteral("lblPesoBalanca"));
    QFont grande = lblPesoBalanca->font();
    grande.setBold(true);
    grande.setPointSizeF(grande.pointSizeF() * 2.2);
    lblPesoBalanca->setFont(grande);
    lblPesoBalanca->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblPesoBalanca->setAutoFillBackground(true);
    QPalette fundo = lblPesoBalanca->palette();
    fundo.setColor(QPalette::Window, kFundoPeso);
    lblPesoBalanca->setPalette(fundo);
    lblPesoBalanca->setContentsMargins(8, 0, 8, 0);
    // As wide as the widest reading, so that a changing weight never moves the header.
    lblPesoBalanca->setMinimumWidth(QFontMetrics(grande).horizontalAdvance(QStringLiteral("88.888,88 kg")) +
                                    16);
    lblPesoBalanca->setToolTip(QStringLiteral("Peso lido da balança; F5 captura o peso estável"));

    lblEstabilidade = new QLabel(this);
    lblEstabilidade->setObjectName(QStringLiteral("lblEstabilidade"));
    QFont negrito = lblEstabilidade->font();
    negrito.setBold(true);
    lblEstabilidade->setFont(negrito);
    lblEstabilidade->setMinimumWidth(QFontMetrics(negrito).horizontalAdvance(QStringLiteral("EM MOVIMENTO")) +
                                     8);

    lblEstadoBalanca = new QLabel(this);
    lblEstadoBalanca->setObjectName(QStringLiteral("lblEstadoBalanca"));

    auto *grade = new QGridLayout(this);
    grade->setContentsMargins(8, 4, 8, 4);
    grade->setHorizontalSpacing(10);
    grade->setVerticalSpacing(2);
    grade->addWidget(new QLabel(QStringLiteral("Balança"), this), 0, 0, 2, 1);
    grade->addWidget(lblPesoBalanca, 0, 1, 2, 1);
    grade->addWidget(lblEstabilidade, 0, 2);
    grade->addWidget(lblEstadoBalanca, 1, 2);
    hide();
}

PainelBalanca::~PainelBalanca() = default;

void PainelBalanca::configura(double codigoEmpresa)
{
    std::optional<balanca::ConfigBalanca> config;
    QString erro;
    try {
        config = estacao::ligacaoDaEstacao(codigoEmpresa);
    } catch (const balanca::ErroConfiguracaoBalanca &e) {
        erro = e.mensagem();
    }
    if (config && m_ligacao && mesmaLigacao(*config, m_ligacao->config())) {
        m_ligacao->iniciar(); // the same link: kept open (or opened again after para)
        return;
    }
    m_ligacao.reset();
    m_ultimoCapturado = 0;
    m_erroConfiguracao = erro;
    m_temLigacao = config.has_value() || !erro.isEmpty();
    if (config) {
        try {
            m_ligacao = std::make_unique<balanca::LigacaoBalanca>(*config);
        } catch (const balanca::ErroConfiguracaoBalanca &e) {
            // The panel says so; the weights are typed meanwhile.
            m_erroConfiguracao = e.mensagem();
        }
    }
    if (m_ligacao) {
        connect(m_ligacao.get(), &balanca::LigacaoBalanca::leituraRecebida, this, &PainelBalanca::mostra);
        connect(m_ligacao.get(), &balanca::LigacaoBalanca::estadoMudou, this, &PainelBalanca::mostra);
        m_ligacao->iniciar();
    }
    setVisible(m_temLigacao);
    mostra();
}

void PainelBalanca::para()
{
    if (m_ligacao)
        m_ligacao->parar();
}

bool PainelBalanca::temLigacao() const
{
    return m_temLigacao;
}

balanca::Captura PainelBalanca::avaliaCaptura() const
{
    if (!m_ligacao) {
        balanca::Captura c;
        c.recusa = balanca::Recusa::Desligada;
        QString porque = m_erroConfiguracao;
        if (!porque.endsWith(u'.'))
            porque += u'.';
        c.mensagem = QStringLiteral("A ligação da balança está mal configurada: %1 O peso não foi capturado.")
                         .arg(porque);
        return c;
    }
    return balanca::avaliarCaptura(m_ligacao->instantaneo(), m_ligacao->config(), m_ultimoCapturado);
}

void PainelBalanca::capturada(const balanca::Captura &captura)
{
    if (captura.leitura)
        m_ultimoCapturado = captura.assentamento;
}

void PainelBalanca::capturaDesfeita()
{
    m_ultimoCapturado = 0;
}

QString PainelBalanca::ligacao() const
{
    return m_ligacao ? m_ligacao->config().conexao : QString();
}

void PainelBalanca::mostra()
{
    if (!m_ligacao) {
        escreve(lblPesoBalanca, QStringLiteral("----"));
        escreve(lblEstabilidade, QString());
        escreve(lblEstadoBalanca, QStringLiteral("Configuração inválida"));
        lblEstadoBalanca->setToolTip(m_erroConfiguracao);
        pinta(lblEstadoBalanca, kVermelho);
        pinta(lblPesoBalanca, kApagado);
        return;
    }
    const balanca::Instantaneo agora = m_ligacao->instantaneo();
    const balanca::EstadoLigacao estado = agora.estado;
    escreve(lblEstadoBalanca, balanca::nomeDoEstado(estado));
    pinta(lblEstadoBalanca, estado == balanca::EstadoLigacao::Conectada  ? kVerde
                            : estado == balanca::EstadoLigacao::SemDados ? kLaranja
                                                                         : kVermelho);
    const bool atual =
        agora.ultima && agora.agoraMs - agora.ultima->recebidaMs <= balanca::Assentamento::kValidadeMs;
    if (!agora.ultima) {
        escreve(lblPesoBalanca, QStringLiteral("----"));
        escreve(lblEstabilidade, QString());
        pinta(lblPesoBalanca, kApagado);
        return;
    }
    const balanca::Leitura &l = *agora.ultima;
    if (l.limite != balanca::Limite::Normal) {
        escreve(lblPesoBalanca, QStringLiteral("----"));
        escreve(lblEstabilidade, l.limite == balanca::Limite::Sobrecarga ? QStringLiteral("SOBRECARGA")
                                                                         : QStringLiteral("SUBCARGA"));
        pinta(lblEstabilidade, kVermelho);
        pinta(lblPesoBalanca, kApagado);
        return;
    }
    escreve(lblPesoBalanca, fmt::formatFloat(QStringLiteral("##,###,##0.00"), l.peso) +
                                (l.unidade.isEmpty() ? QString() : u' ' + l.unidade));
    pinta(lblPesoBalanca, atual ? palette().color(QPalette::WindowText) : kApagado);
    const bool estavel = atual && l.estavel && agora.assentada;
    escreve(lblEstabilidade, estavel ? QStringLiteral("ESTÁVEL") : QStringLiteral("EM MOVIMENTO"));
    pinta(lblEstabilidade, estavel ? kVerde : kLaranja);
}

} // namespace pesagem::weighing
