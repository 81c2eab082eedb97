/*
 * Writes a lot's slaughter report to PDF without a window. parseReportOptions requires --lot and
 * an output file. runReport hands the session to runModuleCommand with a body that calls
 * CarcacaPesagemRomaneio, checks for a failure the module kept and prints the file and its page
 * count on stdout. On a signal, the afterSignal callback removes a file the export had begun.
 */
#include "launcher/ReportCommand.h"

#include "host/Exports.h"
#include "launcher/Command.h"
#include "launcher/HostSession.h"
#include "launcher/ModuleCommand.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>

#include <cstdio>

namespace pesagem::launcher {

namespace {

constexpr char kCommand[] = "pesagem report";

} // namespace

QString reportUsage()
{
    return QStringLiteral(
               "Uso: pesagem report --lot ID -o ARQUIVO.pdf [opções]\n"
               "Grava o romaneio de abate do lote em PDF, sem abrir janela.\n"
               "\n"
               "  --lot ID           número do lote (ID_LOTE_ABATE)\n"
               "  -o, --output ARQ   arquivo PDF a gravar (substituído se existir)\n"
               "  --company N        empresa da sessão e dos parâmetros do romaneio\n"
               "                     (padrão: a empresa do lote)\n"
               "  --db CONNINFO      usa um servidor PostgreSQL existente (cadeia de conexão libpq,\n"
               "                     chave=valor ou URI, sem senha); também pela variável PESAGEM_DB\n"
               "  --data-dir DIR     pasta do banco de dados privado (padrão: %1)\n"
               "  --help             mostra este texto\n"
               "\n"
               "Saída: o nome do arquivo gravado e o número de páginas.\n"
               "Códigos de saída: 0 gravado; 2 opções inválidas; 3 banco privado indisponível;\n"
               "4 conexão recusada; 5 módulo ausente; 6 o módulo não gravou o romaneio (lote\n"
               "inexistente, arquivo que não pode ser gravado); 8 empresa inexistente ou não\n"
               "permitida (a do lote também); 129, 130, 143 encerrado por SIGHUP, SIGINT, SIGTERM;\n"
               "1 outro erro.\n")
        .arg(defaultDataDir());
}

ReportOptions parseReportOptions(const QStringList &rawArgs)
{
    ReportOptions o;
    OptionReader args(rawArgs);
    while (args.next()) {
        if (args.isHelp())
            o.help = true;
        else if (args.is("--lot"))
            o.lot = args.lot();
        else if (args.is("-o") || args.is("--output"))
            o.output = args.value();
        else
            args.sessionOption(o.session);
    }
    if (o.help)
        return o;
    // OptionReader::lot refuses values below 1, so 0 means --lot was not given.
    if (o.lot == 0)
        throw UsageError{QStringLiteral("Falta o lote (--lot ID).")};
    if (o.output.isEmpty())
        throw UsageError{QStringLiteral("Falta o arquivo PDF (-o ARQUIVO.pdf).")};
    return o;
}

int runReport(int argc, char **argv)
{
    return runCommand(
        kCommand, argc, argv, 2, parseReportOptions, reportUsage, [&](const ReportOptions &options) {
            // No window is opened: without a display the report is drawn offscreen.
            if (noDisplayNamed())
                qputenv("QT_QPA_PLATFORM", "offscreen");
            return runInApplication(argc, argv, [&] {
                // Made absolute before the module runs, so the printed name is a full path and a
                // relative -o resolves against the starting directory.
                const QString path = QFileInfo(options.output).absoluteFilePath();
                // Shared with afterSignal. It is set only once the export is about to run, so a
                // signal that comes earlier leaves an existing file at that path alone.
                bool writing = false;
                return runModuleCommand(
                    kCommand, options.session, options.lot,
                    [&](ModuleLibrary &module) {
                        const auto romaneio = module.symbol<RomaneioFunction>("CarcacaPesagemRomaneio");
                        writing = true;
                        const int pages =
                            romaneio(options.lot, options.session.company, path.toUtf8().constData());
                        module.check(QSqlDatabase::database(QLatin1String(kHostConnection), false),
                                     QString());
                        // Reached only when check() threw nothing; "página" is used for exactly
                        // one page.
                        std::printf("%s: %d %s\n", qPrintable(path), pages,
                                    pages == 1 ? "página" : "páginas");
                        return int(kOk);
                    },
                    [&](bool done) {
                        // done means the export returned kOk, so the file and its page line are
                        // complete.
                        if (done)
                            return QStringLiteral("o romaneio já estava gravado.");
                        // Half a report is no report.
                        if (writing)
                            QFile::remove(path);
                        // The QString converts to AfterSignal with code 0, so the exit code is 128
                        // + the signal's number.
                        return QStringLiteral("o romaneio não foi gravado.");
                    });
            });
        });
}

} // namespace pesagem::launcher
