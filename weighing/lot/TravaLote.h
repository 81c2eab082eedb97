#pragma once
/// The one lock of a lot. Whatever numbers a lot's carcasses or checks the head it has left
/// (a generation run, the write phase of a file import) holds it from its check to its last
/// write, so two workstations never share a carcass number nor weigh more head than the lot
/// received:
///
///     TravaLote trava(idLote);            // waits up to 10 s, then throws LoteEmUso
///     ... read the numbers and the head left, write the rows ...
///                                         // released here, also on a throw
///
/// It is a lock of the server session (not of a transaction), so statements committed one by
/// one inside its scope keep it, and a session that ends releases it. A second workstation
/// waits a bounded time with its windows painting, then gets LoteEmUso and writes nothing.

#include "platform/db/AdvisoryLock.h"
#include "platform/db/DatabaseName.h"

#include <QString>

#include <chrono>
#include <stdexcept>

namespace pesagem::weighing {

/// The first key of the lot lock (the second is the lot): "CARC".
inline constexpr qint32 kTravaLote = 0x43415243;

/// How long a second workstation waits for the lot.
inline constexpr std::chrono::milliseconds kEsperaTravaLote{10000};

/// The lot's lock was not free within the wait: nothing was written.
class LoteEmUso : public std::runtime_error {
public:
    LoteEmUso();
    static QString mensagem();
};

class TravaLote {
public:
    /// Takes the lock of `idLoteAbate` on the connection `databaseName`; throws LoteEmUso
    /// when another session still holds it after `espera`.
    explicit TravaLote(double idLoteAbate, const QString &databaseName = db::kDataBase,
                       std::chrono::milliseconds espera = kEsperaTravaLote);

private:
    static db::AdvisoryLock toma(double idLoteAbate, const QString &databaseName,
                                 std::chrono::milliseconds espera);
    db::AdvisoryLock m_trava;
};

} // namespace pesagem::weighing
