#include "launcher/ImportCommand.h"

#include "host/Exports.h"
#include "launcher/HostSession.h"
#include "platform/pgserver/PrivateServer.h"

#include <QApplication>
#include <QSqlDatabase>

#include <cstdio>
#include <dlfcn.h>
#include <optional>
#include <unistd.h>

namespace pesagem::launcher {

using pgserver::PrivateServer;
using pgserver::ServerError;

namespace {

int fail(const QString &message, int code)
{
    std::fprintf(stderr, "pesagem import: %s\n", qPrintable(message));
    return code;
}

/// stderr carries the import's messages, one line each: Qt's own notes (warnings of the
/// offscreen platform, of the driver) are left out unless PESAGEM_DEBUG is set.
void mensagemQt(QtMsgType tipo, const QMessageLogContext &, const QString &texto)
{
    if (tipo == QtCriticalMsg || tipo == QtFatalMsg || qEnvironmentVariableIsSet("PESAGEM_DEBUG"))
        std::fprintf(stderr, "%s\n", qPrintable(texto));
}

constexpr const char *kPrivateDatabase = "pesagem";
constexpr const char *kPrivateUser = "operador";

} // namespace

QString importUsage()
{
    return QStringLiteral(
               "Uso: pesagem import ARQUIVO --lot ID [--company N] [--db CONNINFO] [--data-dir DIR]\n"
               "Importa o arquivo da balança para o lote de abate ID (ID_LOTE_ABATE), sem janela, com o\n"
               "leiaute de importação da empresa da sessão. As mensagens saem em stderr, uma por linha;\n"
               "o andamento também, quando stderr é um terminal.\n"
               "\n"
               "  --lot ID           o lote de abate (obrigatório)\n"
               "  --company N        empresa da sessão, cujo leiaute e parâmetros valem (padrão 1)\n"
               "  --db CONNINFO      usa um servidor PostgreSQL existente; também PESAGEM_DB\n"
               "  --data-dir DIR     pasta do banco de dados privado (padrão: %1)\n"
               "  --help             mostra este texto\n"
               "\n"
               "Códigos de saída: 0 lote gravado e arquivo guardado; 2 opções inválidas; 3 banco privado\n"
               "indisponível; 4 conexão recusada; 5 módulo ausente; 6 sessão recusada pelo módulo;\n"
               "8 arquivo inutilizável (inexistente, pasta, ilegível, vazio, não é texto); 9 arquivo ou\n"
               "lote recusado por uma verificação; 10 o banco recusou a gravação (nada gravado);\n"
               "11 lote gravado, mas o arquivo não foi guardado; 1 outra falha.\n")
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

    qInstallMessageHandler(mensagemQt);
    // The module keeps hidden dialogs of its own: no display is needed for them.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("pesagem"));

    std::optional<PrivateServer> server;
    struct StopServer {
        std::optional<PrivateServer> &server;
        ~StopServer()
        {
            if (QSqlDatabase::contains(QLatin1String(kHostConnection))) {
                QSqlDatabase::database(QLatin1String(kHostConnection), false).close();
                QSqlDatabase::removeDatabase(QLatin1String(kHostConnection));
            }
            if (server && server->startedHere()) {
                try {
                    if (server->otherSessions() == 0)
                        server->stop();
                } catch (const ServerError &e) {
                    std::fprintf(stderr, "pesagem import: %s\n", e.what());
                }
            }
        }
    } stopServer{server};

    try {
        ConnInfo info;
        if (options.sessao.db.isEmpty()) {
            server.emplace(options.sessao.dataDir, PrivateServer::Mode::Operator);
            server->start();
            if (!server->databaseExists(QLatin1String(kPrivateDatabase)))
                server->createEnterpriseDatabase(QLatin1String(kPrivateDatabase), true);
            info =
                parseConnInfo(server->connInfo(QLatin1String(kPrivateDatabase), QLatin1String(kPrivateUser)));
        } else {
            info = parseConnInfo(options.sessao.db);
        }
        int resultado = kUnexpected;
        {
            QSqlDatabase db = openHostConnection(info, options.sessao.company);
            writeHandoverRows(db, info, options.sessao);

            const QString dir =
                qEnvironmentVariable("PESAGEM_MODULE_DIR", QCoreApplication::applicationDirPath());
            const QString caminho = dir + QStringLiteral("/libcarcacapesagem.so");
            void *lib = ::dlopen(caminho.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
            if (!lib)
                return fail(QStringLiteral("Não foi possível carregar o módulo %1: %2")
                                .arg(caminho, QString::fromLocal8Bit(::dlerror())),
                            kLibraryFailed);
            struct Fecha {
                void *lib;
                ~Fecha() { ::dlclose(lib); }
            } fecha{lib};
            const auto dbSync = reinterpret_cast<DBSyncFunction>(::dlsym(lib, "DBSync"));
            const auto libExit = reinterpret_cast<LibExitFunction>(::dlsym(lib, "LibExit"));
            const auto ultimoErro =
                reinterpret_cast<UltimoErroFunction>(::dlsym(lib, "CarcacaPesagemUltimoErro"));
            const auto importar =
                reinterpret_cast<ImportarArquivoFunction>(::dlsym(lib, "CarcacaPesagemImportarArquivo"));
            if (!dbSync || !libExit || !ultimoErro || !importar)
                return fail(QStringLiteral("O módulo %1 não tem as exportações da importação.").arg(caminho),
                            kLibraryFailed);

            dbSync(nullptr, &db, nullptr);
            const QString erro = QString::fromUtf8(ultimoErro());
            if (!erro.isEmpty()) {
                libExit();
                return fail(QStringLiteral("O módulo recusou a sessão: %1").arg(erro), kModuleFailed);
            }
            resultado =
                importar(options.arquivo.toUtf8().constData(), options.lote, ::isatty(STDERR_FILENO) ? 1 : 0);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            libExit();
            db.close();
        }
        QSqlDatabase::removeDatabase(QLatin1String(kHostConnection));
        return resultado;
    } catch (const ServerError &e) {
        return fail(QString::fromUtf8(e.what()), kServerFailed);
    } catch (const ConnInfoError &e) {
        return fail(e.message, kConnectionFailed);
    } catch (const HostError &e) {
        return fail(e.message, e.code);
    } catch (const std::exception &e) {
        return fail(QString::fromUtf8(e.what()), kUnexpected);
    }
}

} // namespace pesagem::launcher
