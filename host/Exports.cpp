// The exports of libcarcacapesagem.so. No exception leaves them: a failure is kept as text
// for CarcacaPesagemUltimoErro (DBSync's failures belong to the host) or, inside a window,
// shown by the error dialog.
#include "host/Exports.h"

#include "host/ImportacaoSemJanela.h"
#include "host/Library.h"
#include "host/RomaneioSemJanela.h"
#include "host/VerificacaoSemJanela.h"
#include "platform/ui/Guard.h"

#include <QByteArray>
#include <QString>

#include <exception>

namespace {

QByteArray g_ultimoErro;

template <typename F> void runExport(F fn)
{
    g_ultimoErro.clear();
    try {
        fn();
    } catch (const std::exception &e) {
        g_ultimoErro = QByteArray(e.what());
        if (g_ultimoErro.isEmpty())
            g_ultimoErro = "Erro sem mensagem.";
    } catch (...) {
        g_ultimoErro = "Erro desconhecido.";
    }
}

} // namespace

extern "C" {

PESAGEM_EXPORT void DBSync(void *, void *databaseHandle, void *)
{
    runExport([&] { pesagem::host::DBSyncImpl(databaseHandle); });
}

PESAGEM_EXPORT void Ex_F_CarcacaPesagem(void *, unsigned char modal)
{
    runExport([&] {
        // Errors of the window itself go to the error dialog, as inside any handler.
        pesagem::ui::guard([&] { pesagem::host::ExFCarcacaPesagemImpl(modal != 0); });
    });
}

PESAGEM_EXPORT void LibExit(void)
{
    runExport([] { pesagem::host::LibExitImpl(); });
}

PESAGEM_EXPORT const char *CarcacaPesagemUltimoErro(void)
{
    return g_ultimoErro.constData();
}

PESAGEM_EXPORT int CarcacaPesagemRomaneio(double idLote, double codigoEmpresa, const char *arquivo)
{
    int paginas = -1;
    // No window and no error dialog: a failure is kept for CarcacaPesagemUltimoErro.
    runExport([&] {
        paginas =
            pesagem::host::RomaneioImpl(idLote, codigoEmpresa, QString::fromUtf8(arquivo ? arquivo : ""));
    });
    return g_ultimoErro.isEmpty() ? paginas : -1;
}

PESAGEM_EXPORT int CarcacaPesagemImportarArquivo(const char *arquivo, double idLoteAbate,
                                                 unsigned char progresso)
{
    int resultado = pesagem::host::kImportacaoFalhou;
    runExport([&] {
        resultado = pesagem::host::ImportarArquivo(QString::fromUtf8(arquivo ? arquivo : ""), idLoteAbate,
                                                   progresso != 0);
    });
    return resultado;
}

PESAGEM_EXPORT int CarcacaPesagemVerificar(double idLote)
{
    int diferencas = -1;
    runExport([&] { diferencas = pesagem::host::VerificarLote(idLote); });
    return g_ultimoErro.isEmpty() ? diferencas : -1;
}

PESAGEM_EXPORT void CarcacaPesagemInterromper(int sinal)
{
    pesagem::host::Interromper(sinal);
}

} // extern "C"
