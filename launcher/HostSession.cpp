/*
 * Opens the host's QPSQL connection from a parsed ConnInfo, prepares its session, checks the
 * company and a lot's company against the user's permissions, writes and deletes the handover rows
 * in novra.novra_session, and runs the module library's window. openHostConnection registers the
 * connection under kHostConnection, which execOrThrow looks up again to tell a lost connection
 * from a refused statement. Every failure becomes a HostError carrying one sentence and an exit
 * code, and a lost connection always gets lostConnectionMessage instead of the driver's text.
 */
#include "launcher/HostSession.h"

#include "host/Exports.h"
#include "launcher/Command.h"
#include "launcher/ModuleLibrary.h"
#include "platform/db/DbError.h"
#include "platform/db/Secret.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace pesagem::launcher {

namespace {

// Gives the first non-blank line, trimmed, so that multi-line server errors stay one sentence: "\n
// ERROR: x\nDETAIL: y" gives "ERROR: x". A text that is all blank gives an empty string.
QString firstLineOf(const QString &text)
{
    for (const QString &l : text.split(QLatin1Char('\n')))
        if (!l.trimmed().isEmpty())
            return l.trimmed();
    return text.trimmed();
}

// Executes the prepared query when `unprepared` is empty, otherwise sends that text as is. On
// failure it prefers the server's text and falls back to the driver's.
void execOrThrow(QSqlQuery &q, const QString &what, const QString &unprepared = {})
{
    if (unprepared.isEmpty() ? q.exec() : q.exec(unprepared))
        return;
    // Looking the connection up with open=false only fetches it. A lost connection is reported
    // first, because its error text would otherwise reach the user.
    if (db::connectionLost(QSqlDatabase::database(QLatin1String(kHostConnection), false)))
        throw HostError{lostConnectionMessage(), kConnectionFailed};
    const QSqlError error = q.lastError();
    throw HostError{
        QStringLiteral("%1: %2").arg(
            what, firstLineOf(error.databaseText().isEmpty() ? error.driverText() : error.databaseText())),
        kConnectionFailed};
}

} // namespace

// The connection is registered under kHostConnection. Any failure after the parsing loop leaves it
// registered; DatabaseSession removes it when it closes.
QSqlDatabase openHostConnection(const ConnInfo &info, int company)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QLatin1String(kHostConnection));
    if (!db.isValid())
        throw HostError{QStringLiteral("O driver QPSQL do Qt não está instalado (pacote libqt6sql6-psql)."),
                        kConnectionFailed};
    // Host, database, user and password go through the driver's own fields, which it quotes;
    // every other key goes, quoted here, into its connect options. The driver turns ';' of the
    // options into blanks, so a value holding one cannot be passed on.
    QStringList options;
    // Pairs are applied in the written order, so a key given twice ends with its last value in the
    // driver's fields, as ConnInfo::value reads it.
    bool timeoutGiven = false;
    try {
        for (const auto &[key, value] : info.pairs) {
            if (key == QLatin1String("host")) {
                db.setHostName(value);
            } else if (key == QLatin1String("port")) {
                // parsePorts throws ConnInfoError for any number outside 1 to 65535. One port goes
                // to setPort. Several, one per host, go whole into the options: "5432,5433"
                // becomes port='5432,5433'.
                const QList<int> ports = parsePorts(value);
                if (ports.size() == 1)
                    db.setPort(ports.front());
                else
                    options << key + QLatin1Char('=') + quoteConnValue(value);
            } else if (key == QLatin1String("dbname")) {
                db.setDatabaseName(value);
            } else if (key == QLatin1String("user")) {
                db.setUserName(value);
            } else if (key == QLatin1String("password")) {
                db.setPassword(value);
            } else {
                // The options are joined with ';' below, so such a value would be split and
                // mangled.
                if (value.contains(QLatin1Char(';')))
                    throw ConnInfoError{
                        QStringLiteral("O valor de %1 na cadeia de conexão não pode conter \";\".").arg(key)};
                timeoutGiven = timeoutGiven || key == QLatin1String("connect_timeout");
                options << key + QLatin1Char('=') + quoteConnValue(value);
            }
        }
    } catch (const ConnInfoError &e) {
        // The handle is emptied before removeDatabase, because Qt warns when a connection is
        // removed while a QSqlDatabase still refers to it.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QLatin1String(kHostConnection));
        throw HostError{e.message, kConnectionFailed};
    }
    // Without connect_timeout, libpq could wait on an unreachable host indefinitely.
    // kDefaultConnectTimeout caps that wait at 10 seconds.
    if (!timeoutGiven)
        options << QStringLiteral("connect_timeout=%1").arg(kDefaultConnectTimeout);
    db.setConnectOptions(options.join(QLatin1Char(';')));
    if (!db.open()) {
        const QSqlError error = db.lastError();
        const QString reason =
            firstLineOf(error.databaseText().isEmpty() ? error.driverText() : error.databaseText());
        // libpq's text for an expired connect_timeout is matched, so that the user gets a sentence
        // naming the setting.
        if (reason.contains(QLatin1String("timeout expired")))
            throw HostError{
                QStringLiteral("O servidor do banco de dados não respondeu dentro do tempo de espera "
                               "(connect_timeout)."),
                kConnectionFailed};
        throw HostError{QStringLiteral("O banco de dados recusou a conexão: %1").arg(reason),
                        kConnectionFailed};
    }
    // The password libpq used (given, or read from ~/.pgpass) is kept out of every message.
    keepOutOfMessages(db::connectionPassword(db));
    // The server's notices (a warning of legacy settings, the FATAL of a connection ended while
    // idle) would go straight to stderr; they go to Qt's messages, shown with PESAGEM_QT_MESSAGES.
    db::routeServerNotices(db.driver());
    // Neither statement can be prepared by the server.
    QSqlQuery q(db);
    // The session is prepared in order: date style, then local time zone, then the company. Any
    // failure here throws with the connection left open.
    execOrThrow(q, QStringLiteral("Não foi possível preparar a sessão"),
                QStringLiteral("SET DateStyle TO ISO, DMY"));
    // The driver switches every session it opens to UTC; the server's clock reads local time.
    execOrThrow(q, QStringLiteral("Não foi possível preparar a sessão"),
                QStringLiteral("SET TIME ZONE LOCAL"));
    setSessionCompany(db, company);
    return db;
}

// The company is an int formatted into the CALL, so only digits and a sign can reach the statement
// text.
void setSessionCompany(QSqlDatabase &db, int company)
{
    // The call cannot be prepared by the server; the company is a number of our own.
    QSqlQuery q(db);
    execOrThrow(q, QStringLiteral("Não foi possível escolher a empresa da sessão"),
                QStringLiteral("CALL novra.pkg_novra_set_empresa(%1)").arg(company));
}

// A single row holds four columns: how many companies have that code, the permission function's
// result, the upper-cased session user, and the company name.
void checkCompany(QSqlDatabase &db, int company)
{
    QStringList row;
    try {
        row = db::firstRowOutOfLine(
            db,
            QStringLiteral("select (select count(*) from novra_fis.empresa where codigo_empresa = $1), "
                           "novra.permissao_empresa($1), upper(session_user) usuario_conferido, "
                           "(select razao_social from novra_fis.empresa where codigo_empresa = $1)"),
            {QString::number(company)});
    } catch (const db::DbError &e) {
        if (db::connectionLost(db))
            throw HostError{lostConnectionMessage(), kConnectionFailed};
        throw HostError{QStringLiteral("Não foi possível conferir a empresa: %1")
                            .arg(firstLineOf(QString::fromUtf8(e.what()))),
                        kConnectionFailed};
    }
    // A short row or a zero count means the company does not exist. Only a permission result of
    // exactly 1 is accepted; row.value(3) gives an empty name if that column is missing.
    if (row.size() < 3 || row.at(0).toInt() == 0)
        throw HostError{QStringLiteral("A empresa %1 não existe.").arg(company), kCompanyRefused};
    if (row.at(1).toInt() != 1)
        throw HostError{QStringLiteral("O usuário %1 não tem permissão na empresa %2 (%3).")
                            .arg(row.at(2))
                            .arg(company)
                            .arg(row.value(3)),
                        kCompanyRefused};
}

// Returns nullopt when no lot with that id is found, because no row comes back. The lot is
// formatted without decimals, so 1234.0 gives "1234". The left join keeps a lot whose company row
// is missing, with an empty name.
std::optional<LotCompany> checkLotCompany(QSqlDatabase &db, double lot)
{
    QStringList row;
    try {
        row = db::firstRowOutOfLine(
            db,
            QStringLiteral(
                "select o.codigo_empresa, e.razao_social, novra.permissao_empresa(o.codigo_empresa),"
                " upper(session_user) usuario_conferido"
                "  from novra_pec.lote_abate l"
                "  join novra_pec.ordem_compra_gado o on o.id_ordem_compra_gado = l.id_ordem_compra_gado"
                "  left join novra_fis.empresa e on e.codigo_empresa = o.codigo_empresa"
                " where l.id_lote_abate = $1"),
            {QString::number(lot, 'f', 0)});
    } catch (const db::DbError &e) {
        if (db::connectionLost(db))
            throw HostError{lostConnectionMessage(), kConnectionFailed};
        throw HostError{QStringLiteral("Não foi possível conferir a empresa do lote: %1")
                            .arg(firstLineOf(QString::fromUtf8(e.what()))),
                        kConnectionFailed};
    }
    if (row.size() < 4)
        return std::nullopt;
    const LotCompany owner{row.at(0).toInt(), row.at(1)};
    // The owner is found first, so that the refusal can name both the company and the user.
    if (row.at(2).toInt() != 1)
        throw HostError{
            QStringLiteral("O lote de abate %1 é da empresa %2 (%3), na qual o usuário %4 não tem "
                           "permissão.")
                .arg(QString::number(lot, 'f', 0))
                .arg(owner.code)
                .arg(owner.name, row.at(3)),
            kCompanyRefused};
    return owner;
}

// Writes seven rows named "*BDE*" plus each label, numbered 1 to 7 in n_value. The first failure
// stops the loop and leaves earlier rows in place; removeHandoverRows at session close deletes
// them.
void writeHandoverRows(QSqlDatabase &db, const ConnInfo &info, const Options &options)
{
    QList<QPair<QString, QString>> rows{
        {QStringLiteral("SERVER NAME"), info.value(QStringLiteral("host"))},
        {QStringLiteral("PORT"), info.value(QStringLiteral("port"))},
        {QStringLiteral("DATABASE NAME"), info.value(QStringLiteral("dbname"))},
        {QStringLiteral("USER NAME"), info.value(QStringLiteral("user"))},
        // the password the connection used, given or read by libpq from ~/.pgpass
        {QStringLiteral("PASSWORD"), db::connectionPassword(db)},
        {QStringLiteral("LANGUAGE"), QString::number(options.language)},
        {QStringLiteral("DEFAULT COMPANY"), QString::number(options.company)},
    };
    // The pre-increment numbers the rows from 1, not 0.
    int order = 0;
    for (const auto &[name, value] : rows) {
        try {
            // execSecret is used because one of the values is the connection's password.
            db::execSecret(
                db,
                QStringLiteral(
                    "insert into novra.novra_session (name, c_value, n_value) values ($1, $2, $3)"),
                {QStringLiteral("*BDE*") + name, value, QString::number(++order)});
        } catch (const db::DbError &e) {
            if (db::connectionLost(db))
                throw HostError{lostConnectionMessage(), kConnectionFailed};
            throw HostError{QStringLiteral("Não foi possível entregar a sessão ao módulo: %1")
                                .arg(firstLineOf(QString::fromUtf8(e.what()))),
                            kConnectionFailed};
        }
    }
}

void removeHandoverRows(QSqlDatabase &db)
{
    // The view holds only this session's rows.
    QSqlQuery q(db);
    execOrThrow(q, QStringLiteral("Não foi possível apagar as linhas de entrega da sessão"),
                QStringLiteral("delete from novra.novra_session"));
}

QString lostConnectionMessage()
{
    return QStringLiteral("A conexão com o banco de dados foi perdida; nada ficou gravado pela metade.");
}

// The steps run in a fixed order: load the library and resolve its export, sync the connection
// into the module, open the window, check the module's report, run the loop if needed, flush
// deferred deletes, and unload.
void runModule(QSqlDatabase &db, const Options &options)
{
    ModuleLibrary module;
    const auto exF = module.symbol<ExFCarcacaPesagemFunction>("Ex_F_CarcacaPesagem");

    // Automation aid (tests, screenshots): PESAGEM_CLOSE_AFTER_MS closes every window that
    // is open after that many milliseconds, modal ones included.
    QTimer closer;
    // Returns 0 when the variable is unset or not a number, so the timer stays off.
    const int closeAfter = qEnvironmentVariableIntValue("PESAGEM_CLOSE_AFTER_MS");
    if (closeAfter > 0) {
        QObject::connect(&closer, &QTimer::timeout, [] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (w->isVisible())
                    w->close();
        });
        closer.start(closeAfter);
    }

    module.dbSync(db);
    // The second argument is 0 in modeless mode and 1 otherwise.
    exF(nullptr, options.modeless ? 0 : 1);
    module.check(db, QStringLiteral("O módulo não abriu a janela"));
    // The module's hidden dialogs are top-level widgets too: wait only while a window shows.
    const auto algumaJanela = [] {
        const QWidgetList janelas = QApplication::topLevelWidgets();
        return std::any_of(janelas.begin(), janelas.end(), [](const QWidget *w) { return w->isVisible(); });
    };
    // Only a modeless run needs Qt's event loop started here, and only while one of its windows is
    // visible; otherwise exec would never return.
    if (options.modeless && algumaJanela())
        QApplication::exec();
    // Windows closed in the loop are deleted before the module goes.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // libExit comes last, after every window of the module has been deleted.
    module.libExit();
}

} // namespace pesagem::launcher
