#pragma once
/// The text of a PDF file as poppler's pdftotext extracts it (-layout: one printed line per
/// line, pages separated by form feeds), for tests that check what a report printed.

#include <QString>
#include <QStringList>

namespace pesagem::test {

/// The text of `file`; fails the running test (and returns "") when pdftotext fails.
QString pdfText(const QString &file);

/// The same text cut into its pages.
QStringList pdfPages(const QString &file);

} // namespace pesagem::test
