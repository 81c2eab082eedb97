#pragma once
/// The import run of a scale file without its window: every line read, checked and applied to
/// the working set, the head count checked, the lot written in one transaction and the file
/// archived. The import window and `pesagem import` both run it.
///
///     const LeiauteImportacao leiaute = carregarLeiaute(empresa);
///     ImportacaoArquivo importacao(leiaute, contexto);
///     importacao.executar(arquivo::lerArquivo(caminho), progressoLeitura, progressoEscrita);
///
/// The company whose layout, parameters and weight classes apply is the lot's own: a run whose
/// context names another company is refused before anything is read.

#include "weighing/import/AplicacaoImportacao.h"
#include "weighing/import/LeiauteImportacao.h"

#include <optional>

namespace pesagem::weighing {

class ImportacaoArquivo {
public:
    /// How far a run got: a failure while reading or writing leaves nothing behind; a failure
    /// while archiving leaves the lot written without its file.
    enum class Etapa { Leitura, Gravacao, Arquivo, Concluida };

    ImportacaoArquivo(const LeiauteImportacao &leiaute, const ContextoImportacao &contexto);

    /// Runs the whole import of the file's `texto`. `leitura` follows the lines (blank ones
    /// too), `escrita` the rows written. Throws at the first failure; ErroImportacao, before
    /// anything else, when the lot belongs to another company than the context's.
    void executar(const arquivo::TextoArquivo &texto, const Progresso &leitura = {},
                  const Progresso &escrita = {});

    Etapa etapa() const { return m_etapa; }
    const ConjuntoImportacao &conjunto() const { return m_conjunto; }

private:
    LeiauteImportacao m_leiaute;
    ContextoImportacao m_contexto;
    DeParaFornecedor m_tradutor;
    ConjuntoImportacao m_conjunto;
    Etapa m_etapa = Etapa::Leitura;
};

/// The refusal of a company without an import layout.
QString mensagemSemLeiaute();
/// The refusal of a file without any data line.
QString mensagemSemLinhas();

/// The import context of a lot taken from its own row (slaughter date and sequence) and the
/// given company's parameters (tare), for a run without the weighing window. Throws
/// ErroImportacao when the lot does not exist.
ContextoImportacao contextoDoLote(double idLoteAbate, double codigoEmpresa);

/// The company of a lot (that of its purchase order) and the company's name; nullopt when the
/// lot does not exist.
struct EmpresaDoLote {
    double codigo = 0;
    QString nome;
};
std::optional<EmpresaDoLote> empresaDoLote(double idLoteAbate);

} // namespace pesagem::weighing
