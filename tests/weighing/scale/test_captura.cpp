// The capture rule without I/O: a table of what the link knows at the key press against the
// station's configuration, the reading taken or the refusal and its words; a table of frame
// sequences, cut and read as the link reads them, against the capture rule and the interlock
// between two captures; the frame written for the audit log byte for byte.
#include "weighing/scale/CapturaBalanca.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace pesagem::balanca;

namespace {

// A fixed clock. Each reading's age is measured against it.
constexpr qint64 kAgora = 100'000;

// A reading received idadeMs before kAgora. Its raw frame is the CSV frame that escreverQuadro
// writes for it, minus its last two characters. The table checks that this frame travels with the
// captured reading.
Leitura leitura(double peso, bool estavel, const char *unidade = "kg", qint64 idadeMs = 100,
                Limite limite = Limite::Normal)
{
    Leitura l;
    l.peso = peso;
    l.unidade = QString::fromLatin1(unidade);
    l.estavel = estavel;
    l.limite = limite;
    l.recebidaMs = kAgora - idadeMs;
    l.bruto = escreverQuadro(Formato::Csv, l, 1).chopped(2);
    return l;
}

// The settling count is fixed at 7, so a capture can be checked to carry the snapshot's count.
Instantaneo instante(std::optional<Leitura> l, bool assentada,
                     EstadoLigacao estado = EstadoLigacao::Conectada, const QString &motivo = {})
{
    Instantaneo i;
    i.estado = estado;
    i.ultima = std::move(l);
    i.assentada = assentada;
    i.assentamento = 7;
    i.agoraMs = kAgora;
    i.motivo = motivo;
    return i;
}

// The demonstration station: 20 kg to 500 kg, with either bound removable by passing nullopt.
ConfigBalanca estacao(std::optional<double> minimo = 20, std::optional<double> capacidade = 500)
{
    ConfigBalanca c;
    c.conexao = QStringLiteral("tcp:127.0.0.1:4001");
    c.unidade = QStringLiteral("kg");
    c.pesoMinimo = minimo;
    c.capacidade = capacidade;
    return c;
}

Leitura liquida(double peso)
{
    Leitura l = leitura(peso, true);
    l.liquido = true;
    return l;
}

Leitura semZero(double peso)
{
    Leitura l = leitura(peso, true);
    l.semZeroInicial = true;
    return l;
}

// The only station here that accepts a net weight.
ConfigBalanca aceitaLiquido()
{
    ConfigBalanca c = estacao();
    c.capturaLiquido = true;
    return c;
}

} // namespace

TEST(CapturaTest, Tabela)
{
    // One key press: the link's snapshot, the station, and the refusal expected with its exact
    // words.
    struct Caso {
        const char *nome;
        Instantaneo agora;
        ConfigBalanca config;
        Recusa recusa;
        const char *mensagem; ///< the refusal's words (empty: taken)
    };
    // Bounds traced in the cases: a 2000 ms reading is taken and a 2001 ms one is refused. Exactly
    // 20 kg and exactly 500 kg are taken. Zero is refused with a minimum of 0 or with no minimum
    // ("acima de 0 kg"). Stable but not yet settled is refused as movement.
    const Caso casos[] = {
        {"estável e assentada", instante(leitura(120.5, true), true), estacao(), Recusa::Nenhuma, ""},
        {"no mínimo", instante(leitura(20, true), true), estacao(), Recusa::Nenhuma, ""},
        {"na capacidade", instante(leitura(500, true), true), estacao(), Recusa::Nenhuma, ""},
        {"sem limites", instante(leitura(0.5, true), true), estacao(std::nullopt, std::nullopt),
         Recusa::Nenhuma, ""},
        {"desconectada", instante(std::nullopt, false, EstadoLigacao::Desligada), estacao(),
         Recusa::Desligada,
         "A balança está desconectada. O peso não foi capturado; verifique a ligação da balança ou digite o "
         "peso."},
        {"nenhuma leitura ainda", instante(std::nullopt, false), estacao(), Recusa::SemLeitura,
         "A balança ainda não enviou nenhuma leitura. O peso não foi capturado."},
        {"leitura de mais de 2 s", instante(leitura(120.5, true, "kg", 2001), true, EstadoLigacao::SemDados),
         estacao(), Recusa::Antiga,
         "A última leitura da balança tem mais de 2 segundos. O peso não foi capturado; verifique a balança "
         "ou "
         "digite o peso."},
        {"leitura de 2 s exatos", instante(leitura(120.5, true, "kg", 2000), true), estacao(),
         Recusa::Nenhuma, ""},
        {"sobrecarga",
         instante(leitura(0, false, "kg", 100, Limite::Sobrecarga), false, EstadoLigacao::Sobrecarga),
         estacao(), Recusa::Sobrecarga, "A balança está em sobrecarga. O peso não foi capturado."},
        {"subcarga", instante(leitura(0, false, "kg", 100, Limite::Subcarga), false), estacao(),
         Recusa::Subcarga, "A balança está abaixo de zero (subcarga). O peso não foi capturado."},
        {"em movimento", instante(leitura(120.5, false), false), estacao(), Recusa::Movimento,
         "O peso da balança não está estável. O peso não foi capturado; aguarde a balança estabilizar e "
         "capture de novo."},
        {"estável mas ainda não assentada", instante(leitura(120.5, true), false), estacao(),
         Recusa::Movimento,
         "O peso da balança não está estável. O peso não foi capturado; aguarde a balança estabilizar e "
         "capture de novo."},
        {"outra unidade", instante(leitura(265.5, true, "lb"), true), estacao(), Recusa::Unidade,
         "A balança envia o peso em lb, e a estação pesa em kg. O peso não foi capturado."},
        {"sem unidade no quadro", instante(leitura(120.5, true, ""), true), estacao(), Recusa::Unidade,
         "A balança envia o peso sem unidade, e a estação pesa em kg. O peso não foi capturado."},
        {"abaixo do mínimo", instante(leitura(19.9, true), true), estacao(), Recusa::ForaDaFaixa,
         "O peso 19,9 kg está fora da faixa da balança (de 20 kg a 500 kg). O peso não foi capturado."},
        {"acima da capacidade", instante(leitura(500.5, true), true), estacao(), Recusa::ForaDaFaixa,
         "O peso 500,5 kg está fora da faixa da balança (de 20 kg a 500 kg). O peso não foi capturado."},
        {"zero sem mínimo", instante(leitura(0, true), true), estacao(std::nullopt, 500), Recusa::ForaDaFaixa,
         "O peso 0 kg está fora da faixa da balança (acima de 0 kg até 500 kg). O peso não foi capturado."},
        {"negativo sem limites", instante(leitura(-1.25, true), true), estacao(std::nullopt, std::nullopt),
         Recusa::ForaDaFaixa,
         "O peso -1,25 kg está fora da faixa da balança (acima de 0 kg). O peso não foi capturado."},
        {"só o mínimo", instante(leitura(12, true), true), estacao(15, std::nullopt), Recusa::ForaDaFaixa,
         "O peso 12 kg está fora da faixa da balança (a partir de 15 kg). O peso não foi capturado."},
        {"zero com mínimo 0", instante(leitura(0, true), true), estacao(0, 500), Recusa::ForaDaFaixa,
         "O peso 0 kg está fora da faixa da balança (acima de 0 kg até 500 kg). O peso não foi capturado."},
        {"desconectada, com o motivo do sistema",
         instante(std::nullopt, false, EstadoLigacao::Desligada, QStringLiteral("Permission denied")),
         estacao(), Recusa::Desligada,
         "A balança está desconectada. O peso não foi capturado; verifique a ligação da balança ou digite o "
         "peso. Motivo: Permission denied."},
        {"líquido numa estação de peso bruto", instante(liquida(118), true), estacao(), Recusa::Liquido,
         "A balança mostra o peso líquido, e a estação captura só o peso bruto. O peso não foi capturado; "
         "retire a tara da balança e capture de novo."},
        {"líquido numa estação que o captura", instante(liquida(118), true), aceitaLiquido(), Recusa::Nenhuma,
         ""},
        {"não zerada desde que ligou", instante(semZero(120.5), true), estacao(), Recusa::NaoZerada,
         "A balança não foi zerada desde que foi ligada. O peso não foi capturado; zere a balança vazia e "
         "capture de novo."},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        // Evaluates only the snapshot and the configuration; no I/O is involved.
        const Captura r = avaliarCaptura(c.agora, c.config);
        EXPECT_EQ(r.recusa, c.recusa);
        EXPECT_EQ(r.mensagem, QString::fromUtf8(c.mensagem));
        // A reading is returned exactly when nothing is refused.
        EXPECT_EQ(r.leitura.has_value(), c.recusa == Recusa::Nenhuma);
        if (r.leitura) {
            EXPECT_DOUBLE_EQ(r.leitura->peso, c.agora.ultima->peso);
            EXPECT_EQ(r.leitura->bruto, c.agora.ultima->bruto) << "the frame goes with the reading";
            // The capture keeps the settling count it was taken under.
            EXPECT_EQ(r.assentamento, c.agora.assentamento);
        }
    }
}

namespace {

/// A station reading a stream as its link does (the frames cut in stream order, a refused frame
/// where it sits, one reading each 100 ms), and the operator's key: F5 takes what the capture
/// rule allows and closes the interlock, Esc undoes the latest capture.
class Estacao {
public:
    // The initializers read m_config, not the moved-from argument. This works only because
    // m_config is declared before the members that depend on it.
    explicit Estacao(ConfigBalanca config)
        : m_config(std::move(config)), m_dec(m_config.formato, m_config.padrao),
          m_assentamento(m_config.leiturasEstaveis, tempoDeAssentamentoMs(m_config)),
          m_trava(zonaDeZero(m_config))
    {
    }
    void recebe(const QByteArray &bytes)
    {
        // Frames are cut in stream order. A refused frame comes back as nullopt at its place and
        // resets settling through rejeitar.
        for (const std::optional<Leitura> &q : m_dec.cortar(bytes)) {
            if (!q) {
                m_assentamento.rejeitar();
                continue;
            }
            Leitura l = *q;
            // Each accepted reading is stamped 100 ms after the previous one. Time-based settling
            // is counted from these stamps.
            l.recebidaMs = m_relogio += 100;
            m_assentamento.registrar(l);
            // The interlock sees each registered reading together with the current settling count,
            // so it can tell a new settling from the same one.
            m_trava.registrar(*m_assentamento.registrada(), m_assentamento.assentamentos());
        }
    }
    Captura f5()
    {
        Instantaneo i;
        i.estado = EstadoLigacao::Conectada;
        i.ultima = m_assentamento.registrada();
        i.assentada = m_assentamento.assentada();
        i.assentamento = m_assentamento.assentamentos();
        i.agoraMs = m_relogio;
        // Unlike the table's snapshots, this one carries the interlock's state, so refusals such
        // as NaoVoltouAZero can occur.
        i.trava = m_trava.estado();
        const Captura c = avaliarCaptura(i, m_config);
        // Only a taken reading closes the interlock. A refusal leaves it as it was.
        if (c.leitura)
            m_trava.capturar(*c.leitura);
        return c;
    }
    // Reports whether there was a capture to undo.
    bool esc() { return m_trava.desfazer(); }

private:
    ConfigBalanca m_config;
    Decodificador m_dec;
    Assentamento m_assentamento;
    Intertravamento m_trava;
    qint64 m_relogio = 0;
};

/// One step: frames that arrive, or a key and what it gives (a weight taken, or a refusal).
struct Passo {
    // Bytes to feed; used only when tecla is Nenhuma.
    QByteArray quadros;
    enum Tecla { Nenhuma, F5, Esc } tecla = Nenhuma;
    Recusa recusa = Recusa::Nenhuma;
    // The weight expected when an F5 is taken.
    double peso = 0;
};

Passo chega(const QByteArray &quadros, int vezes = 1)
{
    // Concatenates the same frames vezes times, as three equal readings are often needed to
    // settle.
    return {quadros.repeated(vezes)};
}
Passo toma(double peso)
{
    return {{}, Passo::F5, Recusa::Nenhuma, peso};
}
Passo recusa(Recusa r)
{
    return {{}, Passo::F5, r};
}
Passo esc()
{
    return {{}, Passo::Esc};
}

QByteArray linha(const char *texto)
{
    return QByteArray(texto) + "\r\n";
}

/// An STX frame of `peso` kg with one decimal; `b` is status word B (0x30: kg, gross, stable).
QByteArray stx(double peso, char b = 0x30)
{
    // A fixed two-byte start, then status word b, a space, the weight in tenths as six digits
    // (120,5 gives 1205, written "001205"), six zeros and a carriage return. Status 0x70 appears
    // in the cases named "not zeroed since it was switched on".
    QByteArray q("\x02\x2B");
    q.append(b).append('\x20');
    q.append(QByteArray::number(qint64(std::llround(peso * 10))).rightJustified(6, '0'));
    q.append("000000\r");
    return q;
}

ConfigBalanca comRegra(RegraRetorno regra, std::optional<double> diferenca = std::nullopt)
{
    ConfigBalanca c = estacao();
    c.regraRetorno = regra;
    c.diferencaMinima = diferenca;
    return c;
}

} // namespace

// The capture rule on frame sequences: the station of the demonstration (20 to 500 kg, three
// equal readings, the return to zero with the minimum as the zero band) unless a case says.
TEST(CapturaTest, SequenciasDeQuadros)
{
    const QByteArray st120 = linha("ST,GS,+0120.50kg"), us120 = linha("US,GS,+0120.50kg");
    const QByteArray st118 = linha("ST,GS,+0118.00kg"), zero = linha("ST,GS,+0000.00kg");
    // Traced on the first case: 120,5 is taken and a second F5 is refused until the weight returns
    // to zero. Three zero frames settle, but 0 is below the minimum of 20, so F5 is refused as out
    // of range. Then 118 is taken.
    const struct Caso {
        const char *nome;
        ConfigBalanca config;
        std::vector<Passo> passos;
    } casos[] = {
        {"volta a zero entre duas carcaças",
         estacao(),
         {chega(st120, 3), toma(120.5), recusa(Recusa::NaoVoltouAZero), chega(zero, 3),
          recusa(Recusa::ForaDaFaixa), chega(st118, 3), toma(118)}},
        {"um quadro em movimento e o mesmo peso de novo (a mesma carcaça)",
         estacao(),
         {chega(st120, 3), toma(120.5), chega(us120), chega(st120, 3), recusa(Recusa::NaoVoltouAZero),
          chega(us120), chega(st120, 3), recusa(Recusa::NaoVoltouAZero)}},
        {"deriva de uma divisão e de algumas, estável",
         estacao(),
         {chega(st120, 3), toma(120.5), chega(linha("ST,GS,+0120.51kg"), 3), recusa(Recusa::NaoVoltouAZero),
          chega(linha("ST,GS,+0120.55kg"), 3), recusa(Recusa::NaoVoltouAZero)}},
        {"a balança esvazia, mas não abaixo da zona de zero (o mínimo)",
         estacao(),
         {chega(st120, 3), toma(120.5), chega(linha("US,GS,+0020.00kg")), chega(st118, 3),
          recusa(Recusa::NaoVoltouAZero), chega(linha("US,GS,+0019.99kg")), chega(st118, 3), toma(118)}},
        {"zona de zero da estação",
         [] {
             // A zero band of 2 kg: 10,00 kg keeps the interlock closed, and 1,99 kg, below 2,
             // releases it.
             ConfigBalanca c = estacao();
             c.zonaZero = 2;
             return c;
         }(),
         {chega(st120, 3), toma(120.5), chega(linha("US,GS,+0010.00kg")), chega(st118, 3),
          recusa(Recusa::NaoVoltouAZero), chega(linha("US,GS,+0001.99kg")), chega(st118, 3), toma(118)}},
        {"sem mínimo: zero é a zona, e um peso zero nunca se captura",
         estacao(std::nullopt, 500),
         {chega(zero, 3), recusa(Recusa::ForaDaFaixa), chega(st120, 3), toma(120.5),
          chega(linha("US,GS,+0000.01kg")), chega(st118, 3), recusa(Recusa::NaoVoltouAZero),
          chega(linha("US,GS,+0000.00kg")), chega(st118, 3), toma(118)}},
        {"mínimo 0: um peso zero nunca se captura",
         estacao(0, 500),
         {chega(zero, 3), recusa(Recusa::ForaDaFaixa), chega(linha("ST,GS,-0000.50kg"), 3),
          recusa(Recusa::ForaDaFaixa)}},
        {"a subcarga é a balança vazia",
         estacao(),
         {chega(st120, 3), toma(120.5), chega(linha("OL,GS,-       kg")), chega(st118, 3), toma(118)}},
        {"um quadro recusado depois de assentar",
         estacao(),
         {chega(st120, 3), chega(linha("ST,GS,+01")), recusa(Recusa::Movimento), chega(st120, 2),
          recusa(Recusa::Movimento), chega(st120), toma(120.5)}},
        {"quadros recusados no meio da mesma leitura",
         estacao(),
         {chega(st120 + st120 + linha("\x01\xff lixo") + st120), recusa(Recusa::Movimento),
          chega(st120 + st120), toma(120.5)}},
        {"LO: fora da faixa depois de assentar",
         estacao(),
         {chega(st120, 3), chega(linha("LO,GS,        kg")), recusa(Recusa::Sobrecarga), chega(st120, 3),
          toma(120.5)}},
        {"cabeçalhos G e N de uma letra",
         estacao(),
         {chega(linha("ST,N ,+0120.50kg"), 3), recusa(Recusa::Liquido), chega(linha("ST,G ,+0120.50kg"), 3),
          toma(120.5)}},
        {"líquido numa estação de bruto",
         estacao(),
         {chega(linha("ST,NT,+0118.00kg"), 3), recusa(Recusa::Liquido)}},
        {"líquido numa estação que o captura",
         aceitaLiquido(),
         {chega(linha("ST,NT,+0118.00kg"), 3), toma(118), chega(linha("ST,NT,+0000.00kg")),
          chega(linha("ST,NT,+0121.00kg"), 3), toma(121)}},
        {"STX não zerada desde que ligou, depois zerada",
         [] {
             // Readings with status 0x70 are refused as not zeroed. After zero readings, 120,5
             // twice is still moving, and a third equal frame settles and is taken.
             ConfigBalanca c = estacao();
             c.formato = Formato::Stx;
             return c;
         }(),
         {chega(stx(120.5, 0x70), 3), recusa(Recusa::NaoZerada), chega(stx(0, 0x70), 3), chega(stx(120.5), 2),
          recusa(Recusa::Movimento), chega(stx(120.5)), toma(120.5)}},
        {"STX não zerada: a leitura em zero não esvazia a balança",
         [] {
             // A zero reading that is flagged as not zeroed does not release the interlock; a
             // plain zero reading does.
             ConfigBalanca c = estacao();
             c.formato = Formato::Stx;
             return c;
         }(),
         {chega(stx(120.5), 3), toma(120.5), chega(stx(0, 0x70)), chega(stx(118), 3),
          recusa(Recusa::NaoVoltouAZero), chega(stx(0)), chega(stx(118), 3), toma(118)}},
        {"diferença: trilho contínuo, sem zero entre as carcaças",
         comRegra(RegraRetorno::Diferenca, 5),
         {chega(st120, 3), toma(120.5), chega(us120), chega(st120, 3), recusa(Recusa::PoucaDiferenca),
          chega(linha("US,GS,+0060.00kg")), chega(st118, 3), recusa(Recusa::PoucaDiferenca),
          chega(linha("US,GS,+0090.00kg")), chega(linha("ST,GS,+0131.00kg"), 3), toma(131),
          chega(linha("ST,GS,+0140.00kg"), 3), recusa(Recusa::PoucaDiferenca),
          chega(linha("US,GS,+0100.00kg")), chega(linha("ST,GS,+0136.00kg"), 3), toma(136)}},
        {"diferença: a deriva estável não é uma carcaça nova",
         comRegra(RegraRetorno::Diferenca, 0.5),
         {chega(st120, 3), toma(120.5), chega(linha("ST,GS,+0120.52kg"), 3), recusa(Recusa::PoucaDiferenca),
          chega(linha("ST,GS,+0125.00kg"), 3), recusa(Recusa::PoucaDiferenca)}},
        {"intertravamento desligado: o mesmo assentamento uma vez, o seguinte sim",
         comRegra(RegraRetorno::Desligada),
         {chega(st120, 3), toma(120.5), recusa(Recusa::JaCapturada), chega(us120), chega(st120, 3),
          toma(120.5)}},
        {"Esc desfaz a captura: a mesma carcaça se captura de novo",
         estacao(),
         {chega(st120, 3), toma(120.5), esc(), toma(120.5), recusa(Recusa::NaoVoltouAZero), chega(zero),
          chega(st118, 3), toma(118), esc(), esc(), toma(118)}},
        {"padrão sem grupo de estabilidade: 500 ms sem mudar",
         [] {
             // With no stability group, settling comes from time alone. At 100 ms per reading, the
             // fifth equal reading is 400 ms after the first and is refused. The sixth is 500 ms
             // after and is taken.
             ConfigBalanca c = estacao();
             c.formato = Formato::Padrao;
             c.padrao = QStringLiteral(R"(^(?<peso>\d+\.\d+)(?<unidade>kg)$)");
             return c;
         }(),
         {chega(linha("120.50kg"), 5), recusa(Recusa::Movimento), chega(linha("120.50kg")), toma(120.5)}},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        // A fresh station per case, so interlock and settling never carry over between cases.
        Estacao estacao(c.config);
        for (size_t i = 0; i < c.passos.size(); ++i) {
            const Passo &p = c.passos[i];
            SCOPED_TRACE("passo " + std::to_string(i));
            if (p.tecla == Passo::Nenhuma) {
                estacao.recebe(p.quadros);
            } else if (p.tecla == Passo::Esc) {
                // Every Esc in the cases follows a capture, so each must undo something.
                EXPECT_TRUE(estacao.esc());
            } else {
                const Captura r = estacao.f5();
                EXPECT_EQ(r.recusa, p.recusa) << r.mensagem.toStdString();
                if (r.leitura) {
                    EXPECT_DOUBLE_EQ(r.leitura->peso, p.peso);
                }
            }
        }
    }
}

TEST(CapturaTest, MensagensDoIntertravamento)
{
    // Each station takes one reading, then a second F5 on the same settling gives the interlock's
    // message for its rule.
    Estacao zero(estacao());
    zero.recebe(linha("ST,GS,+0120.50kg").repeated(3));
    ASSERT_TRUE(zero.f5().leitura);
    EXPECT_EQ(zero.f5().mensagem,
              QStringLiteral("Retire a carcaça da balança: o peso não voltou a zero desde a "
                             "última captura. O peso não foi capturado."));
    Estacao diferenca(comRegra(RegraRetorno::Diferenca, 5));
    diferenca.recebe(linha("ST,GS,+0120.50kg").repeated(3));
    ASSERT_TRUE(diferenca.f5().leitura);
    EXPECT_EQ(diferenca.f5().mensagem,
              QStringLiteral("O peso não mudou o bastante desde a última captura (120,5 kg). O peso não foi "
                             "capturado; aguarde a próxima carcaça."));
    Estacao desligada(comRegra(RegraRetorno::Desligada));
    desligada.recebe(linha("ST,GS,+0120.50kg").repeated(3));
    ASSERT_TRUE(desligada.f5().leitura);
    EXPECT_EQ(
        desligada.f5().mensagem,
        QStringLiteral("Este peso (120,5 kg) já foi capturado. O peso não foi capturado de novo; retire a "
                       "carcaça e aguarde a próxima pesagem estabilizar."));
    // A fresh station has no capture, so Esc undoes nothing.
    EXPECT_FALSE(Estacao(estacao()).esc()) << "nothing to undo";
}

TEST(CapturaTest, PadraoSemGrupoDeUnidadePesaNaUnidadeDaEstacao)
{
    ConfigBalanca c = estacao();
    c.formato = Formato::Padrao;
    c.padrao = QStringLiteral("^(?<estavel>S)?\\s*(?<peso>[0-9.]+)$");
    // The pattern has no unit group, so a reading without a unit is taken in the station's kg.
    EXPECT_TRUE(avaliarCaptura(instante(leitura(120.5, true, ""), true), c).leitura);
    // This pattern has a unit group that can match empty. An empty unit is then refused.
    c.padrao = QStringLiteral("^(?<peso>[0-9.]+)\\s*(?<unidade>\\w*)$");
    EXPECT_EQ(avaliarCaptura(instante(leitura(120.5, true, ""), true), c).recusa, Recusa::Unidade)
        << "a pattern that reads the unit must find it";
}

TEST(CapturaTest, AssentamentosContamCadaAssentamento)
{
    // Three equal stable readings settle.
    Assentamento a(3);
    auto registra = [&a](double peso, bool estavel) {
        Leitura l;
        l.peso = peso;
        l.unidade = QStringLiteral("kg");
        l.estavel = estavel;
        a.registrar(l);
    };
    EXPECT_EQ(a.assentamentos(), 0u);
    for (int i = 0; i < 5; ++i)
        registra(120.5, true);
    EXPECT_EQ(a.assentamentos(), 1u) << "settled once, however long it stays";
    // One unstable reading ends the settling, so the next three equal readings count as a second
    // settling.
    registra(60, false);
    for (int i = 0; i < 3; ++i)
        registra(118, true);
    EXPECT_EQ(a.assentamentos(), 2u);
    // limpar drops the registered reading but keeps the count, so the next settling makes 3.
    a.limpar();
    EXPECT_FALSE(a.registrada());
    for (int i = 0; i < 3; ++i)
        registra(118, true);
    EXPECT_EQ(a.assentamentos(), 3u) << "a link found again settles anew";
}

TEST(CapturaTest, QuadroLegivelParaAAuditoria)
{
    const struct {
        QByteArray quadro;
        const char *texto;
    } casos[] = {
        {"ST,GS,+0120.50kg", "ST,GS,+0120.50kg"},
        {QByteArray("\x02(1 001205000000\r\x00", 18), "\\x02(1 001205000000\\x0D\\x00"},
        {"a\\b\x7f\xff", "a\\\\b\\x7F\\xFF"},
        {"", ""},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.texto);
        EXPECT_EQ(quadroLegivel(c.quadro), QString::fromLatin1(c.texto));
    }
}

TEST(CapturaTest, PesoLegivel)
{
    // A decimal comma, trailing zeros dropped (118,0 becomes "118"), and no unit suffix when the
    // unit is empty.
    EXPECT_EQ(pesoLegivel(120.5, QStringLiteral("kg")), QStringLiteral("120,5 kg"));
    EXPECT_EQ(pesoLegivel(118.0, QStringLiteral("kg")), QStringLiteral("118 kg"));
    EXPECT_EQ(pesoLegivel(0.125, QString()), QStringLiteral("0,125"));
    // −0,0001 is printed as "0 kg", without a minus sign.
    EXPECT_EQ(pesoLegivel(-0.0001, QStringLiteral("kg")), QStringLiteral("0 kg"));
}
