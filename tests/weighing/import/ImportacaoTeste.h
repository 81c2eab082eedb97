#pragma once
// The import run as the import window and `pesagem import` run it, for tests that check what it
// writes or refuses: the lot's company's layout, the lot's own context.
#include "weighing/import/ImportacaoArquivo.h"
#include "weighing/import/LeiauteImportacao.h"

#include <QString>

#include <exception>

namespace pesagem::test {

/// Imports `linhas` into lot `lote` with the layout of company `empresa`; the failure's message,
/// or "" when the run went through. `etapa`, when given, gets the step the run reached.
inline QString importa(double lote, double empresa, const weighing::arquivo::TextoArquivo &linhas,
                       weighing::ImportacaoArquivo::Etapa *etapa = nullptr)
{
    weighing::ImportacaoArquivo importacao(weighing::carregarLeiaute(empresa),
                                           weighing::contextoDoLote(lote, empresa));
    QString mensagem;
    try {
        importacao.executar(linhas);
    } catch (const std::exception &e) {
        mensagem = QString::fromUtf8(e.what());
    }
    if (etapa)
        *etapa = importacao.etapa();
    return mensagem;
}

} // namespace pesagem::test
