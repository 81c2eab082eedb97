#pragma once
/// The refusal of a lot that is no longer in the state a workstation saw: another workstation
/// closed it (a write into it, or a close, was asked) or reopened it (a reopening was asked).
/// The database refuses such work with SQLSTATE 55000 and a sentence for the operator; every
/// path that writes to a lot turns that refusal into LoteEmOutroEstado, so that its window
/// shows the sentence and shows the lot again as it is.
///
///     try { insere.exec(); }
///     catch (const db::DbError &e) { relancaSeEmOutroEstado(e); throw; }

#include "platform/db/DbError.h"

#include <QString>

#include <stdexcept>

namespace pesagem::weighing {

class LoteEmOutroEstado : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    /// The server's sentence for the operator.
    QString mensagem() const { return QString::fromUtf8(what()); }
};

/// SQLSTATE with which the database refuses work on a lot in the wrong state (object not in
/// prerequisite state).
inline const QString kSqlStateLoteEmOutroEstado = QStringLiteral("55000");

/// The server's sentence alone: its first line without the severity ("ERROR:  ", "ERRO:  ").
QString fraseDoServidor(const db::DbError &e);

/// Throws LoteEmOutroEstado with the server's sentence when `e` is that refusal; returns
/// otherwise.
void relancaSeEmOutroEstado(const db::DbError &e);

} // namespace pesagem::weighing
