#pragma once
/// The scale-file import run without a window, for `pesagem import`: the session's company
/// stands in for the weighing window's company and the lot's own row for its header. The
/// messages go to stderr, one line each; the progress too, when stderr is a terminal.

#include <QString>

namespace pesagem::host {

/// What the run ended with (the exit code of `pesagem import`).
enum ResultadoImportacao {
    kImportacaoGravada = 0,    ///< the lot was written and its file archived
    kImportacaoFalhou = 1,     ///< an unexpected failure; nothing was written
    kImportacaoSemConexao = 4, ///< the connection was lost before the lot was written; no message:
                               ///< the host says it, in its own sentence for a lost connection
    kImportacaoArquivo = 9,   ///< the file could not be used (missing, a folder, unreadable, empty, not text)
    kImportacaoRecusada = 10, ///< a check refused the file or the lot; nothing was written
    kImportacaoGravacao = 11, ///< the database refused the write; everything was rolled back
    kImportacaoSemArquivo = 12, ///< the lot was written but its file could not be archived
};

/// Imports `arquivo` into the lot `idLoteAbate` on the module's attached connection (DBSync
/// must have run). `progresso`: show the progress on stderr. The company whose layout,
/// parameters and weight classes apply is the session's, which must be the lot's own. Once
/// Interromper was called, the run stops at its next line or write batch (before the commit),
/// and returns 128 + the signal's number without a message: the host says why it ended. A
/// signal that comes after the last batch does not stop it: the lot is committed and its file
/// archived, and the run returns as without the signal. No message carries a password of the
/// session.
int ImportarArquivo(const QString &arquivo, double idLoteAbate, bool progresso);

/// Notes a signal that asks the run to stop. Only stores the number: safe in a signal handler.
void Interromper(int sinal) noexcept;

/// A message as one line: its line breaks (CR, LF) become blanks.
QString umaLinha(const QString &mensagem);

} // namespace pesagem::host
