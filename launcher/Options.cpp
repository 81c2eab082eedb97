/*
 * Holds the option defaults and the one reader every command uses. splitOptionValues first turns
 * "--name=value" into two arguments. OptionReader then walks them with a cursor that next() and
 * value() advance, and integer() and lot() check the value before returning it. sessionOption
 * handles the options all commands share and refuses anything else, so each parser tests its own
 * options first and hands the rest over.
 */
#include "launcher/Options.h"

#include "launcher/ConnInfo.h"

#include <QDir>
#include <QStandardPaths>

#include <cmath>

#include <unistd.h>

namespace pesagem::launcher {

QString usage()
{
    return QStringLiteral(
               "Uso: pesagem [opções]\n"
               "     pesagem import ARQUIVO --lot ID [opções]\n"
               "     pesagem report --lot ID -o ARQUIVO.pdf [opções]\n"
               "     pesagem verify --lot ID [opções]\n"
               "Abre a janela de pesagem de carcaças; os subcomandos trabalham sem janela:\n"
               "\n"
               "  import             importa o arquivo da balança para um lote de abate\n"
               "  report             grava o romaneio de abate de um lote em PDF\n"
               "  verify             confere o registro de pesagem de um lote\n"
               "\n"
               "Cada subcomando tem o seu --help (pesagem import --help). Opções da janela:\n"
               "\n"
               "  --language 1|2|3   idioma da interface: 1 português, 2 espanhol, 3 inglês (padrão 1)\n"
               "  --company N        empresa padrão da sessão (padrão 1)\n"
               "  --modeless         abre a janela sem modo e espera até a última janela fechar\n"
               "  --db CONNINFO      usa um servidor PostgreSQL existente (cadeia de conexão libpq,\n"
               "                     \"host=srv dbname=novra user=operador\" ou a URI\n"
               "                     \"postgresql://operador@srv/novra\"); também pela variável\n"
               "                     PESAGEM_DB; a senha vai em PGPASSWORD, em ~/.pgpass ou em\n"
               "                     PESAGEM_DB, nunca em --db\n"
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
    // PESAGEM_VERSION is joined to the literal at compile time, so the build must define it as a
    // string literal.
    return QStringLiteral("pesagem " PESAGEM_VERSION "\n");
}

QString defaultDataDir()
{
    const QString env = qEnvironmentVariable("PESAGEM_DATA_DIR");
    if (!env.isEmpty())
        return env;
    // The effective user id decides, so a process running with root's effective id uses the system
    // folder.
    if (::geteuid() == 0)
        return QStringLiteral("/var/lib/pesagem");
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/pesagem");
}

namespace {

/// Whether a connection string names a password, in either form (a string that is not one is
/// judged later, but a password in it is found all the same).
bool hasPassword(const QString &conninfo)
{
    return !passwordsIn(conninfo).isEmpty();
}

// Splits at the first '=' only, so "--db=host=srv dbname=novra" becomes "--db" and "host=srv
// dbname=novra". The test eq > 2 needs a name after "--". "--=x" and single-dash forms such as
// "-o=x" pass whole.
QStringList splitOptionValues(const QStringList &rawArgs)
{
    QStringList args;
    for (const QString &a : rawArgs) {
        const qsizetype eq = a.indexOf(QLatin1Char('='));
        if (a.startsWith(QLatin1String("--")) && eq > 2)
            args << a.left(eq) << a.mid(eq + 1);
        else
            args << a;
    }
    return args;
}

} // namespace

OptionReader::OptionReader(const QStringList &args) : m_args(splitOptionValues(args)) {}

bool OptionReader::next()
{
    // m_at starts at -1, so the first call moves to index 0; past the last argument the cursor
    // stays where it is.
    if (m_at + 1 >= m_args.size())
        return false;
    ++m_at;
    return true;
}

bool OptionReader::isOperand() const
{
    // Anything starting with '-' is an option except "-" itself, so a file named "-x" must be
    // given as a path such as "./-x".
    return !current().startsWith(QLatin1Char('-')) || current() == QLatin1String("-");
}

QString OptionReader::value()
{
    // The next argument is taken even when it looks like an option, so "-o --lot" names a file
    // "--lot".
    if (m_at + 1 >= m_args.size())
        throw UsageError{QStringLiteral("A opção %1 precisa de um valor.").arg(current())};
    return m_args.at(++m_at);
}

int OptionReader::integer(int min, int max)
{
    // Read before value() advances the cursor, since current() then returns the value.
    const QString name = current();
    const QString text = value();
    bool ok = false;
    const int n = text.toInt(&ok);
    // Bounds are inclusive: with (1, 999999), "0", "abc" and "1000000" are all refused.
    if (!ok || n < min || n > max)
        throw UsageError{QStringLiteral("Valor inválido para %1: %2.").arg(name, text)};
    return n;
}

double OptionReader::lot()
{
    const QString name = current();
    const QString text = value();
    bool ok = false;
    const double lot = text.toDouble(&ok);
    // Refuses fractions and values below 1, such as "2.5" or "0". The 1e15 cap keeps the number
    // where a double holds every whole number exactly.
    if (!ok || lot < 1 || lot != std::floor(lot) || lot > 1e15)
        throw UsageError{QStringLiteral("Valor inválido para %1: %2.").arg(name, text)};
    return lot;
}

void OptionReader::sessionOption(Options &o)
{
    if (is("--company")) {
        // The lowest value accepted here is 1, so a company of 0 never comes from the command
        // line.
        o.company = integer(1, 999999);
    } else if (is("--db")) {
        o.db = value();
        // A command line is visible to every user of the machine (ps, /proc). The sentence never
        // repeats the string.
        if (hasPassword(o.db))
            throw UsageError{
                QStringLiteral("A senha não pode ir em --db, onde qualquer usuário da máquina a vê; "
                               "informe-a em PGPASSWORD, em ~/.pgpass ou na cadeia de PESAGEM_DB.")};
    } else if (is("--data-dir")) {
        o.dataDir = value();
        // An empty value comes from "--data-dir=" or an empty argument.
        if (o.dataDir.isEmpty())
            throw UsageError{QStringLiteral("A pasta do banco de dados privado não pode ser vazia.")};
    } else {
        unknown();
    }
}

void OptionReader::unknown() const
{
    throw UsageError{QStringLiteral("Opção desconhecida: %1.").arg(current())};
}

Options defaultOptions()
{
    Options o;
    // Empty when unset, which Options takes as the private database.
    o.db = qEnvironmentVariable("PESAGEM_DB");
    o.dataDir = defaultDataDir();
    return o;
}

Options sessionOfLot()
{
    Options o = defaultOptions();
    o.company = 0;
    return o;
}

Options parseOptions(const QStringList &rawArgs)
{
    // Accepts no operands: an argument that is no window option reaches sessionOption, so "pesagem
    // foo" fails with "Opção desconhecida: foo.".
    Options o = defaultOptions();
    OptionReader args(rawArgs);
    while (args.next()) {
        if (args.isHelp())
            o.help = true;
        else if (args.is("--version"))
            o.version = true;
        else if (args.is("--modeless"))
            o.modeless = true;
        else if (args.is("--language"))
            o.language = args.integer(1, 3);
        else
            args.sessionOption(o);
    }
    return o;
}

} // namespace pesagem::launcher
