// pesagem report: the lot's weighing report written as PDF without a window, its options,
// its exit codes and one sentence for each failure.
#include "launcher/HostSession.h"
#include "launcher/Options.h"
#include "launcher/ReportCommand.h"
#include "tests/launcher/PesagemRun.h"
#include "tests/support/PdfText.h"
#include "tests/support/TestDatabase.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <sys/stat.h>

using namespace pesagem;
using namespace pesagem::launcher;

namespace {

using Saida = test::PesagemOutcome;

Saida pesagemReport(const QStringList &args, const QMap<QString, QString> &env = {})
{
    return test::runPesagem(QStringList{QStringLiteral("report")} + args, env);
}

/// pesagem report's own last line on stderr, the only one of its own.
QString frase(const Saida &r)
{
    return test::lastSentence(r, QStringLiteral("pesagem report"));
}

TEST(ReportOptionsTest, ParsesTheOptionsAndRefusesWhatIsMissingOrWrong)
{
    const ReportOptions o = parseReportOptions(
        {QStringLiteral("--lot"), QStringLiteral("12"), QStringLiteral("-o"), QStringLiteral("a.pdf"),
         QStringLiteral("--company=2"), QStringLiteral("--db"), QStringLiteral("host=/x dbname=y"),
         QStringLiteral("--data-dir"), QStringLiteral("/tmp/d")});
    EXPECT_EQ(o.lot, 12.0);
    EXPECT_EQ(o.output, QStringLiteral("a.pdf"));
    EXPECT_EQ(o.session.company, 2);
    EXPECT_EQ(o.session.db, QStringLiteral("host=/x dbname=y"));
    EXPECT_EQ(o.session.dataDir, QStringLiteral("/tmp/d"));
    EXPECT_EQ(parseReportOptions({QStringLiteral("--output=b.pdf"), QStringLiteral("--lot=3")}).output,
              QStringLiteral("b.pdf"));
    EXPECT_TRUE(parseReportOptions({QStringLiteral("--help")}).help) << "--help needs nothing else";

    const QList<QStringList> ruins{
        {QStringLiteral("-o"), QStringLiteral("a.pdf")}, // no lot
        {QStringLiteral("--lot"), QStringLiteral("1")},  // no file
        {QStringLiteral("--lot"), QStringLiteral("x"), QStringLiteral("-o"), QStringLiteral("a.pdf")},
        {QStringLiteral("--lot"), QStringLiteral("0"), QStringLiteral("-o"), QStringLiteral("a.pdf")},
        {QStringLiteral("--lot"), QStringLiteral("2.5"), QStringLiteral("-o"), QStringLiteral("a.pdf")},
        {QStringLiteral("--lot"), QStringLiteral("1"), QStringLiteral("-o")}, // -o without value
        {QStringLiteral("--lot"), QStringLiteral("1"), QStringLiteral("-o"), QStringLiteral("a.pdf"),
         QStringLiteral("--company"), QStringLiteral("0")},
        {QStringLiteral("--lot"), QStringLiteral("1"), QStringLiteral("-o"), QStringLiteral("a.pdf"),
         QStringLiteral("--modeless")},
        // a password on the command line is visible to every user of the machine
        {QStringLiteral("--lot"), QStringLiteral("1"), QStringLiteral("-o"), QStringLiteral("a.pdf"),
         QStringLiteral("--db"), QStringLiteral("dbname=novra password=segredo")},
    };
    for (const QStringList &args : ruins)
        EXPECT_THROW(parseReportOptions(args), UsageError) << args.join(u' ').toStdString();
}

TEST(ReportProgramTest, HelpAndAUsageError)
{
    const Saida help = pesagemReport({QStringLiteral("--help")});
    EXPECT_EQ(help.code, kOk);
    EXPECT_TRUE(help.out.contains(QStringLiteral("--lot ID"))) << help.out.toStdString();
    EXPECT_TRUE(help.out.contains(QStringLiteral("Códigos de saída"))) << help.out.toStdString();

    const Saida semLote = pesagemReport({QStringLiteral("-o"), QStringLiteral("/tmp/x.pdf")});
    EXPECT_EQ(semLote.code, kUsage);
    EXPECT_EQ(frase(semLote),
              QStringLiteral("pesagem report: Falta o lote (--lot ID). Veja pesagem report --help."));
}

TEST(ReportProgramTest, WritesTheLotsReportWithoutADisplayAndRefusesWhatItCannotWrite)
{
    test::ScratchDatabase scratch(QStringLiteral("report_program"));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("romaneio lote 1.pdf"));
    const QMap<QString, QString> semTela{{QStringLiteral("QT_QPA_PLATFORM"), QString()},
                                         {QStringLiteral("DISPLAY"), QString()},
                                         {QStringLiteral("WAYLAND_DISPLAY"), QString()}};
    const Saida r = pesagemReport({QStringLiteral("--lot"), QStringLiteral("1"), QStringLiteral("-o"), file,
                                   QStringLiteral("--db"), scratch.connInfo()},
                                  semTela);
    ASSERT_EQ(r.code, kOk) << r.err.toStdString();
    EXPECT_EQ(r.out.trimmed(), file + QStringLiteral(": 2 páginas"));
    const QString texto = test::pdfText(file);
    EXPECT_TRUE(texto.contains(QStringLiteral("Cabeças recebidas: 10")));
    EXPECT_TRUE(texto.contains(QStringLiteral("Total de Cabeças: 6")));
    EXPECT_TRUE(texto.contains(QStringLiteral("Peso Total: 1.356,70")));
    EXPECT_TRUE(texto.contains(QStringLiteral("Destino B"))) << "company 1, the lot's company, uses it";

    // --company picks the company whose parameters apply: company 2 shows no side B.
    const Saida r2 = pesagemReport({QStringLiteral("--lot"), QStringLiteral("1"), QStringLiteral("-o"), file,
                                    QStringLiteral("--company"), QStringLiteral("2"), QStringLiteral("--db"),
                                    scratch.connInfo()});
    ASSERT_EQ(r2.code, kOk) << r2.err.toStdString();
    EXPECT_FALSE(test::pdfText(file).contains(QStringLiteral("Destino B")));

    const struct {
        QString lote;
        QString arquivo;
        QString frase;
    } falhas[] = {
        {QStringLiteral("999"), dir.filePath(QStringLiteral("x.pdf")),
         QStringLiteral("pesagem report: Lote 999 não encontrado.")},
        {QStringLiteral("1"), dir.filePath(QStringLiteral("nao/existe.pdf")),
         QStringLiteral("pesagem report: Não foi possível gravar o arquivo %1")
             .arg(dir.filePath(QStringLiteral("nao/existe.pdf")))},
    };
    for (const auto &f : falhas) {
        const Saida e = pesagemReport({QStringLiteral("--lot"), f.lote, QStringLiteral("-o"), f.arquivo,
                                       QStringLiteral("--db"), scratch.connInfo()});
        EXPECT_EQ(e.code, kModuleFailed) << e.err.toStdString();
        EXPECT_TRUE(frase(e).startsWith(f.frase)) << e.err.toStdString();
        EXPECT_TRUE(e.out.isEmpty());
        EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("x.pdf"))));
    }
}

TEST(ReportProgramTest, AnotherCompanysLotIsRefusedToAUserWhoMayNotWorkForIt)
{
    test::ScratchDatabase scratch(QStringLiteral("report_empresa"));
    test::exec(scratch.db(), QStringLiteral("delete from novra.usuario_empresa where codigo_empresa = 2"));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("lote9.pdf"));
    // Lot 9 is company 2's; the user works for company 1 only, the session's by default: the
    // database does not show it the lot.
    for (const QStringList &empresa :
         {QStringList{}, QStringList{QStringLiteral("--company"), QStringLiteral("1")}}) {
        const Saida r = pesagemReport(QStringList{QStringLiteral("--lot"), QStringLiteral("9"),
                                                  QStringLiteral("-o"), file, QStringLiteral("--db"),
                                                  scratch.connInfo(QStringLiteral("operador"))} +
                                      empresa);
        EXPECT_EQ(r.code, kModuleFailed) << r.err.toStdString();
        EXPECT_EQ(frase(r), QStringLiteral("pesagem report: Lote 9 não encontrado."));
        EXPECT_TRUE(r.out.isEmpty());
        EXPECT_FALSE(QFile::exists(file));
    }
}

TEST(ReportProgramTest, QtKeepsItsNotesOffStderrAndASignalEndsTheRunWithOneSentence)
{
    test::ScratchDatabase scratch(QStringLiteral("report_sinal"));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("lote1.pdf"));
    const QStringList args{QStringLiteral("--lot"), QStringLiteral("1"), QStringLiteral("-o"), file,
                           QStringLiteral("--db"),  scratch.connInfo()};
    // Without XDG_RUNTIME_DIR (root, a service) Qt would note it on every run.
    const Saida r = pesagemReport(args, {{QStringLiteral("XDG_RUNTIME_DIR"), QString()}});
    EXPECT_EQ(r.code, kOk) << r.err.toStdString();
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();

    // The report waits on the lot's rows, held by the test, when the signal comes.
    QSqlDatabase trava = scratch.openConnection(QStringLiteral("trava"));
    test::exec(trava, QStringLiteral("begin"));
    test::exec(trava, QStringLiteral("lock table novra_pec.carcaca_pesagem in access exclusive mode"));
    auto p = test::startPesagem(QStringList{QStringLiteral("report")} + args);
    QDeadlineTimer prazo(60'000);
    bool esperando = false;
    while (!prazo.hasExpired() && !esperando) {
        // Known by the lock it waits for, not by its text: the server shows only the first
        // kilobyte of a statement, and the table may be named after it.
        esperando =
            test::scalar(scratch.db(), QStringLiteral("select count(*) from pg_locks where not granted "
                                                      "and relation = 'novra_pec.carcaca_pesagem'::regclass "
                                                      "and database = (select oid from pg_database "
                                                      "where datname = current_database())"))
                .toInt() > 0;
        QThread::msleep(50);
    }
    EXPECT_TRUE(esperando) << "the report never read the rows";
    ::kill(pid_t(p->processId()), SIGTERM);
    QThread::msleep(200);
    test::exec(trava, QStringLiteral("rollback"));
    const Saida s = test::finish(*p);
    scratch.closeConnection(QStringLiteral("trava"));
    EXPECT_EQ(s.code, kSignalBase + SIGTERM) << s.err.toStdString();
    EXPECT_EQ(frase(s),
              QStringLiteral("pesagem report: encerrado pelo sinal SIGTERM; o romaneio já estava gravado."));
}

} // namespace
