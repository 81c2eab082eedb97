#pragma once
/// libpq key=value connection strings ("host=/tmp/x port=5432 dbname=novra user=operador").

#include <QList>
#include <QPair>
#include <QString>

namespace pesagem::launcher {

struct ConnInfo {
    QList<QPair<QString, QString>> pairs; ///< in the order written
    QString value(const QString &key) const;
    bool hasKey(const QString &key) const;
};

/// Parses a connection string; values may be single-quoted with \' and \\ escapes.
/// Throws ConnInfoError naming the fault.
ConnInfo parseConnInfo(const QString &text);

struct ConnInfoError {
    QString message;
};

/// `value` as libpq reads a quoted value: in apostrophes, with backslash and apostrophe
/// escaped by a backslash ("it's" -> 'it\'s').
QString quoteConnValue(const QString &value);

/// The port numbers of a "port" value (one, or one per host separated by commas), each 1 to
/// 65535. Throws ConnInfoError with one sentence naming the value otherwise.
QList<int> parsePorts(const QString &value);

/// Seconds the launcher waits for a server to answer when the string names no connect_timeout.
inline constexpr int kDefaultConnectTimeout = 10;

} // namespace pesagem::launcher
