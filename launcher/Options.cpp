#include "launcher/Options.h"

#include "launcher/ConnInfo.h"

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
               "                     também pela variável PESAGEM_DB; a senha vai em PGPASSWORD,\n"
               "                     em ~/.pgpass ou em PESAGEM_DB, nunca em --db\n"
               "  --data-dir DIR     pasta do banco de dados privado (padrão: %1); usada só quando\n"
               "                     vazia ou já do pesagem\n"
               "  --version          mostra a versão\n"
               "  --help             mostra este texto\n"
               "\n"
               "Uma estação de pesagem ligada ao indicador da balança (serial ou TCP, nas colunas\n"
               "balanca_* de NOVRA_PCP.PARAMETRO_BALANCA) mostra o peso lido ao lado do lote; F5 ou\n"
               "\"Capturar Peso\" o grava no Peso1 ou Peso2 atual. O simulador de indicador\n"
               "pesagem-balanca serve esse peso sem balança: pesagem-balanca --tcp 4001 alimenta a\n"
               "estação de demonstração (veja pesagem-balanca --help).\n")
        .arg(defaultDataDir());
}

QString versionText()
{
    return QStringLiteral("pesagem " PESAGEM_VERSION "\n");
}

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

/// Whether a connection string names a password (a string that is not one is judged later).
bool hasPassword(const QString &conninfo)
{
    try {
        return parseConnInfo(conninfo).hasKey(QStringLiteral("password"));
    } catch (const ConnInfoError &) {
        return conninfo.contains(QLatin1String("password"));
    }
}

} // namespace

QStringList splitOptionValues(const QStringList &rawArgs)
{
    QStringList args;
    for (const QString &a : rawArgs) {
        const int eq = a.indexOf(QLatin1Char('='));
        if (a.startsWith(QLatin1String("--")) && eq > 2)
            args << a.left(eq) << a.mid(eq + 1);
        else
            args << a;
    }
    return args;
}

Options defaultOptions()
{
    Options o;
    o.db = qEnvironmentVariable("PESAGEM_DB");
    o.dataDir = defaultDataDir();
    return o;
}

bool parseSharedOption(const QStringList &args, int &i, Options &o)
{
    const QString arg = args.at(i);
    if (arg == QLatin1String("--language")) {
        o.language = integerOf(arg, valueOf(args, i), 1, 3);
    } else if (arg == QLatin1String("--company")) {
        o.company = integerOf(arg, valueOf(args, i), 1, 999999);
    } else if (arg == QLatin1String("--db")) {
        o.db = valueOf(args, i);
        // A command line is visible to every user of the machine (ps, /proc).
        if (hasPassword(o.db))
            throw UsageError{
                QStringLiteral("A senha não pode ir em --db, onde qualquer usuário da máquina a vê; "
                               "informe-a em PGPASSWORD, em ~/.pgpass ou na cadeia de PESAGEM_DB.")};
    } else if (arg == QLatin1String("--data-dir")) {
        o.dataDir = valueOf(args, i);
        if (o.dataDir.isEmpty())
            throw UsageError{QStringLiteral("A pasta do banco de dados privado não pode ser vazia.")};
    } else {
        return false;
    }
    return true;
}

Options parseOptions(const QStringList &rawArgs)
{
    const QStringList args = splitOptionValues(rawArgs);
    Options o = defaultOptions();
    for (int i = 0; i < args.size(); ++i) {
        const QString arg = args.at(i);
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h"))
            o.help = true;
        else if (arg == QLatin1String("--version"))
            o.version = true;
        else if (arg == QLatin1String("--modeless"))
            o.modeless = true;
        else if (!parseSharedOption(args, i, o))
            throw UsageError{QStringLiteral("Opção desconhecida: %1.").arg(arg)};
    }
    if (o.dataDir.isEmpty())
        throw UsageError{QStringLiteral("A pasta do banco de dados privado não pode ser vazia.")};
    return o;
}

} // namespace pesagem::launcher
