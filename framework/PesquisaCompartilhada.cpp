/*
 * Keeps the module's lookup dialog in one file-local pointer; the getter throws std::logic_error
 * until DefinePesquisaCompartilhada has stored a non-null dialog.
 */
#include "framework/PesquisaCompartilhada.h"

#include <stdexcept>

namespace pesagem::framework {

namespace {
TF_PesquisaGlobal5 *g_pesquisa = nullptr;
}

TF_PesquisaGlobal5 *PesquisaCompartilhada()
{
    if (!g_pesquisa)
        throw std::logic_error("O diálogo de pesquisa do módulo não foi criado.");
    return g_pesquisa;
}

void DefinePesquisaCompartilhada(TF_PesquisaGlobal5 *dialog)
{
    g_pesquisa = dialog;
}

} // namespace pesagem::framework
