#pragma once
/// Whether the database can store the texts a run writes. Every encoding a PostgreSQL database
/// may have holds ASCII, so only the other characters are asked, each once, all in one
/// statement; a file of plain ASCII asks nothing.
///
///     CaracteresGravados c;
///     c.anotar(linha, CaracteresGravados::Origem::Arquivo, numeroDaLinha);
///     if (!c.gravaveis()) {                       // inside the write transaction
///         transacao.rollback();
///         throw ErroImportacao(c.recusa());       // one statement per character
///     }

#include <QString>
#include <QStringView>

#include <optional>
#include <set>
#include <vector>

namespace pesagem::weighing {

/// A character the database cannot store, where it was first seen, and the database's encoding.
struct CaractereNaoGravavel {
    enum class Origem { Arquivo, Terminal, Codigo };
    char32_t codigo = 0;
    Origem origem = Origem::Arquivo;
    qint64 linha = 0;  ///< from 1, for a character of the file
    qint64 coluna = 0; ///< from 1, for a character of the file
    QString campo;     ///< what the code is (for Origem::Codigo): "Destino", "Qualidade", ...
    QString codificacao;
};

class CaracteresGravados {
public:
    using Origem = CaractereNaoGravavel::Origem;

    /// Notes the characters beyond ASCII of `texto`; `linha` numbers a line of the file.
    void anotar(QStringView texto, Origem origem, qint64 linha = 0, const QString &campo = {});
    void limpar()
    {
        m_caracteres.clear();
        m_vistos.clear();
    }
    bool vazio() const { return m_caracteres.empty(); }

    /// True when the database can store every character noted: one statement, none when
    /// nothing beyond ASCII was noted. Inside a transaction a false answer leaves it failed.
    /// Any other failure of the statement is thrown.
    bool gravaveis() const;
    /// The first character, in the order noted, that the database cannot store, with the
    /// database's encoding; one statement per character, so it runs outside a failed
    /// transaction. Nothing when all can be stored.
    std::optional<CaractereNaoGravavel> primeiroNaoGravavel() const;
    /// The refusal after gravaveis() said no: mensagemNaoGravavel of the first such character,
    /// or a sentence without it when no character fails alone.
    QString recusa() const;

private:
    /// Each character beyond ASCII once, where it was first noted.
    std::vector<CaractereNaoGravavel> m_caracteres;
    std::set<char32_t> m_vistos;
};

/// The refusal of a text with a character that the database cannot store: one sentence that
/// names the character by its code (U+20AC) and not by itself, so that it can pass through the
/// database on its way to the operator.
QString mensagemNaoGravavel(const CaractereNaoGravavel &c);

} // namespace pesagem::weighing
