/*
 * Holds the module's process-wide objects and drives their life. StartUp creates the lookup
 * dialog, the error dialog and the data module once. DBSyncImpl attaches the data module's
 * database to the host's named connection, reloads its parameters and installs the error handler.
 * Each weighing window goes through ExibeJanela. LibExitImpl frees what StartUp made, so a later
 * export starts up again.
 */
#include "host/Library.h"

#include "common/RotinasComuns.h"
#include "framework/C_PesquisaGlobal5.h"
#include "framework/PesquisaCompartilhada.h"
#include "host/DataModule_Library.h"
#include "host/ParametrosSessao.h"
#include "host/U_Erro.h"
#include "platform/db/DbError.h"
#include "platform/db/Secret.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Guard.h"
#include "platform/ui/Modal.h"
#include "weighing/window/U_CarcacaPesagem.h"

#include <QCoreApplication>
#include <QList>
#include <QSqlDatabase>

namespace pesagem::host {

namespace {

// Makes StartUp run only once until LibExitImpl clears it.
bool g_startedUp = false;
framework::TF_PesquisaGlobal5 *g_pesquisa = nullptr;
TF_Erro *g_erro = nullptr;
TDataModule_Library *g_dataModule = nullptr;
// QPointer turns null when the window is destroyed, so F_CarcacaPesagem never hands out a freed
// window.
QPointer<weighing::TF_CarcacaPesagem> g_carcaca;
/// Every weighing window created and not yet destroyed.
QList<QPointer<QWidget>> g_windows;

/// At unload, the weighing windows still open are released with the module (while the
/// application object lives; at process exit the system takes them back).
struct ReleaseAtUnload {
    ~ReleaseAtUnload()
    {
        // Deleting widgets needs the application object; without it the windows are left to the
        // system.
        if (QCoreApplication::instance())
            ReleaseWindows();
    }
} g_releaseAtUnload;

/// The host's connection that DBSync adopted.
QString g_hostConnection;

// Empty unless a test injects one through setClocks, in which case serverNow and localNow call it
// instead of the real time.
Clock g_serverClock;
Clock g_localClock;

QDateTime serverNow()
{
    return g_serverClock ? g_serverClock() : common::DataServidor();
}
QDateTime localNow()
{
    return g_localClock ? g_localClock() : QDateTime::currentDateTime();
}

// Three hours: 3 × 60 × 60 × 1000 = 10 800 000 ms.
constexpr qint64 kMaxClockDifferenceMs = 3LL * 60 * 60 * 1000;

} // namespace

TF_Erro *F_Erro()
{
    return g_erro;
}
framework::TF_PesquisaGlobal5 *F_PesquisaGlobal5()
{
    return g_pesquisa;
}
weighing::TF_CarcacaPesagem *F_CarcacaPesagem()
{
    return g_carcaca;
}

bool IsStartedUp()
{
    return g_startedUp;
}

void StartUp()
{
    if (g_startedUp)
        return;
    g_pesquisa = new framework::TF_PesquisaGlobal5;
    framework::DefinePesquisaCompartilhada(g_pesquisa);
    g_erro = new TF_Erro;
    g_dataModule = new TDataModule_Library;
    g_dataModule->DataModuleCreate();
    // The short date format is "dd/mm/yyyy" for the whole module (fixed in the format settings).
    g_startedUp = true;
}

void DBSyncImpl(void *handle)
{
    StartUp();
    if (!handle)
        throw db::DbError(QStringLiteral("DBSync recebeu um handle de banco de dados nulo."));
    // Only the connection's name is kept; later lookups go through QSqlDatabase::database.
    const QString hostConnection = static_cast<const QSqlDatabase *>(handle)->connectionName();
    g_hostConnection = hostConnection;

    // A Qt application has its one hidden application object already: nothing to create.
    ui::setErrorHandler([](const QString &message) {
        // Without a connection the error dialog cannot ask the server for the wording, and the
        // raw text is the driver's: say plainly what happened.
        if (db::connectionLost(QSqlDatabase::database(g_hostConnection, false))) {
            ui::messageDlg(MensagemConexaoPerdida(), ui::MsgKind::Error, ui::Button::Ok);
            return;
        }
        if (g_erro)
            g_erro->Translate(message);
        else
            ui::messageDlg(message, ui::MsgKind::Error, ui::Button::Ok);
    });

    db::Database &database = g_dataModule->Database1;
    // The database is attached once only to read the session's parameters, then detached so its
    // params can be replaced before the attach that stays.
    database.closeDatasets();
    database.close();
    database.attach(hostConnection);
    const QString parametros = ParametrosSessao();
    database.detach();
    // A trailing CRLF leaves an empty last element, which is dropped: "A=1\r\nB=2\r\n" gives the
    // two lines A=1 and B=2.
    QStringList linhas = parametros.split(QStringLiteral("\r\n"));
    if (!linhas.isEmpty() && linhas.back().isEmpty())
        linhas.removeLast();
    database.params() = linhas;
    database.attach(hostConnection);

    bool ok = false;
    // A LANGUAGE that is missing or not an integer falls back to language 1.
    const int language = database.paramValue(QStringLiteral("LANGUAGE")).toInt(&ok);
    g_dataModule->siLangDispatcher_Main->setActiveLanguage(ok ? language : 1);
}

QSqlDatabase ConexaoDoHost()
{
    // Before DBSync the name is empty and an invalid QSqlDatabase is returned; the false argument
    // keeps the lookup from opening the connection.
    return g_hostConnection.isEmpty() ? QSqlDatabase() : QSqlDatabase::database(g_hostConnection, false);
}

QString MensagemConexaoPerdida()
{
    return QStringLiteral(
        "A conexão com o banco de dados foi perdida; feche a janela (nada ficou gravado pela metade).");
}

void ExibeJanela(QWidget *window, bool modal)
{
    if (!modal) {
        // The window deletes itself when closed, and its entry in g_windows turns null, so
        // ReleaseWindows deletes nothing for it.
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->show();
        return;
    }
    // Deletes the window on every way out of this function, including the warning's early return
    // and an exception from showModal.
    struct Destroy {
        QPointer<QWidget> w;
        ~Destroy() { delete w.data(); }
    } destroy{window};
    // The difference is server minus local: a server 4 hours ahead gives 14 400 000 ms, above the
    // limit, so only the warning shows.
    const qint64 difference = localNow().msecsTo(serverNow());
    if (difference > kMaxClockDifferenceMs || difference < -kMaxClockDifferenceMs) {
        ui::messageDlg(QStringLiteral("Data/hora do servidor é muito diferente do computador local."),
                       ui::MsgKind::Warning, ui::Button::Ok);
        return;
    }
    ui::showModal(window);
}

void ExFCarcacaPesagemImpl(bool modal)
{
    StartUp();
    auto *window = new weighing::TF_CarcacaPesagem;
    // The previous window is not freed here; g_windows keeps every one for ReleaseWindows.
    g_carcaca = window;
    g_windows.append(window);
    ExibeJanela(window, modal);
}

void LibExitImpl()
{
    // The shared lookup is unset before the dialog it points to is deleted.
    framework::DefinePesquisaCompartilhada(nullptr);
    delete g_pesquisa;
    g_pesquisa = nullptr;
    delete g_erro;
    g_erro = nullptr;
    ui::setErrorHandler(nullptr);
    delete g_dataModule;
    g_dataModule = nullptr;
    // The next export runs StartUp again.
    g_startedUp = false;
}

void ReleaseWindows()
{
    // std::as_const keeps the Qt container from detaching during the loop.
    for (const QPointer<QWidget> &w : std::as_const(g_windows))
        delete w.data();
    g_windows.clear();
}

void setClocks(Clock server, Clock local)
{
    // Empty functions restore the real clocks, since serverNow and localNow test them before
    // calling.
    g_serverClock = std::move(server);
    g_localClock = std::move(local);
}

} // namespace pesagem::host
