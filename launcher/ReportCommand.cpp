#include "launcher/ReportCommand.h"

#include "host/Exports.h"
#include "launcher/ConnInfo.h"
#include "launcher/HostSession.h"
#include "launcher/Options.h"
#include "platform/pgserver/PrivateServer.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QSqlDatabase>

#include <dlfcn.h>

#include <cmath>
#include <cstdio>
#include <optional>

namespace pesagem::launcher {

namespace {

using pgserver::PrivateServer;
using pgserver::ServerError;

/// Name of the operator's database in the private cluster, and the account used there.
constexpr const char *kPrivateDatabase = "pesagem";
constexpr const char *kPrivateUser = "operador";

int fail(const QString &message, int code)
{
    std::fprintf(stderr, "pesagem: %s\n", qPrintable(message));
    return code;
}

QString valueOf(const QStringList &args, int &i)
{
    const QString &name = args.at(i);
    if (i + 1 >= args.size())
        throw UsageError{QStringLiteral("A opção %1 precisa de um valor.").arg(name)};
    return args.at(++i);
}

/// The module, loaded from beside this executable (or PESAGEM_MODULE_DIR), unloaded on every path.
class Modulo {
public:
    Modulo()
    {
        const QString dir =
            qEnvironmentVariable("PESAGEM_MODULE_DIR", QCoreApplication::applicationDirPath());
        const QString path = dir + QStringLiteral("/libcarcacapesagem.so");
        m_handle = ::dlopen(path.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
        if (!m_handle)
            throw HostError{QStringLiteral("Não foi possível carregar o módulo %1: %2")
                                .arg(path, QString::fromLocal8Bit(::dlerror())),
                            kLibraryFailed};
    }
    ~Modulo() { ::dlclose(m_handle); }
    Modulo(const Modulo &) = delete;
    Modulo &operator=(const Modulo &) = delete;

    template <typename F> F symbol(const char *name) const
    {
        void *p = ::dlsym(m_handle, name);
        if (!p)
            throw HostError{QStringLiteral("O módulo não exporta %1.").arg(QLatin1String(name)),
                            kLibraryFailed};
        return reinterpret_cast<F>(p);
    }

private:
    void *m_handle = nullptr;
};

/// Hands the session to the module and has it write the report; returns its pages.
int escreveRomaneio(QSqlDatabase &db, const ReportOptions &o)
{
    Modulo modulo;
    const auto dbSync = modulo.symbol<DBSyncFunction>("DBSync");
    const auto libExit = modulo.symbol<LibExitFunction>("LibExit");
    const auto ultimoErro = modulo.symbol<UltimoErroFunction>("CarcacaPesagemUltimoErro");
    const auto romaneio = modulo.symbol<RomaneioFunction>("CarcacaPesagemRomaneio");
    auto check = [&](const QString &step) {
        const QString error = QString::fromUtf8(ultimoErro());
        if (!error.isEmpty()) {
            libExit();
            throw HostError{step.isEmpty() ? error : QStringLiteral("%1: %2").arg(step, error),
                            kModuleFailed};
        }
    };
    dbSync(nullptr, &db, nullptr);
    check(QStringLiteral("O módulo recusou a sessão"));
    const QByteArray arquivo = QFileInfo(o.output).absoluteFilePath().toUtf8();
    const int paginas = romaneio(o.lot, o.company, arquivo.constData());
    check(QString());
    libExit();
    return paginas;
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
               "inexistente, arquivo que não pode ser gravado); 1 outro erro.\n")
        .arg(defaultDataDir());
}

ReportOptions parseReportOptions(const QStringList &rawArgs)
{
    // --name=value is the same as --name value.
    QStringList args;
    for (const QString &a : rawArgs) {
        const int eq = a.indexOf(QLatin1Char('='));
        if (a.startsWith(QLatin1String("--")) && eq > 2)
            args << a.left(eq) << a.mid(eq + 1);
        else
            args << a;
    }
    ReportOptions o;
    o.db = qEnvironmentVariable("PESAGEM_DB");
    o.dataDir = defaultDataDir();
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
        } else if (arg == QLatin1String("--company")) {
            const QString v = valueOf(args, i);
            bool ok = false;
            const int n = v.toInt(&ok);
            if (!ok || n < 1 || n > 999999)
                throw UsageError{QStringLiteral("Valor inválido para --company: %1.").arg(v)};
            o.company = n;
        } else if (arg == QLatin1String("--db")) {
            o.db = valueOf(args, i);
        } else if (arg == QLatin1String("--data-dir")) {
            o.dataDir = valueOf(args, i);
        } else {
            throw UsageError{QStringLiteral("Opção desconhecida: %1.").arg(arg)};
        }
    }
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

    // No window is opened: without a display the report is drawn offscreen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("pesagem"));

    std::optional<PrivateServer> server;
    struct Encerra {
        std::optional<PrivateServer> &server;
        ~Encerra()
        {
            if (QSqlDatabase::contains(QLatin1String(kHostConnection))) {
                QSqlDatabase::database(QLatin1String(kHostConnection), false).close();
                QSqlDatabase::removeDatabase(QLatin1String(kHostConnection));
            }
            // Only a server this run started is stopped, and only when no other pesagem still
            // works on it.
            if (server && server->startedHere()) {
                try {
                    if (server->otherSessions() == 0)
                        server->stop();
                } catch (const ServerError &e) {
                    std::fprintf(stderr, "pesagem: %s\n", e.what());
                }
            }
        }
    } encerra{server};

    try {
        ConnInfo info;
        if (options.db.isEmpty()) {
            server.emplace(options.dataDir, PrivateServer::Mode::Operator);
            server->start();
            if (!server->databaseExists(QLatin1String(kPrivateDatabase)))
                server->createEnterpriseDatabase(QLatin1String(kPrivateDatabase), true);
            info =
                parseConnInfo(server->connInfo(QLatin1String(kPrivateDatabase), QLatin1String(kPrivateUser)));
        } else {
            info = parseConnInfo(options.db);
        }
        Options sessao;
        sessao.company = options.company > 0 ? options.company : 1;
        int paginas = 0;
        {
            QSqlDatabase db = openHostConnection(info, sessao.company);
            writeHandoverRows(db, info, sessao);
            paginas = escreveRomaneio(db, options);
            db.close();
        }
        QSqlDatabase::removeDatabase(QLatin1String(kHostConnection));
        std::printf("%s: %d %s\n", qPrintable(QFileInfo(options.output).absoluteFilePath()), paginas,
                    paginas == 1 ? "página" : "páginas");
        return kOk;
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
