#pragma once
/// Command-line options of pesagem and of its subcommands, all read by one OptionReader.

#include <QString>
#include <QStringList>

namespace pesagem::launcher {

/// The window's options, and the session every command opens (DatabaseSession, the handover
/// rows): a subcommand's options hold one of these as `session`.
struct Options {
    int language = 1;      ///< 1 Portuguese, 2 Spanish, 3 English
    int company = 1;       ///< DEFAULT COMPANY handed to the module (a subcommand: 0, the lot's)
    bool modeless = false; ///< run the event loop until the last window closes
    QString db;            ///< libpq connection string; empty = the private database
    QString dataDir;       ///< folder of the private database
    bool help = false;
    bool version = false; ///< print the version and stop
};

/// Text of --help, with the subcommands.
QString usage();

/// Text of --version: "pesagem " and the version of the build.
QString versionText();

/// Parses argv (without the program name). Returns the options, or throws UsageError with one
/// sentence naming the faulty option.
Options parseOptions(const QStringList &args);

/// The options with their defaults: PESAGEM_DB, the default data folder.
Options defaultOptions();

/// The session of a subcommand on one lot: the defaults, with company 0, which stands for the
/// lot's own company until --company names one.
Options sessionOfLot();

struct UsageError {
    QString message;
};

/// Reads a command's arguments one at a time, the same way for every command: "--name=value"
/// stands for "--name value"; an option's value is the argument after it; --company, --db and
/// --data-dir go into the session's options, checked; whatever the command does not take is
/// refused. Every refusal is a UsageError with one sentence naming the option.
///
///     OptionReader args(rawArgs);
///     while (args.next()) {
///         if (args.isHelp()) o.help = true;
///         else if (args.is("--lot")) o.lot = args.lot();
///         else if (args.isOperand() && o.file.isEmpty()) o.file = args.current();
///         else args.sessionOption(o.session); // else "Opção desconhecida: X."
///     }
class OptionReader {
public:
    explicit OptionReader(const QStringList &args);

    /// Steps to the next argument; false after the last.
    bool next();
    /// The argument at hand.
    const QString &current() const { return m_args.at(m_at); }
    /// Whether the argument at hand is the option `name`.
    bool is(const char *name) const { return current() == QLatin1String(name); }
    /// Whether it is --help or -h.
    bool isHelp() const { return is("--help") || is("-h"); }
    /// Whether it is no option but an operand (a file name; "-" is one).
    bool isOperand() const;

    /// The value of the option at hand (the next argument, taken).
    QString value();
    /// Its value as a whole number from `min` to `max`.
    int integer(int min, int max);
    /// Its value as a slaughter lot (ID_LOTE_ABATE): a whole number, 1 or more.
    double lot();
    /// Reads the option at hand as one of the session's (--company, --db, --data-dir) into
    /// `session`; refuses it as unknown when it is none of them.
    void sessionOption(Options &session);
    /// Refuses the argument at hand: "Opção desconhecida: X.".
    [[noreturn]] void unknown() const;

private:
    QStringList m_args;
    int m_at = -1;
};

/// Default folder of the private database: $PESAGEM_DATA_DIR, else /var/lib/pesagem when run
/// as root (a folder the postgres system user can reach), else ~/.local/share/pesagem.
QString defaultDataDir();

} // namespace pesagem::launcher
