#pragma once
/// libpq connection strings, in either of libpq's forms: key=value ("host=/tmp/x port=5432
/// dbname=novra user=operador") or a URI ("postgresql://operador@srv:5432/novra?sslmode=require").
/// Both become the same list of keys and values, which the launcher hands to libpq one by one:
/// libpq never sees the text as written, so that none of its messages can quote it (a URI holds
/// its password in the middle).
///
/// No message of this unit quotes a value, nor a part of the text that may hold one.

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace pesagem::launcher {

struct ConnInfo {
    QList<QPair<QString, QString>> pairs; ///< in the order written
    /// The value of `key`; a key given twice is its last value, as libpq takes it.
    QString value(const QString &key) const;
    bool hasKey(const QString &key) const;
};

/// Parses a connection string. Key=value: values may be single-quoted with \' and \\ escapes.
/// URI ("postgresql://" or "postgres://"): user, password, hosts (with their ports, IPv6 in
/// brackets), database and query parameters, percent-decoded, as libpq reads them ("ssl=true"
/// is "sslmode=require"). A dbname that is itself a connection string (the last dbname given)
/// stands for that string's keys, as libpq expands it for psql. Throws ConnInfoError naming the
/// fault.
ConnInfo parseConnInfo(const QString &text);

struct ConnInfoError {
    QString message;
};

/// The passwords that `text` names: the values of its password key (in any case of letters);
/// in a URI, wherever one is written in it, also as written there (percent-encoded). A text
/// that parseConnInfo refuses is read leniently, so that a password in a broken string is found
/// all the same. Empty when it names none.
QStringList passwordsIn(const QString &text);

/// `value` as libpq reads a quoted value: in apostrophes, with backslash and apostrophe
/// escaped by a backslash ("it's" -> 'it\'s').
QString quoteConnValue(const QString &value);

/// The port numbers of a "port" value (one, or one per host separated by commas), each 1 to
/// 65535. Throws ConnInfoError with one sentence naming the value otherwise.
QList<int> parsePorts(const QString &value);

/// Seconds the launcher waits for a server to answer when the string names no connect_timeout.
inline constexpr int kDefaultConnectTimeout = 10;

} // namespace pesagem::launcher
