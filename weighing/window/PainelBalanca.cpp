/*
 * Shows the scale link in the weighing window's header. The panel is built hidden. configura reads
 * the station row, keeps or replaces the LigacaoBalanca, and shows the panel when the station has
 * a link or a faulty configuration. mostra repaints every label from one instantaneo() snapshot,
 * on each reading, refused frame or state change. The window decides a capture through
 * avaliaCaptura, then reports capturada or capturaDesfeita so the link's interlock follows the
 * cells.
 */
#include "weighing/window/PainelBalanca.h"

#include "weighing/window/EstacaoBalanca.h"

#include <QGridLayout>
#include <QLabel>

namespace pesagem::weighing {

namespace {

/// The weight columns' colour of the grid: the reading is the weight the operator is after.
const QColor kFundoPeso(255, 250, 205);
// Green for connected or stable, orange for degraded or moving, red for errors, grey for a weight
// that cannot be relied on.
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

void escreve(QLabel *rotulo, const QString &texto)
{
    // mostra runs on every frame, so the text is set only when it actually changes.
    if (rotulo->text() != texto)
        rotulo->setText(texto);
}

void dica(QWidget *controle, const QString &texto)
{
    if (controle->toolTip() != texto)
        controle->setToolTip(texto);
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
    // Bold and 2.2 times the font size, so the weight reads from a distance.
    grande.setPointSizeF(grande.pointSizeF() * 2.2);
    lblPesoBalanca->setFont(grande);
    lblPesoBalanca->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblPesoBalanca->setAutoFillBackground(true);
    QPalette fundo = lblPesoBalanca->palette();
    fundo.setColor(QPalette::Window, kFundoPeso);
    lblPesoBalanca->setPalette(fundo);
    lblPesoBalanca->setContentsMargins(8, 0, 8, 0);
    // As wide as the widest reading, so that a changing weight never moves the header.
    lblPesoBalanca->setMinimumWidth(QFontMetrics(grande).horizontalAdvance(QStringLiteral("88.888,888 kg")) +
                                    16);
    lblPesoBalanca->setToolTip(QStringLiteral("Peso lido da balança; F5 captura o peso estável"));

    lblEstabilidade = new QLabel(this);
    lblEstabilidade->setObjectName(QStringLiteral("lblEstabilidade"));
    QFont negrito = lblEstabilidade->font();
    negrito.setBold(true);
    lblEstabilidade->setFont(negrito);
    // Sized to the longest stability word, so switching between ESTÁVEL and EM MOVIMENTO does not
    // shift the tare column.
    lblEstabilidade->setMinimumWidth(QFontMetrics(negrito).horizontalAdvance(QStringLiteral("EM MOVIMENTO")) +
                                     8);

    lblEstadoBalanca = new QLabel(this);
    lblEstadoBalanca->setObjectName(QStringLiteral("lblEstadoBalanca"));

    lblLiquido = new QLabel(this);
    lblLiquido->setObjectName(QStringLiteral("lblLiquido"));
    lblLiquido->setFont(negrito);
    pinta(lblLiquido, kLaranja);
    lblLiquido->setToolTip(QStringLiteral("A balança mostra o peso líquido (com a tara descontada)"));
    lblTara = new QLabel(this);
    lblTara->setObjectName(QStringLiteral("lblTara"));

    auto *grade = new QGridLayout(this);
    grade->setContentsMargins(8, 4, 8, 4);
    grade->setHorizontalSpacing(10);
    grade->setVerticalSpacing(2);
    // Column 0 holds the caption and column 1 the weight, each spanning both rows; column 2 holds
    // stability over state, and column 3 net over tare.
    grade->addWidget(new QLabel(QStringLiteral("Balança"), this), 0, 0, 2, 1);
    grade->addWidget(lblPesoBalanca, 0, 1, 2, 1);
    grade->addWidget(lblEstabilidade, 0, 2);
    grade->addWidget(lblEstadoBalanca, 1, 2);
    grade->addWidget(lblLiquido, 0, 3);
    grade->addWidget(lblTara, 1, 3);
    // Hidden until configura finds a link or a configuration error.
    hide();
}

PainelBalanca::~PainelBalanca() = default;

void PainelBalanca::configura(double codigoEmpresa)
{
    std::optional<balanca::ConfigBalanca> config;
    QString erro;
    try {
        // A bad format or return rule leaves `config` empty and keeps the message for the panel
        // and for avaliaCaptura.
        config = estacao::ligacaoDaEstacao(codigoEmpresa);
    } catch (const balanca::ErroConfiguracaoBalanca &e) {
        erro = e.mensagem();
    }
    // Compares with ConfigBalanca's defaulted ==, so any changed column replaces the link.
    if (config && m_ligacao && m_config == config) {
        // The same link: kept open (or opened again after para), with its interlock.
        m_ligacao->iniciar();
        return;
    }
    // Destroys the previous link, and with it the interlock and its connections, before anything
    // new is made.
    m_ligacao.reset();
    m_config = config;
    m_erroConfiguracao = erro;
    // Example: an unknown format gives no config but an error, so the panel shows "Configuração
    // inválida" instead of hiding.
    m_temLigacao = config.has_value() || !erro.isEmpty();
    if (config) {
        try {
            // The link's constructor checks the settings as well and may throw; m_ligacao then
            // stays empty.
            m_ligacao = std::make_unique<balanca::LigacaoBalanca>(*config);
        } catch (const balanca::ErroConfiguracaoBalanca &e) {
            // The panel says so; the weights are typed meanwhile.
            m_erroConfiguracao = e.mensagem();
        }
    }
    if (m_ligacao) {
        // All three signals lead to the same full repaint, which reads the state afresh.
        connect(m_ligacao.get(), &balanca::LigacaoBalanca::leituraRecebida, this, &PainelBalanca::mostra);
        connect(m_ligacao.get(), &balanca::LigacaoBalanca::quadroRejeitado, this, &PainelBalanca::mostra);
        connect(m_ligacao.get(), &balanca::LigacaoBalanca::estadoMudou, this, &PainelBalanca::mostra);
        m_ligacao->iniciar();
    }
    setVisible(m_temLigacao);
    mostra();
}

void PainelBalanca::para()
{
    // Only stops the link and keeps the object, so the next configura with the same row reopens it
    // with its interlock.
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
        // Example: "Permission denied" becomes "…mal configurada: Permission denied. O peso não
        // foi capturado."
        if (!porque.endsWith(u'.'))
            porque += u'.';
        c.mensagem = QStringLiteral("A ligação da balança está mal configurada: %1 O peso não foi capturado.")
                         .arg(porque);
        return c;
    }
    return balanca::avaliarCaptura(m_ligacao->instantaneo(), m_ligacao->config());
}

void PainelBalanca::capturada(const balanca::Captura &captura)
{
    // Only a capture that took a reading closes the interlock.
    if (captura.leitura && m_ligacao)
        m_ligacao->registrarCaptura(*captura.leitura);
}

void PainelBalanca::capturaDesfeita()
{
    if (m_ligacao)
        m_ligacao->desfazerCaptura();
}

QString PainelBalanca::ligacao() const
{
    return m_ligacao ? m_ligacao->config().conexao : QString();
}

void PainelBalanca::mostra()
{
    if (!m_ligacao) {
        // No link object, because the configuration was refused: dashes, and the reason in the
        // state's tooltip.
        escreve(lblPesoBalanca, QStringLiteral("----"));
        escreve(lblEstabilidade, QString());
        escreve(lblEstadoBalanca, QStringLiteral("Configuração inválida"));
        escreve(lblLiquido, QString());
        escreve(lblTara, QString());
        dica(lblEstadoBalanca, m_erroConfiguracao);
        pinta(lblEstadoBalanca, kVermelho);
        pinta(lblPesoBalanca, kApagado);
        return;
    }
    const balanca::Instantaneo agora = m_ligacao->instantaneo();
    const balanca::EstadoLigacao estado = agora.estado;
    escreve(lblEstadoBalanca, balanca::nomeDoEstado(estado));
    pinta(lblEstadoBalanca,
          estado == balanca::EstadoLigacao::Conectada ? kVerde
          : estado == balanca::EstadoLigacao::SemDados || estado == balanca::EstadoLigacao::Ilegivel
              ? kLaranja
              : kVermelho);
    // The state's tooltip: why the link is down, as the system says it, and the frames refused.
    QStringList porque;
    if (estado == balanca::EstadoLigacao::Desligada && !agora.motivo.isEmpty())
        porque << QStringLiteral("Desconectada: %1").arg(agora.motivo);
    else if (estado == balanca::EstadoLigacao::Ilegivel)
        porque << QStringLiteral(
            "Chegam dados da balança, mas nenhum quadro é lido: verifique a velocidade, a "
            "paridade e o formato da ligação.");
    // The refused count is always listed, also when the link is connected.
    porque << QStringLiteral("Quadros rejeitados: %1").arg(agora.rejeitados);
    dica(lblEstadoBalanca, porque.join(u'\n'));

    // A reading is current when it is at most Assentamento::kValidadeMs old on the link's steady
    // clock.
    const bool atual =
        agora.ultima && agora.agoraMs - agora.ultima->recebidaMs <= balanca::Assentamento::kValidadeMs;
    if (!agora.ultima) {
        escreve(lblPesoBalanca, QStringLiteral("----"));
        escreve(lblEstabilidade, QString());
        escreve(lblLiquido, QString());
        escreve(lblTara, QString());
        pinta(lblPesoBalanca, kApagado);
        return;
    }
    const balanca::Leitura &l = *agora.ultima;
    escreve(lblLiquido, l.liquido ? QStringLiteral("LÍQUIDO") : QString());
    // The tare shows only for a net reading that carries a tare and is within range.
    escreve(lblTara, l.liquido && l.comTara && l.limite == balanca::Limite::Normal
                         ? QStringLiteral("Tara %1").arg(balanca::pesoComCasas(l.tara, l.casas, l.unidade))
                         : QString());
    // Overload or underload hides the weight and leaves the stability word for the limit.
    if (l.limite != balanca::Limite::Normal) {
        escreve(lblPesoBalanca, QStringLiteral("----"));
        escreve(lblEstabilidade, l.limite == balanca::Limite::Sobrecarga ? QStringLiteral("SOBRECARGA")
                                                                         : QStringLiteral("SUBCARGA"));
        pinta(lblEstabilidade, kVermelho);
        pinta(lblPesoBalanca, kApagado);
        return;
    }
    // The weight as the indicator shows it: its own decimals, nothing rounded.
    escreve(lblPesoBalanca, balanca::pesoDaLeitura(l));
    // Grey when the reading is stale or the scale was not zeroed at start, so the operator does
    // not trust the number.
    pinta(lblPesoBalanca, atual && !l.semZeroInicial ? palette().color(QPalette::WindowText) : kApagado);
    if (l.semZeroInicial) {
        escreve(lblEstabilidade, QStringLiteral("NÃO ZERADA"));
        pinta(lblEstabilidade, kVermelho);
        return;
    }
    // ESTÁVEL needs all three: a current reading, the indicator's stable flag, and a settling
    // confirmed by the link.
    const bool estavel = atual && l.estavel && agora.assentada;
    escreve(lblEstabilidade, estavel ? QStringLiteral("ESTÁVEL") : QStringLiteral("EM MOVIMENTO"));
    pinta(lblEstabilidade, estavel ? kVerde : kLaranja);
}

} // namespace pesagem::weighing
