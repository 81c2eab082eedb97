/*
 * Runs the scale-file import without a window. parseImportOptions reads the file and the lot.
 * runCommand and runInApplication wrap the work, and runModuleCommand opens the session, loads the
 * module and calls the body given here. The body calls CarcacaPesagemImportarArquivo, then asks
 * the module for a failure it kept. The afterSignal callback chooses the end of the signal
 * sentence and the exit code from whether the import returned 0.
 */
#include "launcher/ImportCommand.h"

#include "host/Exports.h"
#include "launcher/Command.h"
#include "launcher/ExitCodes.h"
#include "launcher/HostSession.h"
#include "launcher/ModuleCommand.h"

#include <QSqlDatabase>

#include <unistd.h>

namespace pesagem::launcher {

namespace {

// Prefix of every failure sentence, as "pesagem import: <sentence>".
constexpr char kCommand[] = "pesagem import";

} // namespace

// %1 is filled with defaultDataDir(), so the help shows the folder that PESAGEM_DATA_DIR or the
// effective user would give.
QString importUsage()
{
    return QStringLiteral(
               "Uso: pesagem import ARQUIVO --lot ID [--company N] [--db CONNINFO] [--data-dir DIR]\n"
               "Importa o arquivo da balança para o lote de abate ID (ID_LOTE_ABATE), sem janela, com o\n"
               "leiaute de importação da empresa do lote. As mensagens saem em stderr, uma por linha;\n"
               "o andamento também, quando stderr é um terminal.\n"
               "\n"
               "  --lot ID           o lote de abate (obrigatório)\n"
               "  --company N        empresa da sessão (padrão: a do lote; outra é recusada)\n"
               "  --db CONNINFO      usa um servidor PostgreSQL existente (cadeia de conexão libpq,\n"
               "                     chave=valor ou URI, sem senha); também PESAGEM_DB\n"
               "  --data-dir DIR     pasta do banco de dados privado (padrão: %1)\n"
               "  --help             mostra este texto\n"
               "\n"
               "Códigos de saída: 0 lote gravado e arquivo guardado; 2 opções inválidas; 3 banco privado\n"
               "indisponível; 4 conexão recusada ou perdida; 5 módulo ausente; 6 sessão recusada pelo "
               "módulo;\n"
               "8 empresa inexistente ou não permitida (a do lote também); 9 arquivo inutilizável\n"
               "(inexistente, pasta, não é um arquivo comum, ilegível, vazio, maior que 16 MiB, não é\n"
               "texto); 10 arquivo ou lote recusado por uma verificação; 11 o banco recusou a gravação\n"
               "(nada gravado); 12 lote gravado, mas o arquivo não foi guardado; 13 encerrado por um\n"
               "sinal depois que a importação foi gravada (o lote e o arquivo); 129, 130, 143\n"
               "encerrado por SIGHUP, SIGINT, SIGTERM (nada gravado); 1 outra falha.\n")
        .arg(defaultDataDir());
}

ImportOptions parseImportOptions(const QStringList &rawArgs)
{
    ImportOptions o;
    // Records that --lot was seen, apart from o.lot, which starts at 0.
    bool withLot = false;
    OptionReader args(rawArgs);
    while (args.next()) {
        if (args.isHelp()) {
            o.help = true;
        } else if (args.is("--lot")) {
            o.lot = args.lot();
            withLot = true;
        } else if (!args.isOperand()) {
            args.sessionOption(o.session);
        } else if (o.file.isEmpty()) {
            o.file = args.current();
        } else {
            throw UsageError{QStringLiteral("Argumento a mais: %1.").arg(args.current())};
        }
    }
    // With --help, a missing file or lot is not reported, so "pesagem import --help" alone prints
    // the usage.
    if (o.help)
        return o;
    if (o.file.isEmpty())
        throw UsageError{QStringLiteral("Falta o arquivo a importar.")};
    if (!withLot)
        throw UsageError{QStringLiteral("Falta a opção --lot.")};
    return o;
}

int runImport(int argc, char **argv)
{
    return runCommand(
        kCommand, argc, argv, 2, parseImportOptions, importUsage, [&](const ImportOptions &options) {
            // The module keeps hidden dialogs of its own: no display is needed for them.
            if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
                qputenv("QT_QPA_PLATFORM", "offscreen");
            return runInApplication(argc, argv, [&] {
                return runModuleCommand(
                    kCommand, options.session, options.lot,
                    [&](ModuleLibrary &module) {
                        const auto importar =
                            module.symbol<ImportarArquivoFunction>("CarcacaPesagemImportarArquivo");
                        // The third argument is 1 only when stderr is a terminal, which the usage
                        // text ties to printing progress there.
                        const int result = importar(options.file.toUtf8().constData(), options.lot,
                                                    ::isatty(STDERR_FILENO) ? 1 : 0);
                        // A failure the import could not say itself is said here.
                        module.check(QSqlDatabase::database(QLatin1String(kHostConnection), false),
                                     QString());
                        // The import's own return becomes the exit code only when check() found
                        // nothing. A kept failure throws HostError instead, and runModuleCommand
                        // turns it into the sentence and the code.
                        return result;
                    },
                    [](bool done) {
                        // Stopped before its commit, the import left nothing; after it, the lot
                        // and its file are there, whole, and the code says so.
                        if (done)
                            return AfterSignal(
                                QStringLiteral("a importação foi gravada inteira (o lote e o seu arquivo)."),
                                kSignalAfterImport);
                        // done is false when the import never ran or returned non-zero; with code
                        // 0 the exit is 128 + the signal's number.
                        return AfterSignal(QStringLiteral("nada foi gravado."));
                    });
            });
        });
}

} // namespace pesagem::launcher
