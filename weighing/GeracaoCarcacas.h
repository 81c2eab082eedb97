#pragma once
/// The generation run: a number of identical weighing rows with zero weights inserted into a
/// lot in one step, each with its slaughter record updated. No window here: the generation
/// window collects the values, makes its refusals and calls gera(); the weighing window's
/// VerificarLoteEsgotado wraps loteEsgotado().
///
///     geracao::Pedido p;
///     p.lote = 2; p.empresa = 1; p.quantidade = 3; p.especie = 1; ...
///     geracao::gera(p, [&] { pesagem->Atualizar(); });   // throws on a refusal, rows made stay
///
/// Numbering: the run holds a lock of the lot from reading the lot's highest carcass numbers
/// to its last insert, so two workstations generating on one lot never share numbers; a run
/// that cannot get the lock within the wait writes nothing and throws LoteEmUso.

#include <QDateTime>
#include <QString>

#include <chrono>
#include <functional>
#include <stdexcept>

namespace pesagem::weighing::geracao {

/// The values of one run, as the operator gave them (0: not given).
struct Pedido {
    double lote = 0;
    double empresa = 0;
    /// Animals to generate (the head count truncated).
    int quantidade = 0;
    double especie = 0;
    double tipificacaoA = 0;
    double tipificacaoB = 0;
    double tipificacaoCarcaca = 0;
    double qualidade = 0;
    double ocorrencia = 0;
    /// Storage addresses of side A and side B; each is checked before every row when it is
    /// greater than 0.
    double enderecoA = 0;
    double enderecoB = 0;
    /// Weighing start and end written into the lot before the first row.
    QDateTime inicio;
    QDateTime termino;
    /// The company's tare (0 when it has none).
    double tara = 0;
    /// The weight with which the weight class of the rows is looked up.
    double pesoClasse = 0.01;
    /// The workstation written on every row.
    QString terminal;
};

/// The lock of the lot's numbering was not free within the wait: nothing was written.
class LoteEmUso : public std::runtime_error {
public:
    LoteEmUso();
    static QString mensagem();
};

/// The weight class of the run is missing: the message goes to the operator as an error
/// dialog, then the run stops silently.
class ClassificacaoAusente : public std::runtime_error {
public:
    ClassificacaoAusente();
    static QString mensagem();
};

/// The first key of the lock of a lot's carcass numbering (the second is the lot): whatever
/// numbers a lot's carcasses takes it ("CARC").
inline constexpr qint32 kTravaNumeracao = 0x43415243;

/// How long a second run waits for the lot's numbering.
inline constexpr std::chrono::milliseconds kEsperaNumeracao{10000};

/// Runs the generation: reads the lot's highest carcass number N, writes the weighing times
/// into the lot, then for each animal checks both addresses (one round trip), inserts the row
/// with the pair (N+1, N+2), its key the sequence's next value taken by the insert, and updates
/// its slaughter record; each statement commits on its own. The weight class is looked up once,
/// with the first row.
/// `aoTerminar` runs once after the times are written, when the run ends, whatever ended it
/// (the caller refreshes its view of the lot there). Returns the rows generated. Throws
/// LoteEmUso, endereco::RecusaEndereco, ClassificacaoAusente or the database's error; rows
/// generated before a failure stay.
int gera(const Pedido &pedido, const std::function<void()> &aoTerminar,
         const QString &databaseName = QStringLiteral("Data_Base"),
         std::chrono::milliseconds espera = kEsperaNumeracao);

/// Head received into the lot and rows already weighed.
struct Saldo {
    double cabecas = 0;
    double pesadas = 0;
};
Saldo saldoDoLote(double lote, const QString &databaseName = QStringLiteral("Data_Base"));

/// The lot-exhausted test: empty when the lot still has `quantidade` head left to weigh (or
/// when the company confirms dead animals, `informarMortos` not 0, which turns the test off);
/// otherwise the message for the operator.
QString loteEsgotado(double lote, double quantidade, double informarMortos,
                     const QString &databaseName = QStringLiteral("Data_Base"));

} // namespace pesagem::weighing::geracao
