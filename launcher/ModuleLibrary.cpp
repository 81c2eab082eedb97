/*
 * Finds and loads the module with dlopen and looks up its exports by name. It pairs DBSync with a
 * single LibExit: m_synced is set before DBSync runs and cleared by the first libExit, which
 * check() and the destructor also reach.
 */
#include "launcher/ModuleLibrary.h"

#include "host/Exports.h"
#include "launcher/HostSession.h"
#include "platform/db/Secret.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <dlfcn.h>

namespace pesagem::launcher {

QString modulePath()
{
    const QString name = QStringLiteral("/libcarcacapesagem.so");
    const QString configured = qEnvironmentVariable("PESAGEM_MODULE_DIR");
    if (!configured.isEmpty())
        return configured + name;
    // Built: beside the program. Installed: the private library folder of the package.
    const QString here = QCoreApplication::applicationDirPath();
    // With the program in /usr/bin this is /usr/bin/../lib/pesagem/libcarcacapesagem.so, cleaned
    // to /usr/lib/pesagem/libcarcacapesagem.so. It is taken only when no copy lies beside the
    // program.
    const QString installed = here + QStringLiteral("/../lib/pesagem") + name;
    if (!QFileInfo::exists(here + name) && QFileInfo::exists(installed))
        return QDir::cleanPath(installed);
    // Returned even when the file is absent, so dlopen's error names the path that was looked for.
    return here + name;
}

ModuleLibrary::ModuleLibrary()
{
    const QString path = modulePath();
    // RTLD_NOW resolves every symbol at load, so an unresolved dependency fails here with
    // dlerror's text rather than at a later call.
    m_handle = ::dlopen(path.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle)
        throw HostError{QStringLiteral("Não foi possível carregar o módulo %1: %2")
                            .arg(path, QString::fromLocal8Bit(::dlerror())),
                        kLibraryFailed};
}

ModuleLibrary::~ModuleLibrary()
{
    libExit();
    ::dlclose(m_handle);
}

void *ModuleLibrary::address(const char *name) const
{
    void *p = ::dlsym(m_handle, name);
    if (!p)
        throw HostError{QStringLiteral("O módulo não exporta %1.").arg(QLatin1String(name)), kLibraryFailed};
    return p;
}

void ModuleLibrary::dbSync(QSqlDatabase &db)
{
    const auto sync = symbol<DBSyncFunction>("DBSync");
    symbol<LibExitFunction>("LibExit"); // a module without it is refused before it runs
    // Looked up now as well, since check() needs it right after DBSync.
    symbol<UltimoErroFunction>("CarcacaPesagemUltimoErro");
    // Set before the call so that a refusal found by check(), or the destructor, still runs
    // LibExit.
    m_synced = true;
    sync(nullptr, &db, nullptr);
    check(db, QStringLiteral("O módulo recusou a sessão"));
}

void ModuleLibrary::check(const QSqlDatabase &db, const QString &step)
{
    const QString error = QString::fromUtf8(symbol<UltimoErroFunction>("CarcacaPesagemUltimoErro")());
    if (error.isEmpty())
        return;
    // LibExit goes before the throw and clears m_synced, so the destructor does not call it again.
    libExit();
    if (db::connectionLost(db))
        throw HostError{lostConnectionMessage(), kConnectionFailed};
    throw HostError{step.isEmpty() ? error : QStringLiteral("%1: %2").arg(step, error), kModuleFailed};
}

void ModuleLibrary::libExit()
{
    if (!m_synced)
        return;
    m_synced = false;
    symbol<LibExitFunction>("LibExit")();
}

} // namespace pesagem::launcher
