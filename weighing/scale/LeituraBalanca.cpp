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
    const QByteArray estado = campos[0].trimmed().toUpper();
    if (estado == "ST")
        l.estavel = true;
    else if (estado != "US" && estado != "OL")
        return std::nullopt;
    if (campos.size() == 3) {
        const QByteArray bruto = campos[1].trimmed().toUpper();
        if (bruto == "NT")
            l.liquido = true;
        else if (bruto != "GS")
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
    if (estado == "OL") {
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
    // Word B: bit 0 net, bit 1 negative, bit 2 out of range, bit 3 motion, bit 4 kg (else lb).
    Leitura l;
    l.liquido = (b & 0x01) != 0;
    const bool negativo = (b & 0x02) != 0;
    const bool foraDaFaixa = (b & 0x04) != 0;
    l.estavel = (b & 0x08) == 0;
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
        const std::optional<double> peso = numero(m.captured(u"peso").toLatin1());
        if (!peso)
            return std::nullopt;
        l.peso = *peso;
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
    char a = char(0x20 | 0x08 | (2 + casas)); // increment x1, decimal point
    char b = 0x20;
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

QList<Leitura> Decodificador::alimentar(QByteArrayView bytes)
{
    pendente_.append(bytes);
    QList<Leitura> saida;
    if (formato_ == Formato::Stx || formato_ == Formato::StxSoma)
        cortarStx(saida);
    else
        cortarLinhas(saida);
    return saida;
}

void Decodificador::cortarLinhas(QList<Leitura> &saida)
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
            ++rejeitados_;
        } else if (!semTerminador(quadro).isEmpty()) {
            // A line that is only its terminator (the LF after a CR cut in two reads) is no frame.
            const std::optional<Leitura> l =
                formato_ == Formato::Padrao ? analisarPadrao(quadro, padrao_) : analisarCsv(quadro);
            if (l)
                saida.append(*l);
            else
                ++rejeitados_;
        }
        inicio = depois;
    }
    pendente_.remove(0, inicio);
    if (pendente_.size() > kLinhaMaxima) {
        // Too long for a frame: dropped now, and the rest of it up to its end when it comes.
        pendente_.clear();
        if (!descartando_)
            ++rejeitados_;
        descartando_ = true;
    }
}

void Decodificador::cortarStx(QList<Leitura> &saida)
{
    const qsizetype tamanho = kTamanhoStx + (formato_ == Formato::StxSoma ? 1 : 0);
    qsizetype inicio = 0;
    for (;;) {
        const qsizetype stx = pendente_.indexOf(kStx, inicio);
        if (stx < 0) {
            if (inicio < pendente_.size())
                ++rejeitados_;
            inicio = pendente_.size();
            break;
        }
        if (stx > inicio)
            ++rejeitados_; // noise before the frame
        inicio = stx;
        if (pendente_.size() - stx < tamanho)
            break;
        const QByteArrayView quadro = QByteArrayView(pendente_).sliced(stx, tamanho);
        if (std::optional<Leitura> l = analisarStx(quadro, formato_ == Formato::StxSoma)) {
            saida.append(*l);
            inicio = stx + tamanho;
        } else {
            // Broken: look for the next STX after this one.
            ++rejeitados_;
            inicio = stx + 1;
        }
    }
    pendente_.remove(0, inicio);
}

void Assentamento::registrar(const Leitura &leitura)
{
    const bool conta = leitura.estavel && leitura.limite == Limite::Normal;
    if (!conta) {
        iguais_ = 0;
    } else if (ultima_ && iguais_ > 0 && std::abs(ultima_->peso - leitura.peso) < 1e-9 &&
               ultima_->unidade == leitura.unidade && ultima_->liquido == leitura.liquido) {
        ++iguais_;
    } else {
        iguais_ = 1;
    }
    if (iguais_ == necessarias_)
        ++assentamentos_;
    ultima_ = leitura;
}

void Assentamento::limpar()
{
    iguais_ = 0;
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
    if (iguais_ < necessarias_)
        return std::nullopt;
    return ultima(agoraMs);
}

qint64 relogioMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace pesagem::balanca
