// libFuzzer target: the scale indicator's byte stream through the frame cutter and the parsers
// of every format, then through the settling rule, the interlock and the capture rule of a
// station, with the capture key pressed at every reading. The first byte chooses the format and
// the size of the pieces the stream arrives in, the second the station (its return rule, net
// readings, readings and time that settle, minimum weight). Whatever arrives:
// - the stream cut into pieces gives the same frames and refusals, in the same order, as the
//   stream in one piece, and so the same settlings and the same captures;
// - a reading read is whole: a finite weight, a known limit, and what it carries rewritten by
//   the writer reads back the same;
// - a capture is of a settled, stable, zeroed reading above zero and above the minimum, gross
//   unless the station takes net, never of a settling captured already, and only after what
//   the station's return rule asks since the previous one (the hook emptied; or motion and a
//   weight far enough away).
#include "weighing/scale/CapturaBalanca.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

using namespace pesagem::balanca;

namespace {

constexpr qint64 kIntervaloMs = 100; ///< one reading each 100 ms, however the stream was cut

void confere(bool condicao)
{
    if (!condicao)
        std::abort();
}

/// The station the second byte describes.
ConfigBalanca estacao(Formato formato, const QString &padrao, uint8_t b)
{
    ConfigBalanca c;
    c.conexao = QStringLiteral("tcp:127.0.0.1:4001");
    c.formato = formato;
    c.padrao = padrao;
    const RegraRetorno regras[] = {RegraRetorno::Zero, RegraRetorno::Diferenca, RegraRetorno::Desligada,
                                   RegraRetorno::Zero};
    c.regraRetorno = regras[b & 0x03];
    if (c.regraRetorno == RegraRetorno::Diferenca)
        c.diferencaMinima = 1.5;
    if ((b & 0x03) == 3)
        c.zonaZero = 2;
    c.capturaLiquido = (b & 0x04) != 0;
    c.tempoAssentamentoMs = (b & 0x08) ? 300 : 0;
    c.leiturasEstaveis = 1 + ((b >> 4) & 0x03);
    if (!(b & 0x40))
        c.pesoMinimo = 20;
    c.capacidade = (b & 0x80) ? std::optional<double>(500) : std::nullopt;
    c.unidade = QStringLiteral("kg");
    return c;
}

/// One capture taken: the index of its reading, its weight and frame.
struct Tomada {
    qsizetype indice;
    double peso;
    QByteArray bruto;
    bool operator==(const Tomada &) const = default;
};

/// The frames in stream order through the station, F5 at every reading; checks each capture
/// against the rule, written here again from its description.
QList<Tomada> pesa(const QList<std::optional<Leitura>> &quadros, const ConfigBalanca &config)
{
    Assentamento assentamento(config.leiturasEstaveis, tempoDeAssentamentoMs(config));
    Intertravamento trava(zonaDeZero(config));
    const double zona = zonaDeZero(config);
    QList<Tomada> tomadas;
    std::optional<Leitura> anterior; ///< the previous capture
    bool esvaziou = false, moveu = false;
    qint64 relogio = 0;
    for (qsizetype i = 0; i < quadros.size(); ++i) {
        if (!quadros[i]) {
            assentamento.rejeitar();
            continue;
        }
        Leitura l = *quadros[i];
        l.recebidaMs = relogio += kIntervaloMs;
        assentamento.registrar(l);
        trava.registrar(*assentamento.registrada(), assentamento.assentamentos());
        if (anterior) {
            const bool vazia = !l.semZeroInicial &&
                               (l.limite == Limite::Subcarga ||
                                (l.limite == Limite::Normal && (zona > 0 ? l.peso < zona : l.peso <= 0)));
            esvaziou = esvaziou || vazia;
            moveu = moveu || !l.estavel;
        }

        Instantaneo agora;
        agora.estado = EstadoLigacao::Conectada;
        agora.ultima = assentamento.registrada();
        agora.assentada = assentamento.assentada();
        agora.assentamento = assentamento.assentamentos();
        agora.agoraMs = relogio;
        agora.trava = trava.estado();
        const Captura c = avaliarCaptura(agora, config);
        confere(c.leitura.has_value() == c.mensagem.isEmpty());
        if (!c.leitura)
            continue;
        const Leitura &t = *c.leitura;
        confere(agora.assentada && t.estavel && !t.semZeroInicial && t.limite == Limite::Normal);
        confere(t.peso > 0 && (!config.pesoMinimo || t.peso >= *config.pesoMinimo));
        confere(!config.capacidade || t.peso <= *config.capacidade);
        confere(!t.liquido || config.capturaLiquido);
        confere(t.assentamento == agora.assentamento && t.assentamento != 0);
        if (anterior) {
            confere(t.assentamento != anterior->assentamento);
            if (config.regraRetorno == RegraRetorno::Zero)
                confere(esvaziou);
            if (config.regraRetorno == RegraRetorno::Diferenca)
                confere(moveu && std::abs(t.peso - anterior->peso) >= *config.diferencaMinima - 1e-9);
        }
        trava.capturar(t);
        anterior = t;
        esvaziou = moveu = false;
        tomadas.append({i, t.peso, t.bruto});
    }
    return tomadas;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const Formato formatos[] = {Formato::Csv, Formato::Stx, Formato::StxSoma, Formato::Padrao};
    const Formato formato = formatos[data[0] & 0x03];
    const qsizetype passo = 1 + (data[0] >> 2);
    const QByteArrayView bytes(reinterpret_cast<const char *>(data) + 2, qsizetype(size - 2));

    static const QString padrao = QStringLiteral(
        R"((?<estavel>S)?\s*(?<peso>[-+]?\s*[\d.,]+)\s*(?<unidade>[a-z]*)(?<liquido>N)?(?<sobrecarga>O)?(?:T(?<tara>[\d.]+))?)");
    Decodificador dec(formato, padrao);
    QList<std::optional<Leitura>> cortados;
    for (qsizetype i = 0; i < bytes.size(); i += passo)
        cortados += dec.cortar(bytes.sliced(i, std::min(passo, bytes.size() - i)));

    // The same stream in one piece gives the same frames and refusals, in the same order.
    Decodificador inteiro(formato, padrao);
    const QList<std::optional<Leitura>> deUmaVez = inteiro.cortar(bytes);
    confere(deUmaVez.size() == cortados.size());
    confere(dec.rejeitados() == inteiro.rejeitados());

    QList<Leitura> lidas;
    for (qsizetype i = 0; i < cortados.size(); ++i) {
        confere(cortados[i].has_value() == deUmaVez[i].has_value());
        if (!cortados[i])
            continue;
        const Leitura &l = *cortados[i];
        const Leitura &u = *deUmaVez[i];
        confere(l.bruto == u.bruto && l.peso == u.peso && l.estavel == u.estavel && l.casas == u.casas &&
                l.semZeroInicial == u.semZeroInicial);
        lidas.append(l);
    }

    // The same settlings and captures, and each capture as the station's rule allows.
    const ConfigBalanca config = estacao(formato, padrao, data[1]);
    confere(pesa(cortados, config) == pesa(deUmaVez, config));

    for (const Leitura &l : lidas) {
        confere(std::isfinite(l.peso) && std::isfinite(l.tara) && std::isfinite(l.divisao));
        confere(l.limite == Limite::Normal || (!l.estavel && l.peso == 0));
        confere(bytes.toByteArray().contains(l.bruto));
        confere((l.casas >= 0) == (l.limite == Limite::Normal));
        if (formato == Formato::Padrao || l.limite != Limite::Normal || std::abs(l.peso) >= 99999)
            continue;
        // Rewritten with three decimals and read again: the same reading, to the digit written.
        Leitura copia = l;
        if (formato != Formato::Csv && copia.unidade != u"kg" && copia.unidade != u"g" &&
            copia.unidade != u"t")
            copia.unidade = QStringLiteral("kg");
        if (formato == Formato::Csv && copia.unidade.size() > 3)
            continue;
        const int casas = formato == Formato::Csv ? 3 : 0;
        const QByteArray q = escreverQuadro(formato, copia, casas);
        const std::optional<Leitura> relida =
            formato == Formato::Csv ? analisarCsv(q) : analisarStx(q, formato == Formato::StxSoma);
        confere(relida && relida->estavel == copia.estavel && relida->liquido == copia.liquido &&
                relida->unidade == copia.unidade && relida->casas == casas);
        confere(formato == Formato::Csv || relida->semZeroInicial == copia.semZeroInicial);
        const double tolerancia = formato == Formato::Csv ? 0.0005 : 0.5;
        confere(std::abs(relida->peso - copia.peso) <= tolerancia + 1e-9 * std::abs(copia.peso));
    }
    return 0;
}
