#include "launcher/Options.h"

#include <QDir>
#include <QStandardPaths>

#include <unistd.h>

namespace pesagem::launcher {

QString usage()
{
    return QStringLiteral(
        "Uso: pesagem [opções]\n"
        "Abre a janela de pesagem de carcaças.\n"
        "\n"
        "  --language 1|2|3   idioma da interface: 1 português, 2 espanhol, 3 inglês (padrão 1)\n"
        "  --company N        empresa padrão da sessão (padrão 1)\n"
        "  --modeless         abre a janela sem modo e espera até a última janela fechar\n"
        "  --db CONNINFO      usa um servidor PostgreSQL existente (cadeia de conexão libpq,\n"
        "                     por exemplo \"host=srv dbname=novra user=operador\");\n"
        "                     também pela variável PESAGEM_DB\n"
        "  --data-dir DIR     pasta do banco de dados privado (padrão: %1)\n"
        "  --version          mostra a versão\n"
        "  --help             mostra este texto\n")
        .arg(defaultDataDir());
}

QString versionText() { return QStringLiteral("pesagem " PESAGEM_VERSION "\n"); }

QString defaultDataDir()
{
    const QString env = qEnvironmentVariable("PESAGEM_DATA_DIR");
    if (!env.isEmpty())
        return env;
    if (::geteuid() == 0)
        return QStringLiteral("/var/lib/pesagem");
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/pesagem");
}

namespace {

QString valueOf(const QStringList &args, int &i)
{
    const QString &name = args.at(i);
    if (i + 1 >= args.size())
        throw UsageError{QStringLiteral("A opção %1 precisa de um valor.").arg(name)};
    return args.at(++i);
}

int integerOf(const QString &name, const QString &value, int min, int max)
{
    bool ok = false;
    const int n = value.toInt(&ok);
    if (!ok || n < min || n > max)
        throw UsageError{QStringLiteral("Valor inválido para %1: %2.").arg(name, value)};
    return n;
}

} // namespace

Options parseOptions(const QStringList &rawArgs)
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
    Options o;
    o.db = qEnvironmentVariable("PESAGEM_DB");
    o.dataDir = defaultDataDir();
    for (int i = 0; i < args.size(); ++i) {
        const QString arg = args.at(i);
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h"))
            o.help = true;
        else if (arg == QLatin1String("--version"))
            o.version = true;
        else if (arg == QLatin1String("--modeless"))
            o.modeless = true;
        else if (arg == QLatin1String("--language"))
            o.language = integerOf(arg, valueOf(args, i), 1, 3);
        else if (arg == QLatin1String("--company"))
            o.company = integerOf(arg, valueOf(args, i), 1, 999999);
        else if (arg == QLatin1String("--db"))
            o.db = valueOf(args, i);
        else if (arg == QLatin1String("--data-dir"))
            o.dataDir = valueOf(args, i);
        else
            throw UsageError{QStringLiteral("Opção desconhecida: %1.").arg(arg)};
    }
    if (o.dataDir.isEmpty())
        throw UsageError{QStringLiteral("A pasta do banco de dados privado não pode ser vazia.")};
    return o;
}

} // namespace pesagem::launcher
