#pragma once
/// libpq key=value connection strings ("host=/tmp/x port=5432 dbname=novra user=operador").

#include <QList>
#include <QPair>
#include <QString>

namespace pesagem::launcher {

struct ConnInfo {
    QList<QPair<QString, QString>> pairs; ///< in the order written
    QString value(const QString &key) const;
};

/// Parses a connection string; values may be single-quoted with \' and \\ escapes.
/// Throws ConnInfoError naming the fault.
ConnInfo parseConnInfo(const QString &text);

struct ConnInfoError {
    QString message;
};

} // namespace pesagem::launcher
