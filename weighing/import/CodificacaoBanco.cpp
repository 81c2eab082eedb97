/*
 * Checks that the database's encoding can store every character beyond ASCII that a run writes,
 * and words the refusal when it cannot. anotar keeps each such character once, in the order first
 * seen, with where it was found. gravaveis then sends all of them in one statement. After a no,
 * recusa goes back through primeiroNaoGravavel, which asks one character at a time, so the message
 * can name the one that fails together with the server's encoding.
 */
#include "weighing/import/CodificacaoBanco.h"

#include "platform/db/DatabaseName.h"
#include "platform/db/DbError.h"
#include "platform/db/TempQuery.h"
#include "platform/db/Vendor.h"

namespace pesagem::weighing {

namespace {

using db::kDataBase;

/// Sends `texto` to the database; false when its encoding cannot store a character of it.
bool cabeNoBanco(const QString &texto)
{
    // The name must match the :TEXTO placeholder. A character the encoding cannot hold makes the
    // statement fail with a DbError that vendor::untranslatableCharacter recognizes.
    const QString parametro = QStringLiteral("TEXTO"); // of the statement below
    try {
        db::TempQuery q(kDataBase);
        q->sql() << QStringLiteral("SELECT LENGTH(:TEXTO) N");
        q->paramByName(parametro).setText(texto);
        q->open();
        return true;
    } catch (const db::DbError &e) {
        if (db::vendor::untranslatableCharacter(e))
            return false;
        // Any other failure, such as a lost connection, is not an answer about the text and goes
        // to the caller.
        throw;
    }
}

QString codificacaoDoBanco()
{
    const QString coluna = QStringLiteral("CODIFICACAO"); // named by the caller
    db::TempQuery q(kDataBase);
    q->sql() << db::vendor::serverEncodingSql(coluna);
    q->open();
    // With no row the encoding is empty text, and the message then shows nothing where the
    // encoding would be.
    return q->isEmpty() ? QString() : q->fieldByName(coluna).asString();
}

} // namespace

// The column counts UTF-16 units from 1. In "aé" the é is column 2, and a character after a
// surrogate pair stands one column further on than it looks. A lone surrogate is noted by its own
// value.
void CaracteresGravados::anotar(QStringView texto, Origem origem, qint64 linha, const QString &campo)
{
    const qsizetype n = texto.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = texto[i].unicode();
        if (u < 0x80)
            continue;
        char32_t codigo = u;
        if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(texto[i + 1].unicode()))
            codigo = QChar::surrogateToUcs4(u, texto[i + 1].unicode());
        // Only the first sighting is kept, so m_caracteres stays in first-seen order and each code
        // is asked once.
        if (m_vistos.insert(codigo).second) {
            CaractereNaoGravavel c;
            c.codigo = codigo;
            c.origem = origem;
            c.linha = linha;
            c.coluna = i + 1;
            c.campo = campo;
            m_caracteres.push_back(std::move(c));
        }
        // Skips the low half, which was already joined into codigo.
        if (codigo > 0xFFFF)
            ++i;
    }
}

bool CaracteresGravados::gravaveis() const
{
    if (m_caracteres.empty())
        return true;
    QString texto;
    // Two units a character leaves room for ones beyond U+FFFF, which take a surrogate pair.
    texto.reserve(qsizetype(m_caracteres.size()) * 2);
    for (const CaractereNaoGravavel &c : m_caracteres)
        texto += QString::fromUcs4(&c.codigo, 1);
    return cabeNoBanco(texto);
}

std::optional<CaractereNaoGravavel> CaracteresGravados::primeiroNaoGravavel() const
{
    for (const CaractereNaoGravavel &c : m_caracteres) {
        // One statement per character. The encoding is fetched only for the one that fails.
        if (cabeNoBanco(QString::fromUcs4(&c.codigo, 1)))
            continue;
        CaractereNaoGravavel r = c;
        r.codificacao = codificacaoDoBanco();
        return r;
    }
    return std::nullopt;
}

QString CaracteresGravados::recusa() const
{
    if (const std::optional<CaractereNaoGravavel> c = primeiroNaoGravavel())
        return mensagemNaoGravavel(*c);
    // Reached when the characters fail together but each passes alone.
    return QStringLiteral("Atenção! O arquivo tem um caractere que o banco de dados, cuja codificação é %1, "
                          "não pode gravar; nada foi gravado.")
        .arg(codificacaoDoBanco());
}

QString mensagemNaoGravavel(const CaractereNaoGravavel &c)
{
    QString onde;
    switch (c.origem) {
    case CaractereNaoGravavel::Origem::Arquivo:
        onde = QStringLiteral("da linha %1, coluna %2, do arquivo").arg(c.linha).arg(c.coluna);
        break;
    case CaractereNaoGravavel::Origem::Terminal:
        onde = QStringLiteral("do nome do terminal");
        break;
    case CaractereNaoGravavel::Origem::Codigo:
        onde = QStringLiteral("do código de %1 do arquivo").arg(c.campo);
        break;
    }
    return QStringLiteral("Atenção! O caractere U+%1 %2 não pode ser gravado no banco de dados, cuja "
                          "codificação é %3; nada foi gravado.")
        .arg(QString::number(quint32(c.codigo), 16).toUpper().rightJustified(4, u'0'), onde, c.codificacao);
}

} // namespace pesagem::weighing
