#pragma once
/// Command-line options of pesagem and their parsing.

#include <QString>
#include <QStringList>
#include <optional>

namespace pesagem::launcher {

struct Options {
    int language = 1;      ///< 1 Portuguese, 2 Spanish, 3 English
    int company = 1;       ///< DEFAULT COMPANY handed to the module
    bool modeless = false; ///< run the event loop until the last window closes
    QString db;            ///< libpq connection string; empty = the private database
    QString dataDir;       ///< folder of the private database
    bool help = false;
    bool version = false; ///< print the version and stop
};

/// Text of --help.
QString usage();

/// Text of --version: "pesagem " and the version of the build.
QString versionText();

/// Parses argv (without the program name). Returns the options, or throws UsageError with one
/// sentence naming the faulty option.
Options parseOptions(const QStringList &args);

/// Reads at args[i] one of the options every command shares (--language, --company, --db,
/// --data-dir), advancing i past its value; false when args[i] is none of them. Subcommands
/// parse their own options and hand the rest to this. Throws UsageError.
bool parseSharedOption(const QStringList &args, int &i, Options &options);

/// The options with their defaults: PESAGEM_DB, the default data folder.
Options defaultOptions();

/// "--name=value" split into "--name" "value".
QStringList splitOptionValues(const QStringList &args);

struct UsageError {
    QString message;
};

/// Default folder of the private database: $PESAGEM_DATA_DIR, else /var/lib/pesagem when run
/// as root (a folder the postgres system user can reach), else ~/.local/share/pesagem.
QString defaultDataDir();

} // namespace pesagem::launcher
