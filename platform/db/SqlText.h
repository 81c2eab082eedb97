#pragma once
/// Reading statement text: where its ":name" parameters stand, what kind of statement it is.
/// Used by Query and UpdateSql; windows do not need it.
///
/// A parameter is ':' followed by letters, digits or '_' (":empresa", ":1", ":OLD_ID"), outside
/// quoted texts ('...'), quoted identifiers ("..."), comments (-- and /* */, which nest) and
/// casts (::).
/// The bodies of dollar-quoted blocks ($$ ... $$) are skipped too, except when asked for: the
/// body of an anonymous block (DO) may carry parameters, which Query writes in as literals.

#include <QString>
#include <QStringList>

#include <vector>

namespace pesagem::db::sqltext {

struct Placeholder {
    qsizetype position; ///< of the ':'
    qsizetype length;   ///< ':' and the name
    QString name;
};

struct Scan {
    std::vector<Placeholder> placeholders;
    QStringList dollarTags; ///< the dollar quotes that occur ("$$", "$body$")
};

Scan scan(const QString &text, bool intoDollarBodies);

/// The first word of the statement, upper-cased, after blanks, comments and opening brackets.
QString firstKeyword(const QString &text);

/// True when the text holds nothing but blanks and comments.
bool isBlank(const QString &text);

/// True for the statements that the server can prepare with parameters (SELECT, INSERT,
/// UPDATE, DELETE, VALUES, WITH, TABLE, MERGE); others (DO, CALL, SET ...) get literals.
bool isPreparable(const QString &text);

} // namespace pesagem::db::sqltext
