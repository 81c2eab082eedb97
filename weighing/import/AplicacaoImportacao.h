#pragma once
/// The animals of a scale file gathered in a working set, and written to the lot in one
/// transaction. No window here: the import window and `pesagem import` drive it alike.
///
///     ConjuntoImportacao conjunto(leiaute, contexto);
///     for (each line) { conjunto.anotarLinha(linha, n); lerLinha(...); conjunto.aplicar(registro); }
///     conjunto.validarQuantidadeFinal();
///     conjunto.gravar(progresso);      // one transaction: rows, import records, lot mark
///     conjunto.arquivar(texto);        // after the commit, each statement on its own
///
/// Every failure throws: ErroImportacao with the operator's message, or the database's error.

#include "weighing/import/CodificacaoBanco.h"
#include "weighing/import/LinhaImportacao.h"

#include <QHash>
#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace pesagem::db {
class Transaction;
}

namespace pesagem::weighing {

/// What the import takes from the weighing window (or, headless, from the lot's own row and
/// the session's company).
struct ContextoImportacao {
    LoteSelecionado lote;
    double codigoEmpresa = 0;
    double tara = 0; ///< the company's TARA_PESAGEM_CARCACA, 0 when it is empty
    QString nomeTerminal;
};

/// One row of the working set: an animal of the file.
struct AnimalImportado {
    double sequenciaAbate = 0;
    double idCarcacaPesagem = 0;
    double idClassificacaoPesagem = 0;
    double carcaca1 = 0, carcaca2 = 0; ///< 2k + 1 and 2k + 2 for the file's k-th new animal; written
                                       ///< on from the lot's highest number
    double peso1 = 0, peso2 = 0;
    double idQualidadeCarcaca = 0;
    double idTipificacaoGado = 0;
    double idLoteAbate = 0;
    double idEspecieGado = 0;
    double idTipificacaoCarcaca = 0;
    double idEnderecoAlmoxarifado = 0;
    double modificado = 0;
    double tara = 0;
    QString nomeTerminal;
    double idIdade = 0;
    double idEspecieGadoOriginal = 0;
    double idIdadeOriginal = 0;
    QString selecionadoReclassificacao; ///< one character wide
};

/// Receives the progress of a run: position and maximum.
using Progresso = std::function<void(qint64 posicao, qint64 maximo)>;

/// Whether the lot still offers the import, as the weighing window's button decides: not yet
/// imported, or marked as imported but without rows. Throws ErroImportacao otherwise.
void verificarLoteImportavel(double idLoteAbate);

class ConjuntoImportacao {
public:
    ConjuntoImportacao(const LeiauteImportacao &leiaute, const ContextoImportacao &contexto);

    /// Empties the working set (the start of a run).
    void esvaziar();
    /// Notes the characters of line `numero` (from 1) that the archive will hold, so that the
    /// write phase can make sure that the database stores them (blank lines included).
    void anotarLinha(QStringView linha, qint64 numero);
    /// Applies a line record: a sequence number already seen completes its animal (PESO2 and
    /// the weight class); a new one adds an animal after the remaining-head check.
    void aplicar(const TCarcacaPesagem &registro);
    /// After the last line, when the layout asks for it: the imported animals must equal the
    /// head received into the lot.
    void validarQuantidadeFinal();
    /// The write phase: under the lot's lock (TravaLote, so a generation or another import of
    /// the lot waits) and in one transaction, the texts to be written are checked against the
    /// database's encoding (a character it cannot store is refused, so that no lot is written
    /// whose file could not be archived), the lot is checked again (not imported meanwhile,
    /// still open, head left), then the weighing rows and their import records are inserted and
    /// the lot is marked as imported. Each refusal is an ErroImportacao with nothing written.
    /// Any failure rolls everything back and propagates; a lot closed by another workstation
    /// while writing is an ErroImportacao with the database's sentence; a lock still held by
    /// another workstation after the wait is an ErroImportacao too.
    void gravar(const Progresso &progresso = {});
    /// Stores the file's text with the lot (after gravar, outside any transaction).
    void arquivar(const arquivo::TextoArquivo &texto);

    const std::vector<AnimalImportado> &animais() const { return m_animais; }

    // The routines of the application steps.
    void ValidarQuantidadeRestante(double quantidade, double idLoteAbate);
    void ValidarQuantidadeImportada(double quantidade, double idLoteAbate);
    double ReclassificarIdade(double idade, double idadeAlvo, bool selecionado, double meses);
    double ReclassificarEspecie(double especie, double idade, double mesesFemea, double mesesMacho,
                                double especieFemea, double especieMacho);
    /// The active weight class of a species and total weight for the company.
    double ClassificacaoPesagem(double especie, double peso);

    /// Head counts of the lot: PESADAS and CABECAS, read from the database now.
    static std::pair<double, double> quantidadesLote(double idLoteAbate);

private:
    /// The checks under the lock and the writes of gravar, inside its transaction.
    void gravarNaTransacao(const Progresso &progresso, qint64 total);
    double proximaChaveCarcaca();
    /// Refuses, rolling `transacao` back, the texts to be written that the database cannot store.
    void verificarTextos(db::Transaction &transacao);
    std::optional<double> mesesFim(double idIdade);
    std::optional<QString> sexo(double especie);

    LeiauteImportacao m_leiaute;
    ContextoImportacao m_contexto;
    std::vector<AnimalImportado> m_animais;
    QHash<double, std::size_t> m_porSequencia;
    // What does not change while the file is read (nothing is written before gravar).
    std::optional<std::pair<double, double>> m_quantidades;
    std::vector<double> m_chaves;
    std::size_t m_proximaChave = 0;
    std::map<std::pair<double, double>, double> m_classes;
    QHash<double, std::optional<double>> m_meses;
    QHash<double, std::optional<QString>> m_sexos;
    CaracteresGravados m_caracteres;
};

} // namespace pesagem::weighing
