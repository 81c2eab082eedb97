#pragma once
/// The module's life: start-up, DBSync, the weighing window and LibExit, as the exports of
/// libcarcacapesagem.so run them (host/Exports.cpp). Tests drive these directly.

#include <QDateTime>
#include <QPointer>
#include <QSqlDatabase>
#include <QWidget>

#include <functional>

namespace pesagem::framework {
class TF_PesquisaGlobal5;
}
namespace pesagem::weighing {
class TF_CarcacaPesagem;
}

namespace pesagem::host {

class TDataModule_Library;
class TF_Erro;

/// The module-wide objects, created by StartUp and freed by LibExit.
TF_Erro *F_Erro();
framework::TF_PesquisaGlobal5 *F_PesquisaGlobal5();
/// The most recently created weighing window (the previous one is not freed by a new one).
weighing::TF_CarcacaPesagem *F_CarcacaPesagem();

/// Creates, in order, the lookup dialog, the error dialog and the data module (whose
/// creation step loads the localizer), and fixes the short date format. Runs once; the
/// exports call it first when it has not run yet.
void StartUp();
bool IsStartedUp();

/// Adopts the host's connection (`handle` points to its open QSqlDatabase), takes over the
/// handover parameters, sets the language and installs the error handler. Throws on failure.
void DBSyncImpl(void *handle);

/// The host's connection that DBSync adopted, whatever its state (open, or lost to a server that
/// went away); invalid before DBSync.
QSqlDatabase ConexaoDoHost();

/// Creates a new weighing window and shows it through ExibeJanela.
void ExFCarcacaPesagemImpl(bool modal);

/// Modal: shows the window only when the server and workstation clocks differ by at most
/// three hours (otherwise the warning "Data/hora do servidor é muito diferente do computador
/// local."), and destroys it afterwards. Modeless: shows it and returns; it is deleted when
/// closed or at unload.
void ExibeJanela(QWidget *window, bool modal);

/// What the error handler shows, instead of the failure's raw text, once the connection to the
/// database is gone: the operator can only close the window.
QString MensagemConexaoPerdida();

/// Frees the lookup dialog, the error dialog and the data module.
void LibExitImpl();
/// Frees the weighing windows still open (at unload).
void ReleaseWindows();

/// The clocks of the clock check; tests inject theirs (nullptr restores the real ones:
/// DataServidor and the workstation's local time).
using Clock = std::function<QDateTime()>;
void setClocks(Clock server, Clock local);

} // namespace pesagem::host
