#include "launcher/ReportCommand.h"

#include "host/Exports.h"
#include "launcher/HostSession.h"
#include "launcher/ModuleCommand.h"
#include "launcher/Options.h"
#include "launcher/RuntimeDir.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>

#include <cmath>
#include <cstdio>

namespace pesagem::launcher {

namespace {

int fail(const QString &message, int code)
{
    return failCommand("pesagem", message, code);
}

QString valueOf(const QStringList &args, int &i)
{
    const QString &name = args.at(i);
    if (i + 1 >= args.size())
        throw UsageError{QStringLiteral("A opção %1 precisa de um valor.").arg(name)};
    return args.at(++i);
}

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
               "  --db CONNINFO      usa um servidor PostgreSQL existente (cadeia de conexão libpq);\n"
               "                     também pela variável PESAGEM_DB\n"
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
    const QStringList args = splitOptionValues(rawArgs);
    ReportOptions o;
    // --company, --db and --data-dir as every command reads them (a password in --db refused).
    Options sessao = defaultOptions();
    bool empresa = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString arg = args.at(i);
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            o.help = true;
        } else if (arg == QLatin1String("--lot")) {
            const QString v = valueOf(args, i);
            bool ok = false;
            const double lot = v.toDouble(&ok);
            if (!ok || lot < 1 || lot != std::floor(lot) || lot > 1e15)
                throw UsageError{QStringLiteral("Valor inválido para --lot: %1.").arg(v)};
            o.lot = lot;
        } else if (arg == QLatin1String("-o") || arg == QLatin1String("--output")) {
            o.output = valueOf(args, i);
        } else if (arg != QLatin1String("--language") && parseSharedOption(args, i, sessao)) {
            empresa = empresa || arg == QLatin1String("--company");
        } else {
            throw UsageError{QStringLiteral("Opção desconhecida: %1.").arg(arg)};
        }
    }
    o.company = empresa ? sessao.company : 0;
    o.db = sessao.db;
    o.dataDir = sessao.dataDir;
    if (o.help)
        return o;
    if (o.lot == 0)
        throw UsageError{QStringLiteral("Falta o lote (--lot ID).")};
    if (o.output.isEmpty())
        throw UsageError{QStringLiteral("Falta o arquivo PDF (-o ARQUIVO.pdf).")};
    if (o.dataDir.isEmpty())
        throw UsageError{QStringLiteral("A pasta do banco de dados privado não pode ser vazia.")};
    return o;
}

int runReportCommand(int argc, char **argv)
{
    QStringList args;
    for (int i = 2; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    ReportOptions options;
    try {
        options = parseReportOptions(args);
    } catch (const UsageError &e) {
        return fail(e.message + QStringLiteral(" Veja pesagem report --help."), kUsage);
    }
    if (options.help) {
        std::fputs(qPrintable(reportUsage()), stdout);
        return kOk;
    }

    ensureRuntimeDir();
    quietQtMessages();
    // No window is opened: without a display the report is drawn offscreen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("pesagem"));

    // The session works for --company, by default for the lot's own company.
    Options sessao;
    sessao.company = options.company;
    sessao.db = options.db;
    sessao.dataDir = options.dataDir;
    const QString caminho = QFileInfo(options.output).absoluteFilePath();
    bool escreveu = false;
    return runModuleCommand(
        "pesagem", sessao, options.lot,
        [&](ModuleLibrary &module) {
            const auto romaneio = module.symbol<RomaneioFunction>("CarcacaPesagemRomaneio");
            escreveu = true;
            const int paginas = romaneio(options.lot, options.company, caminho.toUtf8().constData());
            module.check(QSqlDatabase::database(QLatin1String(kHostConnection), false), QString());
            std::printf("%s: %d %s\n", qPrintable(caminho), paginas, paginas == 1 ? "página" : "páginas");
            return int(kOk);
        },
        [&](bool done) {
            if (done)
                return QStringLiteral("o romaneio já estava gravado.");
            // Half a report is no report.
            if (escreveu)
                QFile::remove(caminho);
            return QStringLiteral("o romaneio não foi gravado.");
        });
}

} // namespace pesagem::launcher
