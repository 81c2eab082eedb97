#pragma once
/// The weighing record of a weight that reached a weighing row: a capture from the scale
/// indicator, or a weight typed at a scale station or over a recorded weight. The record is
/// written by the database's routine (login, clock, lot, chain and hash are the server's), in
/// the caller's transaction, together with the row's save:
///
///     db::Transaction t(db::Database::named(db::kDataBase), db::Transaction::JoinOrBegin);
///     registro::registra(registro::captura(idLinha, 1, leitura, estacao, ligacao, assentamento,
///                                          pesoGravado));
///     MainTable->applyUpdates();          // the row's trigger marks PESO1 as captured
///     t.commit();                         // both, or neither
///
/// No window here. The records are read back and checked by VerificacaoRegistro.h.

#include "weighing/scale/LeituraBalanca.h"

#include <QString>

#include <optional>

namespace pesagem::weighing::registro {

/// How the weight reached the row: captured from the indicator or typed.
enum class Tipo { Capturado, Digitado };

/// One record to write.
struct Registro {
    double idCarcacaPesagem = 0;
    int lado = 1; ///< 1: PESO1, 2: PESO2
    Tipo tipo = Tipo::Digitado;
    /// The weight: a capture's as the indicator sent it (with its own decimals), a typed one as
    /// saved; empty for a weight cleared.
    std::optional<double> peso;
    /// A capture's reading: unit, decimals, division, gross or net, tare, the frame.
    std::optional<balanca::Leitura> leitura;
    QString estacao; ///< the workstation (NomeTerminal)
    QString ligacao; ///< the scale link of the station, when it has one
    quint64 assentamento = 0;
    /// The saved weight this one replaces (empty: none, or nothing saved yet).
    std::optional<double> pesoSubstituido;
};

/// A captured weight of side `lado` of row `idCarcacaPesagem`.
Registro captura(double idCarcacaPesagem, int lado, const balanca::Leitura &leitura, const QString &estacao,
                 const QString &ligacao, quint64 assentamento, std::optional<double> pesoSubstituido);
/// A typed weight (empty: cleared) of side `lado`.
Registro digitado(double idCarcacaPesagem, int lado, std::optional<double> peso, const QString &estacao,
                  const QString &ligacao, std::optional<double> pesoSubstituido);

/// The weight as the database stores it: the reading's number written with the indicator's own
/// decimals ("120.50" for a scale that shows two), so nothing is rounded on the way.
QString pesoComoTexto(double peso, int casas);

/// Writes `registro` on the connection `databaseName` and returns its key. Throws db::DbError
/// with the server's sentence: the row does not exist, the login may not work for the lot's
/// company (42501), the lot is closed (55000).
double registra(const Registro &registro, const QString &databaseName = QString());

/// The statement registra runs, with its parameters named as the routine's arguments (for the
/// benchmark's floor).
QStringList comandoRegistra();

} // namespace pesagem::weighing::registro
