#pragma once
/// The functions that libcarcacapesagem.so exports with C linkage, in the order a host calls
/// them: DBSync once (and again whenever it wishes), Ex_F_CarcacaPesagem as often as the user
/// opens the window, LibExit once before unloading. The first argument of each carries nothing
/// that the module reads.
///
/// The database handle of DBSync is a pointer to the host's open QSqlDatabase; the module
/// shares that connection (same server session and transaction) and never closes it.
///
/// No C++ exception leaves an export. A failure that must reach the host (a refused handle, a
/// failing handover query in DBSync) is kept as text: CarcacaPesagemUltimoErro returns it
/// until the next export call clears it ("" when the last call succeeded).
///
/// CarcacaPesagemRomaneio (after DBSync) writes the weighing report of a lot into a PDF file
/// without a window: lot key, company whose parameters apply (0: the lot's own), file name in
/// UTF-8. It returns the number of pages, or -1 with the reason in CarcacaPesagemUltimoErro.

#define PESAGEM_EXPORT __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

PESAGEM_EXPORT void DBSync(void *reserved, void *databaseHandle, void *reserved2);
PESAGEM_EXPORT void Ex_F_CarcacaPesagem(void *reserved, unsigned char modal);
PESAGEM_EXPORT void LibExit(void);
PESAGEM_EXPORT const char *CarcacaPesagemUltimoErro(void);
PESAGEM_EXPORT int CarcacaPesagemRomaneio(double idLote, double codigoEmpresa, const char *arquivo);
/// The scale-file import without a window (pesagem import), after DBSync: imports the file
/// `arquivo` (UTF-8 path) into the lot `idLoteAbate` for the session's company, writing its
/// messages on stderr (and the progress when `progresso` is not 0). Returns 0 when the lot was
/// written, otherwise the code of host/ImportacaoSemJanela.h.
PESAGEM_EXPORT int CarcacaPesagemImportarArquivo(const char *arquivo, double idLoteAbate,
                                                 unsigned char progresso);
/// The check of a lot's weighing record without a window (pesagem verify), after DBSync: writes
/// the lot's records and every difference found on stdout. Returns the number of differences
/// (0: whole and in agreement), or -1 with the reason in CarcacaPesagemUltimoErro.
PESAGEM_EXPORT int CarcacaPesagemVerificar(double idLote);
/// A signal (SIGTERM, SIGINT, SIGHUP) asks a run without a window to stop; safe to call from a
/// signal handler, as it only notes the signal. The import stops at its next line or batch,
/// before its commit, rolls back and returns 128 + the signal's number without a message.
PESAGEM_EXPORT void CarcacaPesagemInterromper(int sinal);

#ifdef __cplusplus
}
#endif

using DBSyncFunction = void (*)(void *, void *, void *);
using ExFCarcacaPesagemFunction = void (*)(void *, unsigned char);
using LibExitFunction = void (*)();
using UltimoErroFunction = const char *(*)();
using RomaneioFunction = int (*)(double, double, const char *);
using ImportarArquivoFunction = int (*)(const char *, double, unsigned char);
using InterromperFunction = void (*)(int);
using VerificarFunction = int (*)(double);
