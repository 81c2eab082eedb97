/*
 * Reads an INI-style translation file, keeps the key-to-text table of one section, and answers
 * Qt's translation lookups from it by exact source text.
 */
#include "host/Localizer.h"

#include <QFile>
#include <QList>
#include <QPair>
#include <QStringDecoder>

namespace pesagem::host {

bool Localizer::load(const QString &file, int languageIndex)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = f.readAll();
    // The file is UTF-8 when it decodes as such, otherwise Latin-1 (as Windows tools wrote it).
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        text = QString::fromLatin1(bytes);

    QList<QPair<QString, QHash<QString, QString>>> sections;
    for (QString line : text.split(QLatin1Char('\n'))) {
        line = line.trimmed();
        // Blank lines and lines starting with ';' or '#' are comments.
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            sections.append({line.mid(1, line.size() - 2), {}});
            continue;
        }
        const int eq = line.indexOf(QLatin1Char('='));
        // A line without '=', one that begins with '=', or a key before any section header is
        // ignored.
        if (eq <= 0 || sections.isEmpty())
            continue;
        QString value = line.mid(eq + 1).trimmed();
        // One pair of surrounding quotes is stripped, and the two characters backslash and n
        // become a line break.
        if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
            value = value.mid(1, value.size() - 2);
        value.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
        // A repeated key in the same section keeps its last value.
        sections.back().second.insert(line.left(eq).trimmed(), value);
    }
    if (sections.isEmpty())
        return false;
    // The index is clamped to the sections found: with two sections, both 1 and 5 pick the second.
    const int index = qBound(0, languageIndex, int(sections.size()) - 1);
    m_language = sections.at(index).first;
    m_texts = sections.at(index).second;
    return true;
}

// Context, disambiguation and count are ignored; a text with no entry yields a null string, which
// QTranslator treats as untranslated.
QString Localizer::translate(const char *, const char *sourceText, const char *, int) const
{
    if (!sourceText)
        return {};
    return m_texts.value(QString::fromUtf8(sourceText));
}

} // namespace pesagem::host
