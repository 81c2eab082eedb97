#include "weighing/scale/CapturaBalanca.h"

namespace pesagem::balanca {

namespace {

const QString kNaoCapturado = QStringLiteral("O peso não foi capturado");

Captura recusa(Recusa motivo, const QString &mensagem)
{
    Captura c;
    c.recusa = motivo;
    c.mensagem = mensagem;
    return c;
}

/// Whether the frames of this configuration say their unit: a pattern without the group
/// "unidade" never does, and its readings are taken in the station's unit.
bool quadroTemUnidade(const ConfigBalanca &config)
{
    if (config.formato != Formato::Padrao)
        return true;
    return QRegularExpression(config.padrao).namedCaptureGroups().contains(u"unidade");
}

QString faixa(const ConfigBalanca &config, const QString &unidade)
{
    const QString minimo = pesoLegivel(config.pesoMinimo.value_or(0), unidade);
    if (!config.capacidade)
        return config.pesoMinimo ? QStringLiteral("a partir de %1").arg(minimo)
                                 : QStringLiteral("acima de %1").arg(minimo);
    const QString capacidade = pesoLegivel(*config.capacidade, unidade);
    return config.pesoMinimo ? QStringLiteral("de %1 a %2").arg(minimo, capacidade)
                             : QStringLiteral("acima de %1 até %2").arg(minimo, capacidade);
}

} // namespace

QString pesoLegivel(double peso, const QString &unidade)
{
    QString numero = QString::number(peso, 'f', 3);
    while (numero.endsWith(u'0'))
        numero.chop(1);
    if (numero.endsWith(u'.'))
        numero.chop(1);
    if (numero == u"-0")
        numero = QStringLiteral("0");
    numero.replace(u'.', u',');
    return unidade.isEmpty() ? numero : numero + u' ' + unidade;
}

Captura avaliarCaptura(const Instantaneo &agora, const ConfigBalanca &config, quint64 ultimoCapturado)
{
    if (agora.estado == EstadoLigacao::Desligada)
        return recusa(Recusa::Desligada,
                      QStringLiteral("A balança está desconectada. %1; verifique a ligação da balança ou "
                                     "digite o peso.")
                          .arg(kNaoCapturado));
    if (!agora.ultima)
        return recusa(Recusa::SemLeitura,
                      QStringLiteral("A balança ainda não enviou nenhuma leitura. %1.").arg(kNaoCapturado));
    const Leitura &l = *agora.ultima;
    if (agora.agoraMs - l.recebidaMs > Assentamento::kValidadeMs)
        return recusa(Recusa::Antiga,
                      QStringLiteral("A última leitura da balança tem mais de 2 segundos. %1; "
                                     "verifique a balança ou digite o peso.")
                          .arg(kNaoCapturado));
    if (l.limite == Limite::Sobrecarga)
        return recusa(Recusa::Sobrecarga,
                      QStringLiteral("A balança está em sobrecarga. %1.").arg(kNaoCapturado));
    if (l.limite == Limite::Subcarga)
        return recusa(Recusa::Subcarga,
                      QStringLiteral("A balança está abaixo de zero (subcarga). %1.").arg(kNaoCapturado));
    const QString unidade = config.unidade.trimmed().toLower();
    const bool semUnidade = l.unidade.isEmpty() && !quadroTemUnidade(config);
    if (!semUnidade && l.unidade != unidade)
        return recusa(Recusa::Unidade,
                      QStringLiteral("A balança envia o peso %1, e a estação pesa em %2. %3.")
                          .arg(l.unidade.isEmpty() ? QStringLiteral("sem unidade")
                                                   : QStringLiteral("em %1").arg(l.unidade),
                               unidade, kNaoCapturado));
    if (!l.estavel || !agora.assentada)
        return recusa(Recusa::Movimento, QStringLiteral("O peso da balança não está estável. %1; aguarde a "
                                                        "balança estabilizar e capture de novo.")
                                             .arg(kNaoCapturado));
    const bool abaixo = config.pesoMinimo ? l.peso < *config.pesoMinimo : l.peso <= 0;
    const bool acima = config.capacidade && l.peso > *config.capacidade;
    if (abaixo || acima)
        return recusa(Recusa::ForaDaFaixa,
                      QStringLiteral("O peso %1 está fora da faixa da balança (%2). %3.")
                          .arg(pesoLegivel(l.peso, unidade), faixa(config, unidade), kNaoCapturado));
    if (ultimoCapturado != 0 && agora.assentamento == ultimoCapturado)
        return recusa(
            Recusa::JaCapturada,
            QStringLiteral("Este peso (%1) já foi capturado. %2 de novo; retire a carcaça e aguarde "
                           "a próxima pesagem estabilizar.")
                .arg(pesoLegivel(l.peso, unidade), kNaoCapturado));
    Captura c;
    c.leitura = l;
    c.assentamento = agora.assentamento;
    return c;
}

} // namespace pesagem::balanca
