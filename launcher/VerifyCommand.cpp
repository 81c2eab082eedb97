/*
 * Implements `pesagem verify`, which runs the module's check of a lot without a window. runVerify
 * gives runCommand the parser and the usage text. Its action picks the offscreen platform when no
 * display is named, starts the application, and hands runModuleCommand the session options, the
 * lot and the work to do. That work calls the CarcacaPesagemVerificar export, then passes the host
 * connection to module.check. The count of differences the export returns decides the exit code: 0
 * gives kOk, any other value gives kRecordDiffers.
 */
#include "launcher/VerifyCommand.h"

#include "host/Exports.h"
#include "launcher/Command.h"
#include "launcher/HostSession.h"
#include "launcher/ModuleCommand.h"

#include <QSqlDatabase>

namespace pesagem::launcher {

namespace {

constexpr char kCommand[] = "pesagem verify";

} // namespace

// %1 is filled with defaultDataDir(), so the help shows the folder this machine would use.
QString verifyUsage()
{
    return QStringLiteral(
               "Uso: pesagem verify --lot ID [opções]\n"
               "Confere o registro de pesagem do lote: lista os pesos registrados na ordem da sua\n"
               "cadeia, confere o hash de cada registro e o elo com o anterior, e compara cada peso\n"
               "gravado com o último registro do seu lado.\n"
               "\n"
               "  --lot ID           número do lote (ID_LOTE_ABATE)\n"
               "  --company N        empresa da sessão (padrão: a empresa do lote)\n"
               "  --db CONNINFO      usa um servidor PostgreSQL existente (cadeia de conexão libpq,\n"
               "                     chave=valor ou URI, sem senha); também pela variável PESAGEM_DB\n"
               "  --data-dir DIR     pasta do banco de dados privado (padrão: %1)\n"
               "  --help             mostra este texto\n"
               "\n"
               "Saída: um registro por linha, cada divergência encontrada e o resultado.\n"
               "Códigos de saída: 0 registro íntegro e pesos conferidos; 9 divergências (pesos que\n"
               "diferem do seu registro, elos rompidos); 2 opções inválidas; 3 banco privado\n"
               "indisponível; 4 conexão recusada; 5 módulo ausente; 6 o módulo não conferiu (lote\n"
               "inexistente); 8 empresa inexistente ou não permitida; 129, 130, 143 encerrado por\n"
               "SIGHUP, SIGINT, SIGTERM; 1 outro erro.\n")
        .arg(defaultDataDir());
}

// Options may come in any order, and a later --lot replaces an earlier one. Every option other
// than --help and --lot goes to sessionOption.
VerifyOptions parseVerifyOptions(const QStringList &rawArgs)
{
    VerifyOptions o;
    OptionReader args(rawArgs);
    while (args.next()) {
        if (args.isHelp())
            o.help = true;
        else if (args.is("--lot"))
            o.lot = args.lot();
        else
            args.sessionOption(o.session);
    }
    // Returning here lets `verify --help` succeed without a lot.
    if (o.help)
        return o;
    // A lot of 0 is the field's default, so it means --lot was never given.
    if (o.lot == 0)
        throw UsageError{QStringLiteral("Falta o lote (--lot ID).")};
    return o;
}

int runVerify(int argc, char **argv)
{
    return runCommand(
        kCommand, argc, argv, 2, parseVerifyOptions, verifyUsage, [&](const VerifyOptions &options) {
            // No window is opened.
            if (noDisplayNamed())
                qputenv("QT_QPA_PLATFORM", "offscreen");
            return runInApplication(argc, argv, [&] {
                return runModuleCommand(
                    kCommand, options.session, options.lot,
                    [&](ModuleLibrary &module) {
                        const auto verificar = module.symbol<VerificarFunction>("CarcacaPesagemVerificar");
                        // The export's result is read as the number of differences found, and 0
                        // means the record is whole.
                        const int diferencas = verificar(options.lot);
                        // The connection is looked up with open set to false, so a closed
                        // connection is not reopened by the lookup.
                        module.check(QSqlDatabase::database(QLatin1String(kHostConnection), false),
                                     QString());
                        return diferencas == 0 ? int(kOk) : int(kRecordDiffers);
                    },
                    [](bool) { return QStringLiteral("a verificação foi interrompida."); });
            });
        });
}

} // namespace pesagem::launcher
