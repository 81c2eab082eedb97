#pragma once
/// The scale file as text: reading it into lines, and checking and cutting one line by the
/// import layout. No window and no database here.
///
///     const QStringList linhas = arquivo::lerArquivo(caminho);   // throws ErroArquivo
///     for (const QString &linha : linhas) {
///         if (arquivo::linhaEmBranco(linha)) continue;
///         arquivo::ValidarLinhaCSV(linha, 10);                   // throws ErroImportacao
///         const QString peso = arquivo::ExtrairCampoCSV(linha, 8);
///     }

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <stdexcept>

namespace pesagem::weighing {

/// A failure of the import that stops the run; what() is the operator's message (UTF-8).
class ErroImportacao : public std::runtime_error {
public:
    explicit ErroImportacao(const QString &mensagem) : std::runtime_error(mensagem.toStdString()) {}
    QString mensagem() const { return QString::fromUtf8(what()); }
};

/// The file itself cannot be used (missing, a folder, unreadable, empty, not text).
class ErroArquivo : public ErroImportacao {
public:
    using ErroImportacao::ErroImportacao;
};

namespace arquivo {

/// The longest line accepted, in characters. A scale writes lines of a few dozen characters;
/// anything this long is not a scale file.
inline constexpr qsizetype kTamanhoMaximoLinha = 65536;

/// Reads the whole file and returns its lines (decodificar, then dividirLinhas). Throws
/// ErroArquivo with one message for a folder, an unreadable file, an empty file and for the
/// faults of decodificar and dividirLinhas.
QStringList lerArquivo(const QString &caminho);

/// The text of the file's bytes: a byte-order mark selects UTF-8, UTF-16 LE or UTF-16 BE (the
/// mark is dropped); without one the bytes are Windows-1252, the operators' code page.
/// Throws ErroArquivo for a NUL character (a binary file) and for broken UTF-16 (an odd
/// number of bytes, a lone surrogate).
QString decodificar(const QByteArray &bytes);

/// The lines of a text: CR LF, LF and a lone CR each end a line; a break at the very end
/// opens no further line. Throws ErroArquivo for a line longer than kTamanhoMaximoLinha.
QStringList dividirLinhas(const QString &texto);

/// The lines as they are archived with the lot: each ended by CR LF, blank lines kept.
QString textoArquivado(const QStringList &linhas);

/// A blank line holds only characters up to and including the space (blanks and controls);
/// it is skipped wherever it stands.
bool linhaEmBranco(const QString &linha);

/// Refuses a fixed-position line shorter than `tamanho` characters (the line untrimmed).
void ValidarLinhaBloco(const QString &linha, qint64 tamanho);

/// Refuses a delimited line with fewer than `campos` fields (1 + its semicolons).
void ValidarLinhaCSV(const QString &linha, qint64 campos);

/// The characters from position `primeira` through `ultima`, counted from 1, both included;
/// only the part of the range that lies within the line is taken (a range past the end gives
/// what exists, a range wholly outside gives empty text).
QString ExtrairCampoFixo(const QString &linha, qint64 primeira, qint64 ultima);

/// Field `n` of a line whose fields are ended by ';' (no quoting). Field 1 is the text before
/// the first semicolon, the last field needs no closing semicolon, a number beyond the line's
/// fields gives its last field, and n = 0 gives the whole line when it holds no semicolon and
/// empty text otherwise.
QString ExtrairCampoCSV(const QString &linha, qint64 n);

} // namespace arquivo
} // namespace pesagem::weighing
