/*
 * Checks a lot's weighing record once the session is in place. It prints each report line to
 * stdout and returns the number of failures found.
 */
#include "host/VerificacaoSemJanela.h"

#include "host/Library.h"
#include "weighing/record/VerificacaoRegistro.h"

#include <cstdio>
#include <stdexcept>

namespace pesagem::host {

int VerificarLote(double idLote)
{
    if (!IsStartedUp())
        throw std::runtime_error("O módulo não recebeu a sessão (DBSync) antes da verificação.");
    if (idLote <= 0)
        throw std::runtime_error("Atenção! Lote não selecionado!");
    const weighing::registro::Verificacao v = weighing::registro::verifica(idLote);
    for (const QString &linha : v.linhas()) {
        std::fputs(linha.toUtf8().constData(), stdout);
        std::fputc('\n', stdout);
    }
    // Flushing writes all the report lines out before the caller receives the count.
    std::fflush(stdout);
    return int(v.falhas.size());
}

} // namespace pesagem::host
