#include "launcher/ImportCommand.h"

#include "host/Exports.h"
#include "launcher/ModuleCommand.h"
#include "launcher/RuntimeDir.h"

#include <QApplication>

#include <cstdio>
#include <unistd.h>

namespace pesagem::launcher {

namespace {

int fail(const QString &message, int code)
{
    return failCommand("pesagem import", message, code);
}

} // namespace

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
               "  --db CONNINFO      usa um servidor PostgreSQL existente; também PESAGEM_DB\n"
               "  --data-dir DIR     pasta do banco de dados privado (padrão: %1)\n"
               "  --help             mostra este texto\n"
               "\n"
               "Códigos de saída: 0 lote gravado e arquivo guardado; 2 opções inválidas; 3 banco privado\n"
               "indisponível; 4 conexão recusada; 5 módulo ausente; 6 sessão recusada pelo módulo;\n"
               "8 empresa inexistente ou não permitida (a do lote também); 9 arquivo inutilizável\n"
               "(inexistente, pasta, não é um arquivo comum, ilegível, vazio, maior que 16 MiB, não é\n"
               "texto); 10 arquivo ou lote recusado por uma verificação; 11 o banco recusou a gravação\n"
               "(nada gravado); 12 lote gravado, mas o arquivo não foi guardado; 129, 130, 143\n"
               "encerrado por SIGHUP, SIGINT, SIGTERM (nada gravado); 1 outra falha.\n")
        .arg(defaultDataDir());
}

ImportOptions parseImportOptions(const QStringList &rawArgs)
{
    ImportOptions o;
    QStringList sessao;
    bool temLote = false;
    for (int i = 0; i < rawArgs.size(); ++i) {
        QString arg = rawArgs.at(i);
        QString valor;
        const qsizetype eq = arg.indexOf(u'=');
        const bool comIgual = arg.startsWith(QLatin1String("--")) && eq > 2;
        if (comIgual) {
            valor = arg.mid(eq + 1);
            arg = arg.left(eq);
        }
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            o.help = true;
        } else if (arg == QLatin1String("--lot")) {
            if (!comIgual) {
                if (i + 1 >= rawArgs.size())
                    throw UsageError{QStringLiteral("A opção --lot precisa de um valor.")};
                valor = rawArgs.at(++i);
            }
            bool ok = false;
            o.lote = valor.toDouble(&ok);
            if (!ok || o.lote <= 0 || o.lote != double(qint64(o.lote)))
                throw UsageError{QStringLiteral("Valor inválido para --lot: %1.").arg(valor)};
            temLote = true;
        } else if (arg.startsWith(QLatin1String("-")) && arg != QLatin1String("-")) {
            sessao << arg;
            if (comIgual)
                sessao << valor;
            else if (arg != QLatin1String("--modeless") && i + 1 < rawArgs.size())
                sessao << rawArgs.at(++i);
        } else if (o.arquivo.isEmpty()) {
            o.arquivo = rawArgs.at(i);
        } else {
            throw UsageError{QStringLiteral("Argumento a mais: %1.").arg(rawArgs.at(i))};
        }
    }
    for (const QString &s : sessao)
        if (s == QLatin1String("--modeless") || s == QLatin1String("--language"))
            throw UsageError{QStringLiteral("Opção desconhecida: %1.").arg(s)};
    o.sessao = parseOptions(sessao);
    // Without --company the session works for the lot's own company.
    if (!sessao.contains(QLatin1String("--company")))
        o.sessao.company = 0;
    if (o.help)
        return o;
    if (o.arquivo.isEmpty())
        throw UsageError{QStringLiteral("Falta o arquivo a importar.")};
    if (!temLote)
        throw UsageError{QStringLiteral("Falta a opção --lot.")};
    return o;
}

int runImport(int argc, char **argv)
{
    QStringList args;
    for (int i = 2; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    ImportOptions options;
    try {
        options = parseImportOptions(args);
    } catch (const UsageError &e) {
        return fail(e.message + QStringLiteral(" Veja pesagem import --help."), kUsage);
    }
    if (options.help) {
        std::fputs(qPrintable(importUsage()), stdout);
        return kOk;
    }

    ensureRuntimeDir();
    quietQtMessages();
    // The module keeps hidden dialogs of its own: no display is needed for them.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("pesagem"));
    return runModuleCommand(
        "pesagem import", options.sessao, options.lote,
        [&](ModuleLibrary &module) {
            const auto importar = module.symbol<ImportarArquivoFunction>("CarcacaPesagemImportarArquivo");
            return importar(options.arquivo.toUtf8().constData(), options.lote,
                            ::isatty(STDERR_FILENO) ? 1 : 0);
        },
        [](bool done) {
            return done ? QStringLiteral("a importação já tinha terminado.")
                        : QStringLiteral("nada foi gravado.");
        });
}

} // namespace pesagem::launcher
