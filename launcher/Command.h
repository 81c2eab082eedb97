#pragma once
/// The frame every command of pesagem shares, the window (`pesagem`) as much as the subcommands
/// (`pesagem import`, `pesagem report`): each is named by the words that begin its sentences,
/// reads its arguments with an OptionReader, answers --help, and ends a failure with one
/// sentence on stderr and its exit code.
///
///     int runImport(int argc, char **argv)
///     {
///         return runCommand("pesagem import", argc, argv, 2, parseImportOptions, importUsage,
///                           [](const ImportOptions &options) { ... });
///     }

#include "launcher/ExitCodes.h"
#include "launcher/Options.h"

#include <QString>
#include <QStringList>

#include <cstdio>
#include <functional>
#include <type_traits>

namespace pesagem::launcher {

/// One failure sentence of `command` on stderr, "<command>: <sentence>" on one line (a
/// server's DETAIL lines joined to it), with no password in it (keepOutOfMessages); returns
/// `code`.
int fail(const char *command, const QString &message, int code);

/// Keeps `secret` (a password) out of every message the run writes on stderr, fail()'s and Qt's:
/// "***" stands in its place. The values of PGPASSWORD and PESAGEM_ROLE_PASSWORD are always
/// kept out.
void keepOutOfMessages(const QString &secret);

/// Keeps out of the run's messages every password named by its arguments (a connection string
/// given where another value was expected, too) and by PESAGEM_DB. runCommand calls it first.
void keepPasswordsOutOfMessages(const QStringList &args);

/// Runs the command `command` ("pesagem import") on argv from `first` on: `parse` reads the
/// arguments, and a UsageError ends the run with "<command>: <sentence> Veja <command> --help."
/// and kUsage; --help prints `usage()` on stdout; else `run` gives the exit code.
template <class CommandOptions>
int runCommand(const char *command, int argc, char **argv, int first,
               CommandOptions (*parse)(const QStringList &), QString (*usage)(),
               const std::function<int(const std::type_identity_t<CommandOptions> &)> &run)
{
    QStringList args;
    for (int i = first; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    keepPasswordsOutOfMessages(args);
    CommandOptions options;
    try {
        options = parse(args);
    } catch (const UsageError &e) {
        return fail(command, e.message + QStringLiteral(" Veja %1 --help.").arg(QLatin1String(command)),
                    kUsage);
    }
    if (options.help) {
        std::fputs(qPrintable(usage()), stdout);
        return kOk;
    }
    return run(options);
}

/// Runs `run` inside the QApplication "pesagem" of argv, with Qt's runtime folder provided
/// (ensureRuntimeDir) and Qt's own notes kept off stderr (quietQtMessages).
int runInApplication(int &argc, char **argv, const std::function<int()> &run);

/// Keeps Qt's own notes (the offscreen platform's, the driver's, QStandardPaths') off stderr,
/// which carries the command's messages one per line; PESAGEM_QT_MESSAGES shows them. Critical
/// and fatal always pass. runInApplication installs it before its QApplication.
void quietQtMessages();

/// Whether no display is named: none of QT_QPA_PLATFORM, DISPLAY and WAYLAND_DISPLAY is set.
bool noDisplayNamed();

} // namespace pesagem::launcher
