#pragma once
/// libcarcacapesagem.so loaded from beside pesagem (or PESAGEM_MODULE_DIR), with the exports
/// every command uses; the window command and each subcommand load it through this:
///
///     ModuleLibrary module;                        // HostError kLibraryFailed when missing
///     module.dbSync(session.db());                 // HostError when the module refuses
///     auto run = module.symbol<SomeExport>("...");  // a further export of a subcommand
///     ... module.check(session.db(), "...") ...
///     module.libExit();                            // also run by the destructor when forgotten
///
/// Unloaded (dlclose) when the object goes.

#include "launcher/ExitCodes.h"

#include <QSqlDatabase>
#include <QString>

namespace pesagem::launcher {

/// Path of libcarcacapesagem.so: in $PESAGEM_MODULE_DIR when set; else beside the program (a
/// build) or in ../lib/pesagem from it (the installed package).
QString modulePath();

class ModuleLibrary {
public:
    ModuleLibrary();
    ~ModuleLibrary();
    ModuleLibrary(const ModuleLibrary &) = delete;
    ModuleLibrary &operator=(const ModuleLibrary &) = delete;

    /// An export by name; HostError kLibraryFailed when the module lacks it.
    template <typename F> F symbol(const char *name) const { return reinterpret_cast<F>(address(name)); }

    /// DBSync with the host's open connection, then check().
    void dbSync(QSqlDatabase &db);
    /// After an export: the failure the module kept (CarcacaPesagemUltimoErro), if any, ends
    /// the module (LibExit) and is thrown as HostError: kConnectionFailed when the connection
    /// was lost, else kModuleFailed with `step` (when not empty) before the module's text.
    void check(const QSqlDatabase &db, const QString &step);
    /// LibExit, once.
    void libExit();

private:
    void *address(const char *name) const;

    void *m_handle = nullptr;
    bool m_synced = false;
};

} // namespace pesagem::launcher
