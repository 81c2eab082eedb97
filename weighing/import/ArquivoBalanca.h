#pragma once
/// The scale file as text: reading it into lines, and checking and cutting one line by the
/// import layout. No window and no database here.
///
///     const arquivo::TextoArquivo texto = arquivo::lerArquivo(caminho);   // throws ErroArquivo
///     texto.paraCadaLinha([&](QStringView linha) {
///         if (arquivo::linhaEmBranco(linha)) return;
///         arquivo::ValidarLinhaCSV(linha.toString(), 10);                  // throws ErroImportacao
///     });
///
/// The file is read as a stream, with every check that can refuse it made while reading: only
/// a regular file is opened (without blocking, so a pipe without a writer never hangs), and a
/// file is refused after at most kTamanhoMaximoArquivo bytes. What is kept of it is one text of
/// at most that many characters; its lines are cut from it when they are walked.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>
#include <stdexcept>
#include <vector>

namespace pesagem::weighing {

/// A failure of the import that stops the run; what() is the operator's message (UTF-8).
class ErroImportacao : public std::runtime_error {
public:
    explicit ErroImportacao(const QString &mensagem) : std::runtime_error(mensagem.toStdString()) {}
    QString mensagem() const { return QString::fromUtf8(what()); }
};

/// The file itself cannot be used (missing, a folder, not a regular file, unreadable, empty,
/// too big, not text).
class ErroArquivo : public ErroImportacao {
public:
    using ErroImportacao::ErroImportacao;
};

namespace arquivo {

/// The longest line accepted, in characters. A scale writes lines of a few dozen characters;
/// anything this long is not a scale file.
inline constexpr qsizetype kTamanhoMaximoLinha = 65536;

/// The largest file accepted, in bytes. A plant that slaughters 2,000 animals a day writes them
/// in two lines each of some sixty characters: about 250 KB. Sixteen MiB leaves that sixty-fold
/// room and keeps what a file costs in memory (its text, two bytes a character, at most 32 MiB)
/// within the import's 50 MiB.
inline constexpr qint64 kTamanhoMaximoArquivo = 16 * 1024 * 1024;

/// The most distinct characters beyond ASCII a file may hold. Windows-1252 has 128 of them and a
/// scale writes a handful (accents, the degree sign); the bound keeps what a run notes per
/// character small whatever the file.
inline constexpr qsizetype kCaracteresDistintosMaximos = 1024;

/// The lines of a file as read: one text in which every line is ended by LF (whatever break
/// the file used), so that a file of many short lines costs no more than its characters.
class TextoArquivo {
public:
    TextoArquivo() = default;

    /// The text of a file that holds `linhas`, each ended by a line break, checked as a file
    /// read from disk (tests and benchmarks). Throws ErroArquivo as lerArquivo does.
    static TextoArquivo deLinhas(const QStringList &linhas);

    /// Whether the file held no character at all.
    bool vazio() const { return m_texto.isEmpty(); }
    /// The number of lines, blank ones included.
    qsizetype quantidadeLinhas() const { return m_linhas; }
    /// Calls `f` with every line in order, without its break. The view is valid during the call.
    void paraCadaLinha(const std::function<void(QStringView)> &f) const;
    /// Every line, in order (for tests and small files).
    QStringList linhas() const;

    /// The text as it is archived with the lot (every line ended by CR LF, blank lines kept),
    /// handed to `pedaco` in pieces, so that it never has to be held whole a second time.
    void paraCadaPedacoArquivado(const std::function<void(QStringView)> &pedaco) const;
    /// The archived text whole (for tests and small files).
    QString arquivado() const;

private:
    friend class LeitorArquivo;
    QString m_texto;
    qsizetype m_linhas = 0;
};

/// Reads a file's bytes as they come, in pieces of any size, checking them on the way: the
/// byte-order mark selects UTF-8, UTF-16 LE or UTF-16 BE (the mark is dropped), without one the
/// bytes are Windows-1252, the operators' code page; CR LF, LF and a lone CR each end a line
/// (a break at the very end opens no further line). Throws ErroArquivo at the first piece that
/// makes the file longer than its limit, holds a NUL character (a binary file), a line longer
/// than kTamanhoMaximoLinha, more than kCaracteresDistintosMaximos distinct characters beyond
/// ASCII, or broken UTF-16 (an odd number of bytes, a lone surrogate). The faults are found in
/// the order of the file's bytes, whatever the pieces it came in.
class LeitorArquivo {
public:
    /// The limits are the module's own; the fuzz target reads with smaller ones.
    explicit LeitorArquivo(qint64 tamanhoMaximo = kTamanhoMaximoArquivo,
                           qsizetype linhaMaxima = kTamanhoMaximoLinha,
                           qsizetype distintosMaximos = kCaracteresDistintosMaximos);
    LeitorArquivo(const LeitorArquivo &) = delete;
    LeitorArquivo &operator=(const LeitorArquivo &) = delete;

    /// Room for a file of `bytes` bytes, to be taken at once.
    void reservar(qint64 bytes);
    /// The next bytes of the file.
    void acrescentar(QByteArrayView bytes);
    /// The end of the file: the last checks, then its text. The reader is empty afterwards.
    TextoArquivo terminar();

    /// The bytes taken so far.
    qint64 bytesLidos() const { return m_bytes; }

private:
    enum class Codificacao { Indefinida, Windows1252, Utf8, Utf16LE, Utf16BE };
    void escolheCodificacao(bool fim);
    void decodifica(QByteArrayView bytes);
    void acrescentaTexto(QStringView texto);
    void fechaLinha();
    void anotaCaractere(char32_t codigo);
    [[noreturn]] void linhaLonga() const;

    qint64 m_tamanhoMaximo;
    qsizetype m_linhaMaxima;
    qsizetype m_distintosMaximos;
    qint64 m_bytes = 0;
    Codificacao m_codificacao = Codificacao::Indefinida;
    QByteArray m_inicio;         ///< the first bytes, until the byte-order mark can be told
    int m_byteUtf16 = -1;        ///< the first byte of a UTF-16 unit split between two pieces
    QByteArray m_linhaUtf8;      ///< the bytes of a UTF-8 line whose break has not come yet
    bool m_altoPendente = false; ///< a high surrogate waiting for its low half
    char16_t m_alto = 0;
    std::vector<bool> m_vistos; ///< the characters beyond ASCII seen, by code point
    qsizetype m_distintos = 0;
    bool m_crPendente = false; ///< a CR whose LF may come in the next piece
    qsizetype m_tamanhoLinha = 0;
    TextoArquivo m_texto;
};

/// Reads the file at `caminho` with LeitorArquivo. Only a regular file is read; it is opened
/// without blocking, so that a pipe, a device or a socket is refused at once. Throws
/// ErroArquivo with one message for a missing or unreadable file, a folder, a file that is not
/// regular, a file over the size limit (told by its size before a byte is read), an empty file,
/// and for the reader's faults.
TextoArquivo lerArquivo(const QString &caminho, qint64 tamanhoMaximo = kTamanhoMaximoArquivo);

/// A blank line holds only characters up to and including the space (blanks and controls);
/// it is skipped wherever it stands.
bool linhaEmBranco(QStringView linha);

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
