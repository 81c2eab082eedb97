// pesagem_testdb start|stop: the test run's private PostgreSQL. "start" creates the cluster
// when absent, starts it and makes sure of the template database that every test clones: the
// template is built anew only when its stamp changed (see sqlStamp).
#include "platform/pgserver/PrivateServer.h"
#include "tests/support/TemplateName.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <cstdio>

using pesagem::pgserver::PrivateServer;

namespace {
/// A digest of every SQL file the template is built from, of the workstation name and of the
/// server's date (the demonstration is "today's" slaughter, so a template of another day is
/// built anew).
QString sqlStamp(const PrivateServer &server)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QDirIterator it(PrivateServer::sqlFolder(), {QStringLiteral("*.sql")}, QDir::Files,
                    QDirIterator::Subdirectories);
    QStringList files;
    while (it.hasNext())
        files << it.next();
    files.sort();
    for (const QString &f : files) {
        QFile file(f);
        if (file.open(QIODevice::ReadOnly)) {
            hash.addData(f.toUtf8());
            hash.addData(file.readAll());
        }
    }
    hash.addData(PrivateServer::workstationName().toUtf8());
    hash.addData(
        server.queryValue(QStringLiteral("postgres"), QStringLiteral("select current_date")).toUtf8());
    return QString::fromLatin1(hash.result().toHex());
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString command = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    const QString dir = qEnvironmentVariable("PESAGEM_TEST_PGDIR");
    if (dir.isEmpty() || (command != QLatin1String("start") && command != QLatin1String("stop"))) {
        std::fprintf(stderr, "usage: PESAGEM_TEST_PGDIR=DIR pesagem_testdb start|stop\n");
        return 2;
    }
    try {
        PrivateServer server(dir, PrivateServer::Mode::Tests);
        if (command == QLatin1String("stop")) {
            server.stop();
            return 0;
        }
        server.start();
        const QString tmpl = QString::fromLatin1(pesagem::test::kTemplateDatabase);
        // The template is built anew only when its stamp changed (SQL files, workstation name,
        // server date), so that a second test run beside a running one does not pull the
        // template from under it.
        const QString stamp = sqlStamp(server);
        if (server.databaseExists(tmpl) &&
            server.queryValue(
                QStringLiteral("postgres"),
                QStringLiteral(
                    "select shobj_description(oid, 'pg_database') from pg_database where datname = '%1'")
                    .arg(tmpl)) == stamp) {
            std::printf("private PostgreSQL ready in %s (template up to date)\n", qPrintable(dir));
            return 0;
        }
        server.dropDatabase(tmpl);
        server.createEnterpriseDatabase(tmpl, true);
        server.runSql(QStringLiteral("postgres"),
                      QStringLiteral("COMMENT ON DATABASE %1 IS '%2'").arg(tmpl, stamp));
        std::printf("private PostgreSQL ready in %s\n", qPrintable(dir));
        return 0;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
