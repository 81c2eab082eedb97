/*
 * Runs pdftotext on a file and returns its output as text, failing the running gtest test instead
 * of throwing when the tool cannot start or ends badly; pdfPages cuts that text at the form feeds
 * pdftotext puts between pages.
 */
#include "tests/support/PdfText.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace pesagem::test {

QString pdfText(const QString &file)
{
    QProcess p;
    // The trailing "-" makes pdftotext write the text to standard output, which is read back below
    // instead of from a file.
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QStringLiteral("-enc"),
                                          QStringLiteral("UTF-8"), file, QStringLiteral("-")});
    if (!p.waitForStarted()) {
        ADD_FAILURE() << "pdftotext is missing (package poppler-utils)";
        return {};
    }
    p.waitForFinished(120'000);
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        ADD_FAILURE() << "pdftotext failed on " << file.toStdString() << ": "
                      << p.readAllStandardError().toStdString();
        return {};
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

QStringList pdfPages(const QString &file)
{
    QStringList pages = pdfText(file).split(QLatin1Char('\f'));
    // pdftotext ends the last page with a form feed too.
    if (!pages.isEmpty() && pages.back().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

} // namespace pesagem::test
