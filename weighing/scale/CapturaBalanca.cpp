/*
 * Decides whether the scale's reading at the capture key may be written, returning either the
 * reading with its settling number or a refusal code and the operator's message. avaliarCaptura
 * checks in a fixed order: link, presence and age of the reading, zeroing, limits, unit, gross or
 * net, stability, range, and last the interlock since the previous capture. The first failing
 * check decides the message. Helpers derive the zero band and the settle time from ConfigBalanca
 * and format weights with a decimal comma. No state is kept between calls.
 */
#include "weighing/scale/CapturaBalanca.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace pesagem::balanca {

namespace {

// Every refusal message includes this sentence, so the operator always reads that nothing was
// taken.
const QString kNaoCapturado = QStringLiteral("O peso não foi capturado");

/// A REGEX pattern without a stability group settles on readings unchanged for this long.
constexpr int kTempoPadraoSemEstabilidadeMs = 500;

// A refusal leaves leitura empty and assentamento at 0.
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
    // Only a REGEX pattern can lack a unit field; an STX frame that decodes to no unit is then
    // refused by avaliarCaptura.
    if (config.formato != Formato::Padrao)
        return true;
    // The pattern is compiled on each call; a pattern that does not compile has no named groups
    // and so counts as unitless.
    return QRegularExpression(config.padrao).namedCaptureGroups().contains(u"unidade");
}

QString faixa(const ConfigBalanca &config, const QString &unidade)
{
    // A minimum of 0 is no minimum: a capture is above zero whatever the station says.
    const bool temMinimo = config.pesoMinimo && *config.pesoMinimo > 0;
    // Without a minimum the text shows 0: no capacity gives "acima de 0 kg".
    const QString minimo = pesoLegivel(temMinimo ? *config.pesoMinimo : 0, unidade);
    if (!config.capacidade)
        return temMinimo ? QStringLiteral("a partir de %1").arg(minimo)
                         : QStringLiteral("acima de %1").arg(minimo);
    const QString capacidade = pesoLegivel(*config.capacidade, unidade);
    // With minimum 10 and capacity 300 in kg this gives "de 10 kg a 300 kg"; with no minimum,
    // "acima de 0 kg até 300 kg".
    return temMinimo ? QStringLiteral("de %1 a %2").arg(minimo, capacidade)
                     : QStringLiteral("acima de %1 até %2").arg(minimo, capacidade);
}

/// "A balança está desconectada. ..." with the system's reason at the end when it is known.
QString desconectada(const QString &motivo)
{
    QString texto =
        QStringLiteral("A balança está desconectada. %1; verifique a ligação da balança ou digite o "
                       "peso.")
            .arg(kNaoCapturado);
    const QString porque = motivo.trimmed();
    // The reason gets a final period only when it lacks one: "timeout" becomes " Motivo:
    // timeout.".
    if (!porque.isEmpty())
        texto += QStringLiteral(" Motivo: %1%2")
                     .arg(porque, porque.endsWith(u'.') ? QString() : QStringLiteral("."));
    return texto;
}

/// The interlock's refusal of a reading otherwise capturable, if any.
std::optional<Captura> recusaDoRetorno(const Instantaneo &agora, const ConfigBalanca &config)
{
    const Intertravamento::Estado &trava = agora.trava;
    // With no capture held by the interlock, there is nothing to compare against.
    if (!trava.capturada)
        return std::nullopt;
    const Leitura &anterior = *trava.capturada;
    // There is always a reading here, because avaliarCaptura refuses with SemLeitura before
    // calling this.
    const Leitura &l = *agora.ultima;
    const quint64 este = agora.assentamento;
    switch (config.regraRetorno) {
    // esvaziouApos is the settling count when the hook first read empty after the capture. If it
    // was emptied at count 7, capture is allowed from settling 8.
    case RegraRetorno::Zero:
        // Emptied since, and settled again after that.
        if (!trava.esvaziouApos || este <= *trava.esvaziouApos)
            return recusa(
                Recusa::NaoVoltouAZero,
                QStringLiteral("Retire a carcaça da balança: o peso não voltou a zero desde a última "
                               "captura. %1.")
                    .arg(kNaoCapturado));
        break;
    case RegraRetorno::Diferenca: {
        // Motion since, settled again after it, and far enough from the weight captured.
        const double minima = config.diferencaMinima.value_or(0);
        // The 1e-9 slack lets a difference exactly at the minimum pass. With minimum 5, a move
        // from 250 to 245 passes; with no minimum, any difference does.
        const bool longe = std::abs(l.peso - anterior.peso) >= minima - 1e-9;
        if (!trava.moveuApos || este <= *trava.moveuApos || !longe)
            return recusa(
                Recusa::PoucaDiferenca,
                QStringLiteral("O peso não mudou o bastante desde a última captura (%1). %2; aguarde a "
                               "próxima carcaça.")
                    .arg(pesoLegivel(anterior.peso, anterior.unidade), kNaoCapturado));
        break;
    }
    case RegraRetorno::Desligada:
        // No interlock; still, a key pressed twice does not write one settling into two cells.
        if (este == anterior.assentamento)
            return recusa(Recusa::JaCapturada,
                          QStringLiteral("Este peso (%1) já foi capturado. %2 de novo; retire a carcaça e "
                                         "aguarde a próxima pesagem estabilizar.")
                              .arg(pesoLegivel(l.peso, config.unidade.trimmed().toLower()), kNaoCapturado));
        break;
    }
    // Reached when the station's rule found no reason to refuse.
    return std::nullopt;
}

} // namespace

double zonaDeZero(const ConfigBalanca &config)
{
    // An explicit zero band wins even when it is 0; only an unset band falls back to the minimum
    // weight.
    if (config.zonaZero)
        return *config.zonaZero;
    return config.pesoMinimo.value_or(0);
}

int tempoDeAssentamentoMs(const ConfigBalanca &config)
{
    // A configured settle time applies whatever the frame format.
    if (config.tempoAssentamentoMs > 0)
        return config.tempoAssentamentoMs;
    if (config.formato != Formato::Padrao)
        return 0;
    const QStringList grupos = QRegularExpression(config.padrao).namedCaptureGroups();
    // A pattern with either group reports motion itself, so no timed run is needed.
    if (grupos.contains(u"estavel") || grupos.contains(u"movimento"))
        return 0;
    return kTempoPadraoSemEstabilidadeMs;
}

QString pesoLegivel(double peso, const QString &unidade)
{
    // Three decimals, then trailing zeros and a bare point are dropped: 120.500 gives "120,5" and
    // 120.000 gives "120".
    QString numero = QString::number(peso, 'f', 3);
    while (numero.endsWith(u'0'))
        numero.chop(1);
    if (numero.endsWith(u'.'))
        numero.chop(1);
    // A tiny negative such as -0.0001 formats as "-0.000", which trims to "-0" and is shown as
    // "0".
    if (numero == u"-0")
        numero = QStringLiteral("0");
    numero.replace(u'.', u',');
    return unidade.isEmpty() ? numero : numero + u' ' + unidade;
}

QString pesoComCasas(double peso, int casas, const QString &unidade)
{
    QString numero = casas < 0 ? QString::number(peso, 'f', QLocale::FloatingPointShortest)
                               : QString::number(peso, 'f', std::min(casas, 9));
    // The sign is set aside so that grouping counts only digits; it is restored at the end.
    const bool negativo = numero.startsWith(u'-');
    if (negativo)
        numero.remove(0, 1);
    const qsizetype ponto = numero.indexOf(u'.');
    QString inteira = ponto < 0 ? numero : numero.left(ponto);
    // Inserts a point every three digits from the right: "1131" becomes "1.131" and "1234567"
    // becomes "1.234.567".
    for (qsizetype i = inteira.size() - 3; i > 0; i -= 3)
        inteira.insert(i, u'.');
    QString texto = ponto < 0 ? inteira : inteira + u',' + numero.mid(ponto + 1);
    // "-0,00" is a zero as the indicator shows it.
    const bool zero =
        std::all_of(numero.cbegin(), numero.cend(), [](QChar c) { return c == u'0' || c == u'.'; });
    // The zero test runs on the digits before grouping: -0.004 with two places prints "-0.00" and
    // is shown as "0,00".
    if (negativo && !zero)
        texto.prepend(u'-');
    return unidade.isEmpty() ? texto : texto + u' ' + unidade;
}

QString pesoDaLeitura(const Leitura &leitura)
{
    return pesoComCasas(leitura.peso, leitura.casas, leitura.unidade);
}

Captura avaliarCaptura(const Instantaneo &agora, const ConfigBalanca &config)
{
    // The first failing check decides the message, so a down link is reported as such even if an
    // old reading is still held.
    if (agora.estado == EstadoLigacao::Desligada)
        return recusa(Recusa::Desligada, desconectada(agora.motivo));
    if (!agora.ultima)
        return recusa(Recusa::SemLeitura,
                      QStringLiteral("A balança ainda não enviou nenhuma leitura. %1.").arg(kNaoCapturado));
    const Leitura &l = *agora.ultima;
    // Age is measured against the snapshot's own clock, agora.agoraMs, not the time of this call.
    if (agora.agoraMs - l.recebidaMs > Assentamento::kValidadeMs)
        return recusa(Recusa::Antiga,
                      QStringLiteral("A última leitura da balança tem mais de 2 segundos. %1; "
                                     "verifique a balança ou digite o peso.")
                          .arg(kNaoCapturado));
    if (l.semZeroInicial)
        return recusa(
            Recusa::NaoZerada,
            QStringLiteral("A balança não foi zerada desde que foi ligada. %1; zere a balança vazia e "
                           "capture de novo.")
                .arg(kNaoCapturado));
    if (l.limite == Limite::Sobrecarga)
        return recusa(Recusa::Sobrecarga,
                      QStringLiteral("A balança está em sobrecarga. %1.").arg(kNaoCapturado));
    if (l.limite == Limite::Subcarga)
        return recusa(Recusa::Subcarga,
                      QStringLiteral("A balança está abaixo de zero (subcarga). %1.").arg(kNaoCapturado));
    const QString unidade = config.unidade.trimmed().toLower();
    // A reading without a unit passes only when its frame cannot carry one, and is then taken in
    // the station's unit.
    const bool semUnidade = l.unidade.isEmpty() && !quadroTemUnidade(config);
    if (!semUnidade && l.unidade != unidade)
        return recusa(Recusa::Unidade,
                      QStringLiteral("A balança envia o peso %1, e a estação pesa em %2. %3.")
                          .arg(l.unidade.isEmpty() ? QStringLiteral("sem unidade")
                                                   : QStringLiteral("em %1").arg(l.unidade),
                               unidade, kNaoCapturado));
    if (l.liquido && !config.capturaLiquido)
        return recusa(
            Recusa::Liquido,
            QStringLiteral("A balança mostra o peso líquido, e a estação captura só o peso bruto. %1; "
                           "retire a tara da balança e capture de novo.")
                .arg(kNaoCapturado));
    // Both the indicator's stable flag and a completed settling run are required; a stable reading
    // not yet repeated long enough is still Movimento.
    if (!l.estavel || !agora.assentada)
        return recusa(Recusa::Movimento, QStringLiteral("O peso da balança não está estável. %1; aguarde a "
                                                        "balança estabilizar e capture de novo.")
                                             .arg(kNaoCapturado));
    // At or below zero is never a weight, whatever the minimum.
    const bool abaixo = l.peso <= 0 || (config.pesoMinimo && l.peso < *config.pesoMinimo);
    // Both bounds are inclusive: with minimum 10 and capacity 300, 10 and 300 pass, while 9.99 and
    // 300.01 do not.
    const bool acima = config.capacidade && l.peso > *config.capacidade;
    if (abaixo || acima)
        return recusa(Recusa::ForaDaFaixa,
                      QStringLiteral("O peso %1 está fora da faixa da balança (%2). %3.")
                          .arg(pesoLegivel(l.peso, unidade), faixa(config, unidade), kNaoCapturado));
    // The interlock is judged only for a reading that passed every other check.
    if (std::optional<Captura> r = recusaDoRetorno(agora, config))
        return *r;
    Captura c;
    c.leitura = l;
    // The reading carries its settling number, so once kept as the last capture the Desligada rule
    // can match a second key press on the same settling.
    c.leitura->assentamento = agora.assentamento;
    c.assentamento = agora.assentamento;
    return c;
}

} // namespace pesagem::balanca
