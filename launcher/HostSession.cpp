#include "launcher/HostSession.h"

#include "host/Exports.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimer>
#include <QWidget>

#include <dlfcn.h>

#include <algorithm>

namespace pesagem::launcher {

namespace {

QString firstLineOf(const QString &text)
{
    for (const QString &l : text.split(QLatin1Char('\n')))
        if (!l.trimmed().isEmpty())
            return l.trimmed();
    return text.trimmed();
}

void execOrThrow(QSqlQuery &q, const QString &what, const QString &unprepared = {})
{
    if (!(unprepared.isEmpty() ? q.exec() : q.exec(unprepared)))
        throw HostError{QStringLiteral("%1: %2").arg(what, firstLineOf(q.lastError().text())),
                        kConnectionFailed};
}

/// dlopen handle closed on every path.
class Library {
public:
    explicit Library(const QString &path)
    {
        m_handle = ::dlopen(path.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
        if (!m_handle)
            throw HostError{QStringLiteral("Não foi possível carregar o módulo %1: %2")
                                .arg(path, QString::fromLocal8Bit(::dlerror())),
                            kLibraryFailed};
    }
    ~Library()
    {
        if (m_handle)
            ::dlclose(m_handle);
    }
    Library(const Library &) = delete;
    Library &operator=(const Library &) = delete;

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

} // namespace

QSqlDatabase openHostConnection(const ConnInfo &info, int company)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QLatin1String(kHostConnection));
    if (!db.isValid())
        throw HostError{QStringLiteral("O driver QPSQL do Qt não está instalado (pacote libqt6sql6-psql)."),
                        kConnectionFailed};
    QStringList options;
    for (const auto &[key, value] : info.pairs) {
        if (key == QLatin1String("host") || key == QLatin1String("hostaddr"))
            db.setHostName(value);
        else if (key == QLatin1String("port"))
            db.setPort(value.toInt());
        else if (key == QLatin1String("dbname"))
            db.setDatabaseName(value);
        else if (key == QLatin1String("user"))
            db.setUserName(value);
        else if (key == QLatin1String("password"))
            db.setPassword(value);
        else
            options << key + QLatin1Char('=') + value;
    }
    db.setConnectOptions(options.join(QLatin1Char(';')));
    if (!db.open())
        throw HostError{
            QStringLiteral("O banco de dados recusou a conexão: %1")
                .arg(firstLineOf(db.lastError().databaseText().isEmpty() ? db.lastError().text()
                                                                         : db.lastError().databaseText())),
            kConnectionFailed};
    // Neither statement can be prepared by the server; the company is a number of our own.
    QSqlQuery q(db);
    execOrThrow(q, QStringLiteral("Não foi possível preparar a sessão"),
                QStringLiteral("SET DateStyle TO ISO, DMY"));
    // The driver switches every session it opens to UTC; the server's clock reads local time.
    execOrThrow(q, QStringLiteral("Não foi possível preparar a sessão"),
                QStringLiteral("SET TIME ZONE LOCAL"));
    execOrThrow(q, QStringLiteral("Não foi possível escolher a empresa da sessão"),
                QStringLiteral("CALL novra.pkg_novra_set_empresa(%1)").arg(company));
    return db;
}

void writeHandoverRows(QSqlDatabase &db, const ConnInfo &info, const Options &options)
{
    QList<QPair<QString, QString>> rows{
        {QStringLiteral("SERVER NAME"), info.value(QStringLiteral("host"))},
        {QStringLiteral("PORT"), info.value(QStringLiteral("port"))},
        {QStringLiteral("DATABASE NAME"), info.value(QStringLiteral("dbname"))},
        {QStringLiteral("USER NAME"), info.value(QStringLiteral("user"))},
        {QStringLiteral("PASSWORD"), info.value(QStringLiteral("password"))},
        {QStringLiteral("LANGUAGE"), QString::number(options.language)},
        {QStringLiteral("DEFAULT COMPANY"), QString::number(options.company)},
    };
    QSqlQuery q(db);
    q.prepare(QStringLiteral(
        "insert into novra.novra_session (name, c_value, n_value) values (:name, :value, :ordem)"));
    int order = 0;
    for (const auto &[name, value] : rows) {
        q.bindValue(QStringLiteral(":name"), QStringLiteral("*BDE*") + name);
        q.bindValue(QStringLiteral(":value"), value);
        q.bindValue(QStringLiteral(":ordem"), double(++order));
        execOrThrow(q, QStringLiteral("Não foi possível entregar a sessão ao módulo"));
    }
}

QString modulePath()
{
    const QString name = QStringLiteral("/libcarcacapesagem.so");
    const QString configured = qEnvironmentVariable("PESAGEM_MODULE_DIR");
    if (!configured.isEmpty())
        return configured + name;
    // Built: beside the program. Installed: the private library folder of the package.
    const QString here = QCoreApplication::applicationDirPath();
    const QString installed = here + QStringLiteral("/../lib/pesagem") + name;
    if (!QFileInfo::exists(here + name) && QFileInfo::exists(installed))
        return QDir::cleanPath(installed);
    return here + name;
}

void runModule(QSqlDatabase &db, const Options &options)
{
    Library lib(modulePath());
    const auto dbSync = lib.symbol<DBSyncFunction>("DBSync");
    const auto exF = lib.symbol<ExFCarcacaPesagemFunction>("Ex_F_CarcacaPesagem");
    const auto libExit = lib.symbol<LibExitFunction>("LibExit");
    const auto ultimoErro = lib.symbol<UltimoErroFunction>("CarcacaPesagemUltimoErro");

    auto check = [&](const QString &step) {
        const QString error = QString::fromUtf8(ultimoErro());
        if (!error.isEmpty()) {
            libExit();
            throw HostError{QStringLiteral("%1: %2").arg(step, error), kModuleFailed};
        }
    };

    // Automation aid (tests, screenshots): PESAGEM_CLOSE_AFTER_MS closes every window that
    // is open after that many milliseconds, modal ones included.
    QTimer closer;
    const int closeAfter = qEnvironmentVariableIntValue("PESAGEM_CLOSE_AFTER_MS");
    if (closeAfter > 0) {
        QObject::connect(&closer, &QTimer::timeout, [] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (w->isVisible())
                    w->close();
        });
        closer.start(closeAfter);
    }

    dbSync(nullptr, &db, nullptr);
    check(QStringLiteral("O módulo recusou a sessão"));
    exF(nullptr, options.modeless ? 0 : 1);
    check(QStringLiteral("O módulo não abriu a janela"));
    // The module's hidden dialogs are top-level widgets too: wait only while a window shows.
    const auto algumaJanela = [] {
        const QWidgetList janelas = QApplication::topLevelWidgets();
        return std::any_of(janelas.begin(), janelas.end(), [](const QWidget *w) { return w->isVisible(); });
    };
    if (options.modeless && algumaJanela())
        QApplication::exec();
    // Windows closed in the loop are deleted before the module goes.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    libExit();
}

} // namespace pesagem::launcher
