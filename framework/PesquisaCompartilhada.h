#pragma once
/// The one lookup dialog of the module, shared by every window: created at start-up and freed
/// at LibExit by the module's life (host/Library.cpp), reached here by the windows.

namespace pesagem::framework {

class TF_PesquisaGlobal5;

/// The shared lookup dialog; throws when the module has not started up.
TF_PesquisaGlobal5 *PesquisaCompartilhada();
/// Set by the start-up (and cleared by LibExit with nullptr).
void DefinePesquisaCompartilhada(TF_PesquisaGlobal5 *dialog);

} // namespace pesagem::framework
