// pesagem_testdb start|stop: the test run's private PostgreSQL. "start" creates the cluster
// when absent, starts it and builds anew the template database that every test clones.
#include "platform/pgserver/PrivateServer.h"
#include "tests/support/TemplateName.h"

#include <QCoreApplication>

#include <cstdio>

using pesagem::pgserver::PrivateServer;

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
        server.dropDatabase(tmpl);
        server.createEnterpriseDatabase(tmpl, true);
        std::printf("private PostgreSQL ready in %s\n", qPrintable(dir));
        return 0;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
