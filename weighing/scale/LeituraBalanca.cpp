#include "weighing/scale/LeituraBalanca.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>

namespace pesagem::balanca {

namespace {

constexpr char kStx = '\x02';
constexpr char kCr = '\r';
constexpr char kLf = '\n';
constexpr qsizetype kTamanhoStx = 17;

/// The line without its end (CR, LF or both), as it is kept for the record.
QByteArray semFimDeLinha(QByteArrayView quadro)
{
    while (!quadro.isEmpty() && (quadro.back() == kCr || quadro.back() == kLf))
        quadro.chop(1);
    return quadro.toByteArray();
}

/// The line without its end and surrounding blanks.
QByteArray semTerminador(QByteArrayView quadro)
{
    return semFimDeLinha(quadro).trimmed();
}

/// "+0120.50", "-  12.5", "120,5": a signed decimal, blanks allowed after the sign.
std::optional<double> numero(QByteArray texto)
{
    texto = texto.trimmed();
    if (texto.isEmpty())
        return std::nullopt;
    bool negativo = false;
    if (texto.front() == '+' || texto.front() == '-') {
        negativo = texto.front() == '-';
        texto = texto.mid(1).trimmed();
    }
    texto.replace(',', '.');
    if (texto.isEmpty() || texto.size() > 15)
        return std::nullopt;
    int pontos = 0;
    for (char c : texto) {
        if (c == '.')
            ++pontos;
        else if (c < '0' || c > '9')
            return std::nullopt;
    }
    if (pontos > 1 || texto == ".")
        return std::nullopt;
    bool ok = false;
    const double valor = texto.toDouble(&ok);
    if (!ok || !std::isfinite(valor))
        return std::nullopt;
    return negativo ? -valor : valor;
}

/// The digits after the decimal point (or comma) of a number as written: "+0120.50" has 2.
int casasDe(const QByteArray &texto)
{
    const QByteArray t = texto.trimmed();
    const qsizetype ponto = std::max(t.lastIndexOf('.'), t.lastIndexOf(','));
    if (ponto < 0)
        return 0;
    int casas = 0;
    for (qsizetype i = ponto + 1; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i)
        ++casas;
    return casas;
}

/// One unit of the last of `casas` decimals: 0.01 for two.
double unidadeDaCasa(int casas)
{
    return std::pow(10.0, -casas);
}

QString unidadeLida(const QByteArray &texto)
{
    return QString::fromLatin1(texto.trimmed()).toLower();
}

bool unidadeValida(const QByteArray &texto)
{
    for (char c : texto.trimmed())
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
            return false;
    return texto.trimmed().size() <= 3;
}

/// Six weight digits of the STX frame; leading blanks count as zeros.
std::optional<qint64> seisDigitos(QByteArrayView campo)
{
    qint64 valor = 0;
    bool algum = false;
    for (char c : campo) {
        if (c == ' ' && !algum)
            continue;
        if (c < '0' || c > '9')
            return std::nullopt;
        algum = true;
        valor = valor * 10 + (c - '0');
    }
    if (!algum)
        return std::nullopt;
    return valor;
}

/// A status word: seven bits, never STX nor CR. (Indicators differ on the bits that are
/// always set, so those are not checked.)
bool palavraDeEstado(char c)
{
    const auto b = static_cast<unsigned char>(c);
    return b < 0x80 && c != kStx && c != kCr;
}

unsigned char somaDeVerificacao(QByteArrayView bytes)
{
    unsigned soma = 0;
    for (char c : bytes)
        soma += static_cast<unsigned char>(c);
    return static_cast<unsigned char>((0x80 - (soma & 0x7F)) & 0x7F);
}

} // namespace

std::optional<Formato> formatoDeNome(const QString &nome)
{
    const QString n = nome.trimmed().toUpper();
    if (n == u"CSV")
        return Formato::Csv;
    if (n == u"STX")
        return Formato::Stx;
    if (n == u"STX-CS")
        return Formato::StxSoma;
    if (n == u"REGEX")
        return Formato::Padrao;
    return std::nullopt;
}

QString nomeDoFormato(Formato formato)
{
    switch (formato) {
    case Formato::Csv:
        return QStringLiteral("CSV");
    case Formato::Stx:
        return QStringLiteral("STX");
    case Formato::StxSoma:
        return QStringLiteral("STX-CS");
    case Formato::Padrao:
        return QStringLiteral("REGEX");
    }
    return {};
}

std::optional<Leitura> analisarCsv(QByteArrayView quadro)
{
    // Blanks at the end are kept: two of them are the unit field of a reading without a unit.
    const QByteArray linha = semFimDeLinha(quadro);
    const QList<QByteArray> campos = linha.split(',');
    // "ST,GS,+0120.50kg"; some indicators leave the gross/net header out: "ST,+0120.50kg".
    if (campos.size() != 3 && campos.size() != 2)
        return std::nullopt;
    Leitura l;
    // Out of range is "OL" on most of A&D's indicators, "LO" on the AD-4402 and AD-4404.
    const QByteArray estado = campos[0].trimmed().toUpper();
    const bool foraDaFaixa = estado == "OL" || estado == "LO";
    if (estado == "ST")
        l.estavel = true;
    else if (estado != "US" && !foraDaFaixa)
        return std::nullopt;
    if (campos.size() == 3) {
        // "GS" and "NT", or one letter and a blank ("G ", "N ") as some models write them.
        // The tare ("TR", "T ") is not a reading.
        const QByteArray bruto = campos[1].trimmed().toUpper();
        if (bruto == "NT" || bruto == "N")
            l.liquido = true;
        else if (bruto != "GS" && bruto != "G")
            return std::nullopt;
    }
    // The data field: the sign and digits, then the unit (letters, maybe after blanks).
    QByteArray dado = campos.back();
    qsizetype fim = dado.size();
    while (fim > 0 && (std::isalpha(static_cast<unsigned char>(dado[fim - 1])) || dado[fim - 1] == ' '))
        --fim;
    const QByteArray unidade = dado.mid(fim);
    dado.truncate(fim);
    // The unit field is required, letters or two blanks ("no unit"): a line cut short by noise
    // loses it first ("ST,GS,+01" is not 1 kg).
    if (!unidadeValida(unidade) || (unidade.trimmed().isEmpty() && !unidade.endsWith("  ")))
        return std::nullopt;
    l.unidade = unidadeLida(unidade);
    if (foraDaFaixa) {
        // Out of range: the digits are whatever the indicator puts there ("+9999999",
        // blanks); the sign tells over from under.
        l.estavel = false;
        l.limite = dado.trimmed().startsWith('-') ? Limite::Subcarga : Limite::Sobrecarga;
        l.peso = 0;
    } else {
        const std::optional<double> peso = numero(dado);
        if (!peso)
            return std::nullopt;
        l.peso = *peso;
        l.casas = casasDe(dado);
        l.divisao = unidadeDaCasa(l.casas);
    }
    l.bruto = semFimDeLinha(quadro);
    return l;
}

std::optional<Leitura> analisarStx(QByteArrayView quadro, bool comSoma)
{
    const qsizetype tamanho = kTamanhoStx + (comSoma ? 1 : 0);
    if (quadro.size() != tamanho || quadro[0] != kStx || quadro[kTamanhoStx - 1] != kCr)
        return std::nullopt;
    const char a = quadro[1], b = quadro[2], c = quadro[3];
    if (!palavraDeEstado(a) || !palavraDeEstado(b) || !palavraDeEstado(c))
        return std::nullopt;
    if (comSoma) {
        if (somaDeVerificacao(quadro.first(kTamanhoStx)) != static_cast<unsigned char>(quadro[kTamanhoStx]))
            return std::nullopt;
    }
    const std::optional<qint64> mostrado = seisDigitos(quadro.sliced(4, 6));
    const std::optional<qint64> tara = seisDigitos(quadro.sliced(10, 6));
    if (!mostrado || !tara)
        return std::nullopt;

    // Word A, bits 0-2: where the decimal point is. 0 and 1 are "x00" and "x0" (the digits
    // count hundreds or tens), 2 is a whole number, 3 to 7 put the point 1 to 5 digits in.
    // Divided rather than multiplied by a fraction, so that 1205 with one decimal is 120.5 exactly.
    const int ponto = a & 0x07;
    auto escalar = [ponto](qint64 digitos) {
        return ponto <= 2 ? double(digitos) * std::pow(10.0, 2 - ponto)
                          : double(digitos) / std::pow(10.0, ponto - 2);
    };
    // Word A, bits 3 and 4: the increment, x1 (1, 0), x2 (0, 1) or x5 (1, 1) of the last digit;
    // neither is taken as x1.
    const int incremento = (a & 0x18) == 0x10 ? 2 : (a & 0x18) == 0x18 ? 5 : 1;
    // Word B: bit 0 net, bit 1 negative, bit 2 out of range, bit 3 motion, bit 4 kg (else lb),
    // bit 6 not zeroed since power-up.
    Leitura l;
    l.liquido = (b & 0x01) != 0;
    const bool negativo = (b & 0x02) != 0;
    const bool foraDaFaixa = (b & 0x04) != 0;
    l.estavel = (b & 0x08) == 0;
    l.semZeroInicial = (b & 0x40) != 0;
    // Word C, bits 0-2: 0 takes lb or kg from word B; 1 grams, 2 metric tons, 3 ounces.
    switch (c & 0x07) {
    case 0:
        l.unidade = (b & 0x10) ? QStringLiteral("kg") : QStringLiteral("lb");
        break;
    case 1:
        l.unidade = QStringLiteral("g");
        break;
    case 2:
        l.unidade = QStringLiteral("t");
        break;
    case 3:
        l.unidade = QStringLiteral("oz");
        break;
    default:
        l.unidade.clear();
        break;
    }
    if (foraDaFaixa) {
        l.limite = negativo ? Limite::Subcarga : Limite::Sobrecarga;
        l.estavel = false;
    } else {
        l.peso = escalar(*mostrado) * (negativo ? -1 : 1);
        l.tara = escalar(*tara);
        l.comTara = true;
        l.casas = ponto <= 2 ? 0 : ponto - 2;
        l.divisao = incremento * (ponto <= 2 ? std::pow(10.0, 2 - ponto) : unidadeDaCasa(ponto - 2));
    }
    l.bruto = quadro.toByteArray();
    return l;
}

QRegularExpression compilarPadrao(const QString &padrao)
{
    QRegularExpression re(padrao);
    if (padrao.trimmed().isEmpty() || !re.isValid())
        throw ErroConfiguracaoBalanca(QStringLiteral("O padrão do quadro da balança é inválido: %1")
                                          .arg(re.isValid() ? QStringLiteral("vazio") : re.errorString()));
    if (!re.namedCaptureGroups().contains(u"peso"))
        throw ErroConfiguracaoBalanca(
            QStringLiteral("O padrão do quadro da balança não tem o grupo \"peso\"."));
    re.optimize();
    return re;
}

std::optional<Leitura> analisarPadrao(QByteArrayView quadro, const QRegularExpression &padrao)
{
    const QString linha = QString::fromLatin1(semTerminador(quadro));
    const QRegularExpressionMatch m = padrao.match(linha);
    if (!m.hasMatch())
        return std::nullopt;
    const QStringList grupos = padrao.namedCaptureGroups();
    auto marcado = [&](const char *nome) { return !m.captured(QLatin1String(nome)).isEmpty(); };
    Leitura l;
    l.unidade = m.captured(u"unidade").trimmed().toLower();
    // Without a group that tells stability, the indicator is taken to send stable readings only.
    if (grupos.contains(u"estavel"))
        l.estavel = marcado("estavel");
    else
        l.estavel = true;
    if (grupos.contains(u"movimento") && marcado("movimento"))
        l.estavel = false;
    l.liquido = marcado("liquido");
    if (marcado("sobrecarga"))
        l.limite = Limite::Sobrecarga;
    else if (marcado("subcarga"))
        l.limite = Limite::Subcarga;
    if (l.limite != Limite::Normal) {
        l.estavel = false;
    } else {
        const QByteArray texto = m.captured(u"peso").toLatin1();
        const std::optional<double> peso = numero(texto);
        if (!peso)
            return std::nullopt;
        l.peso = *peso;
        l.casas = casasDe(texto);
        l.divisao = unidadeDaCasa(l.casas);
        if (marcado("tara")) {
            const std::optional<double> tara = numero(m.captured(u"tara").toLatin1());
            if (!tara)
                return std::nullopt;
            l.tara = *tara;
            l.comTara = true;
        }
    }
    l.bruto = semFimDeLinha(quadro);
    return l;
}

QByteArray escreverQuadro(Formato formato, const Leitura &leitura, int casas)
{
    casas = std::clamp(casas, 0, 3);
    const bool negativo = leitura.peso < 0;
    if (formato == Formato::Csv || formato == Formato::Padrao) {
        QByteArray estado = leitura.estavel ? "ST" : "US";
        QByteArray dado;
        if (leitura.limite != Limite::Normal) {
            estado = "OL";
            dado = leitura.limite == Limite::Subcarga ? "-9999999" : "+9999999";
        } else {
            dado = QByteArray::number(std::abs(leitura.peso), 'f', casas);
            dado = (negativo ? "-" : "+") + dado.rightJustified(7, '0');
        }
        const QByteArray unidade = leitura.unidade.toLatin1().rightJustified(2, ' ');
        return estado + (leitura.liquido ? ",NT," : ",GS,") + dado + unidade + "\r\n";
    }
    const qint64 digitos = std::llround(std::abs(leitura.peso) * std::pow(10.0, casas));
    const qint64 tara = std::llround(std::abs(leitura.tara) * std::pow(10.0, casas));
    const bool fora = leitura.limite != Limite::Normal || digitos > 999999;
    // Word A: the decimal point and the increment (x1 unless the reading says x2 or x5).
    const qint64 incremento = leitura.divisao > 0 ? std::llround(leitura.divisao * std::pow(10.0, casas)) : 1;
    char a = char(0x20 | (incremento == 2 ? 0x10 : incremento == 5 ? 0x18 : 0x08) | (2 + casas));
    char b = 0x20;
    if (leitura.semZeroInicial)
        b |= 0x40;
    if (leitura.liquido)
        b |= 0x01;
    if (negativo || leitura.limite == Limite::Subcarga)
        b |= 0x02;
    if (fora)
        b |= 0x04;
    if (!leitura.estavel)
        b |= 0x08;
    char c = 0x20;
    if (leitura.unidade == u"kg")
        b |= 0x10;
    else if (leitura.unidade == u"g")
        c |= 0x01;
    else if (leitura.unidade == u"t")
        c |= 0x02;
    QByteArray q;
    q.append(kStx).append(a).append(b).append(c);
    q.append(QByteArray::number(fora ? 0 : digitos).rightJustified(6, '0'));
    q.append(QByteArray::number(std::min<qint64>(tara, 999999)).rightJustified(6, '0'));
    q.append(kCr);
    if (formato == Formato::StxSoma)
        q.append(char(somaDeVerificacao(q)));
    return q;
}

QString quadroLegivel(QByteArrayView quadro)
{
    QString texto;
    texto.reserve(quadro.size() + 8);
    for (char c : quadro) {
        const auto b = static_cast<unsigned char>(c);
        if (c == '\\')
            texto += QStringLiteral("\\\\");
        else if (b >= 0x20 && b < 0x7F)
            texto += QLatin1Char(c);
        else
            texto += QStringLiteral("\\x") + QString::number(b, 16).toUpper().rightJustified(2, u'0');
    }
    return texto;
}

Decodificador::Decodificador(Formato formato, const QString &padrao) : formato_(formato)
{
    if (formato_ == Formato::Padrao)
        padrao_ = compilarPadrao(padrao);
}

QList<std::optional<Leitura>> Decodificador::cortar(QByteArrayView bytes)
{
    pendente_.append(bytes);
    QList<std::optional<Leitura>> saida;
    if (formato_ == Formato::Stx || formato_ == Formato::StxSoma)
        cortarStx(saida);
    else
        cortarLinhas(saida);
    return saida;
}

QList<Leitura> Decodificador::alimentar(QByteArrayView bytes)
{
    QList<Leitura> leituras;
    for (const std::optional<Leitura> &q : cortar(bytes))
        if (q)
            leituras.append(*q);
    return leituras;
}

void Decodificador::rejeitar(QList<std::optional<Leitura>> &saida)
{
    ++rejeitados_;
    saida.append(std::nullopt);
}

void Decodificador::cortarLinhas(QList<std::optional<Leitura>> &saida)
{
    qsizetype inicio = 0;
    for (;;) {
        qsizetype fim = inicio;
        while (fim < pendente_.size() && pendente_[fim] != kCr && pendente_[fim] != kLf)
            ++fim;
        if (fim == pendente_.size())
            break;
        // The frame keeps its terminator (CR, LF or CR LF) for the record.
        qsizetype depois = fim + 1;
        if (pendente_[fim] == kCr && depois < pendente_.size() && pendente_[depois] == kLf)
            ++depois;
        const QByteArrayView quadro = QByteArrayView(pendente_).sliced(inicio, depois - inicio);
        if (descartando_) {
            // The end of a line already dropped as too long: nothing of it is a frame, however
            // the stream was cut into reads.
            descartando_ = false;
        } else if (fim - inicio > kLinhaMaxima) {
            rejeitar(saida);
        } else if (!semTerminador(quadro).isEmpty()) {
            // A line that is only its terminator (the LF after a CR cut in two reads) is no frame.
            std::optional<Leitura> l =
                formato_ == Formato::Padrao ? analisarPadrao(quadro, padrao_) : analisarCsv(quadro);
            if (l)
                saida.append(std::move(l));
            else
                rejeitar(saida);
        }
        inicio = depois;
    }
    pendente_.remove(0, inicio);
    if (pendente_.size() > kLinhaMaxima) {
        // Too long for a frame: dropped now, and the rest of it up to its end when it comes.
        pendente_.clear();
        if (!descartando_)
            rejeitar(saida);
        descartando_ = true;
    }
}

void Decodificador::cortarStx(QList<std::optional<Leitura>> &saida)
{
    const qsizetype tamanho = kTamanhoStx + (formato_ == Formato::StxSoma ? 1 : 0);
    // Noise (bytes before the next STX) is one refusal per run, counted when its first byte is
    // dropped, so that a run spread over several reads counts as it does in one.
    auto ruido = [this, &saida] {
        if (!emRuido_)
            rejeitar(saida);
        emRuido_ = true;
    };
    qsizetype inicio = 0;
    for (;;) {
        const qsizetype stx = pendente_.indexOf(kStx, inicio);
        if (stx < 0) {
            if (inicio < pendente_.size())
                ruido();
            inicio = pendente_.size();
            break;
        }
        if (stx > inicio)
            ruido(); // noise before the frame
        inicio = stx;
        if (pendente_.size() - stx < tamanho)
            break;
        const QByteArrayView quadro = QByteArrayView(pendente_).sliced(stx, tamanho);
        if (std::optional<Leitura> l = analisarStx(quadro, formato_ == Formato::StxSoma)) {
            saida.append(std::move(l));
            emRuido_ = false;
            inicio = stx + tamanho;
        } else {
            // Broken: refused, and the bytes up to the next STX are its remains.
            rejeitar(saida);
            emRuido_ = true;
            inicio = stx + 1;
        }
    }
    pendente_.remove(0, inicio);
}

namespace {

/// Two readings of one settling: the same weight, unit and gross/net.
bool mesmaLeitura(const Leitura &a, const Leitura &b)
{
    return std::abs(a.peso - b.peso) < 1e-9 && a.unidade == b.unidade && a.liquido == b.liquido;
}

} // namespace

void Assentamento::registrar(const Leitura &leitura)
{
    const bool conta = leitura.estavel && leitura.limite == Limite::Normal && !leitura.semZeroInicial;
    if (!conta) {
        iguais_ = 0;
        assentada_ = false;
    } else if (ultima_ && iguais_ > 0 && mesmaLeitura(*ultima_, leitura)) {
        ++iguais_;
    } else {
        iguais_ = 1;
        inicioMs_ = leitura.recebidaMs;
        assentada_ = false;
    }
    // Settled once the run is long enough, in readings and in time; counted once per run.
    if (!assentada_ && iguais_ >= necessarias_ && leitura.recebidaMs - inicioMs_ >= tempoMs_) {
        assentada_ = true;
        ++assentamentos_;
    }
    ultima_ = leitura;
    ultima_->assentamento = assentada_ ? assentamentos_ : 0;
}

void Assentamento::rejeitar()
{
    iguais_ = 0;
    assentada_ = false;
    if (ultima_)
        ultima_->assentamento = 0;
}

void Assentamento::limpar()
{
    iguais_ = 0;
    assentada_ = false;
    ultima_.reset();
}

std::optional<Leitura> Assentamento::ultima(qint64 agoraMs) const
{
    if (!ultima_ || agoraMs - ultima_->recebidaMs > kValidadeMs)
        return std::nullopt;
    return ultima_;
}

std::optional<Leitura> Assentamento::leituraAssentada(qint64 agoraMs) const
{
    if (!assentada_)
        return std::nullopt;
    return ultima(agoraMs);
}

bool Intertravamento::vazia(const Leitura &leitura) const
{
    if (leitura.semZeroInicial)
        return false;
    if (leitura.limite == Limite::Subcarga)
        return true;
    if (leitura.limite != Limite::Normal)
        return false;
    return zona_ > 0 ? leitura.peso < zona_ : leitura.peso <= 0;
}

void Intertravamento::registrar(const Leitura &leitura, quint64 assentamentos)
{
    if (!estado_.capturada)
        return;
    if (!estado_.esvaziouApos && vazia(leitura))
        estado_.esvaziouApos = assentamentos;
    if (!estado_.moveuApos && !leitura.estavel)
        estado_.moveuApos = assentamentos;
}

void Intertravamento::capturar(const Leitura &leitura)
{
    anteriores_.append(estado_);
    if (anteriores_.size() > kDesfazer)
        anteriores_.removeFirst();
    estado_ = Estado{leitura, std::nullopt, std::nullopt};
}

bool Intertravamento::desfazer()
{
    if (anteriores_.isEmpty())
        return false;
    estado_ = anteriores_.takeLast();
    return true;
}

qint64 relogioMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace pesagem::balanca
