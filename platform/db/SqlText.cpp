/*
 * Finds the ":name" parameters in statement text and classifies statements by their first word,
 * without a full parser. skipQuotedOrComment is the shared step: scan and skipInsignificant try it
 * first at each position, so quoted texts, quoted identifiers and comments are taken whole before
 * anything else is examined. scan then handles dollar quotes, casts and placeholders, while
 * firstKeyword, isBlank and isPreparable build on skipInsignificant.
 */
#include "platform/db/SqlText.h"

namespace pesagem::db::sqltext {

namespace {

bool isNameChar(QChar c)
{
    // isLetterOrNumber accepts any Unicode letter or digit, not only ASCII.
    return c.isLetterOrNumber() || c == u'_';
}

/// The dollar quote starting at `i` ("$$", "$tag$"), or an empty text.
QString dollarTagAt(const QString &text, qsizetype i)
{
    if (text.at(i) != u'$')
        return {};
    if (i > 0 && isNameChar(text.at(i - 1)))
        return {}; // part of an identifier such as a$b
    qsizetype j = i + 1;
    // A digit may follow the first character, so "$t1$" is still a tag.
    if (j < text.size() && (text.at(j).isDigit()))
        return {}; // $1 is a positional parameter
    while (j < text.size() && isNameChar(text.at(j)))
        ++j;
    // For "$body$ x" at i = 0, j runs over "body" to 5, finds '$' and returns "$body$"; for "$$",
    // j stops at 1 and returns "$$".
    if (j < text.size() && text.at(j) == u'$')
        return text.mid(i, j - i + 1);
    return {};
}

/// Index after the comment or quoted text starting at `i`, or `i` when there is none.
qsizetype skipQuotedOrComment(const QString &text, qsizetype i)
{
    const qsizetype n = text.size();
    const QChar c = text.at(i);
    if (c == u'\'' || c == u'"') {
        qsizetype j = i + 1;
        while (j < n) {
            if (text.at(j) == c) {
                // A doubled quote stands for the quote itself: in 'it''s' the pair is stepped over
                // and the text ends at the last quote.
                if (j + 1 < n && text.at(j + 1) == c) {
                    j += 2;
                    continue;
                }
                return j + 1;
            }
            ++j;
        }
        // An unclosed quote runs to the end of the text.
        return n;
    }
    if (c == u'-' && i + 1 < n && text.at(i + 1) == u'-') {
        const qsizetype end = text.indexOf(u'\n', i);
        return end < 0 ? n : end + 1;
    }
    if (c == u'/' && i + 1 < n && text.at(i + 1) == u'*') {
        // the server nests block comments: /* a /* b */ still a comment */
        int depth = 1;
        qsizetype j = i + 2;
        while (j < n && depth > 0) {
            if (text.at(j) == u'/' && j + 1 < n && text.at(j + 1) == u'*') {
                ++depth;
                j += 2;
            } else if (text.at(j) == u'*' && j + 1 < n && text.at(j + 1) == u'/') {
                --depth;
                j += 2;
            } else {
                ++j;
            }
        }
        // An unclosed block comment also ends at the end of the text.
        return j;
    }
    return i;
}

} // namespace

Scan scan(const QString &text, bool intoDollarBodies)
{
    Scan out;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const qsizetype skipped = skipQuotedOrComment(text, i);
        if (skipped != i) {
            i = skipped;
            continue;
        }
        const QChar c = text.at(i);
        if (c == u'$') {
            const QString tag = dollarTagAt(text, i);
            if (!tag.isEmpty()) {
                // Each distinct tag is recorded once, in the order of its first occurrence.
                if (!out.dollarTags.contains(tag))
                    out.dollarTags.append(tag);
                if (intoDollarBodies) {
                    // Only the opening tag is stepped over, so the body is scanned as ordinary
                    // text and its closing tag is met later as another tag.
                    i += tag.size();
                } else {
                    // The body is jumped over up to the same tag; an unclosed body runs to the
                    // end.
                    const qsizetype end = text.indexOf(tag, i + tag.size());
                    i = end < 0 ? n : end + tag.size();
                }
                continue;
            }
        }
        if (c == u':') {
            // Both colons of a cast are consumed, so "x::int" yields no placeholder named int.
            if (i + 1 < n && text.at(i + 1) == u':') {
                i += 2;
                continue;
            }
            qsizetype j = i + 1;
            while (j < n && isNameChar(text.at(j)))
                ++j;
            // For "WHERE id = :empresa", i = 11 and j = 19, giving {11, 8, "empresa"}; a ':' with
            // no name character after it is no placeholder.
            if (j > i + 1) {
                out.placeholders.push_back({i, j - i, text.mid(i + 1, j - i - 1)});
                i = j;
                continue;
            }
        }
        ++i;
    }
    return out;
}

namespace {
/// The first position from `i` that is not a blank, a comment or the character `alsoSkip`.
qsizetype skipInsignificant(const QString &text, qsizetype i, QChar alsoSkip)
{
    const qsizetype n = text.size();
    while (i < n) {
        const qsizetype skipped = skipQuotedOrComment(text, i);
        // Quotes are not stepped over here: a quoted text or identifier is significant, so the
        // loop stops at it.
        if (skipped != i && text.at(i) != u'\'' && text.at(i) != u'"') {
            i = skipped;
            continue;
        }
        // alsoSkip lets firstKeyword pass opening brackets ("((SELECT") and isBlank pass
        // semicolons (" ; -- x").
        if (!text.at(i).isSpace() && text.at(i) != alsoSkip)
            break;
        ++i;
    }
    return i;
}
} // namespace

QString firstKeyword(const QString &text)
{
    const qsizetype i = skipInsignificant(text, 0, u'(');
    qsizetype j = i;
    while (j < text.size() && isNameChar(text.at(j)))
        ++j;
    // When the first significant character is not a name character, j stays at i and the keyword
    // is empty.
    return text.mid(i, j - i).toUpper();
}

bool isBlank(const QString &text)
{
    return skipInsignificant(text, 0, u';') == text.size();
}

bool isPreparable(const QString &text)
{
    static const QStringList kinds{QStringLiteral("SELECT"), QStringLiteral("INSERT"),
                                   QStringLiteral("UPDATE"), QStringLiteral("DELETE"),
                                   QStringLiteral("VALUES"), QStringLiteral("WITH"),
                                   QStringLiteral("TABLE"),  QStringLiteral("MERGE")};
    // "(select 1)" gives SELECT and true; "DO $$ ... $$" gives DO and false; an empty text gives
    // "" and false.
    return kinds.contains(firstKeyword(text));
}

} // namespace pesagem::db::sqltext
