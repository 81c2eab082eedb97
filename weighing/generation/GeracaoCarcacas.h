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
/// Several workstations: the run holds the lot's lock (TravaLote) from its checks to its last
/// insert, so two runs, or a run and a file import, never share numbers nor weigh more head
/// than the lot received; a run that cannot get the lock within the wait writes nothing and
/// throws LoteEmUso. Under the lock the lot is checked again (still open, head left) before
/// anything is written; a lot closed meanwhile throws LoteEmOutroEstado.

#include "weighing/lot/LoteEmOutroEstado.h"
#include "weighing/lot/TravaLote.h"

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
    /// Animals to generate (the head count truncated; at most kMaximoCabecas).
    int quantidade = 0;
    /// The company's INFORMAR_ANIMAIS_MORTOS: not 0 turns the head-left check off.
    double informarMortos = 0;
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

/// The lot's lock was not free within the wait: nothing was written.
using weighing::LoteEmUso;

/// The most head one run may generate: no lot receives more animals than this.
inline constexpr int kMaximoCabecas = 9999;

/// The head count asked for is beyond what a lot can hold (or not a number): nothing was
/// written.
class QuantidadeInvalida : public std::runtime_error {
public:
    explicit QuantidadeInvalida(double quantidade);
    static QString mensagem(double quantidade);
};

/// The lot had fewer head left than the run asked for when its lock was taken (another
/// workstation weighed it meanwhile): nothing was written. what() is the lot-exhausted message.
class LoteEsgotado : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    QString mensagem() const { return QString::fromUtf8(what()); }
};

/// The weight class of the run is missing: the message goes to the operator as an error
/// dialog, then the run stops silently.
class ClassificacaoAusente : public std::runtime_error {
public:
    ClassificacaoAusente();
    static QString mensagem();
};

/// The head count of the head-count edit as a run's quantity: truncated to a whole number;
/// throws QuantidadeInvalida beyond kMaximoCabecas (or for a value that is not a number).
int quantidadeDoPedido(double cabecas);

/// Runs the generation: takes the lot's lock, checks that the lot is still open and (unless
/// the company confirms dead animals) still has `quantidade` head left, reads the lot's
/// highest carcass number N, writes the weighing times
/// into the lot, then for each animal checks both addresses (one round trip), inserts the row
/// with the pair (N+1, N+2), its key the sequence's next value taken by the insert, and updates
/// its slaughter record; each statement commits on its own. The weight class is looked up once,
/// with the first row.
/// `aoTerminar` runs once after the times are written, when the run ends, whatever ended it
/// (the caller refreshes its view of the lot there). Returns the rows generated. Throws
/// LoteEmUso, LoteEsgotado, LoteEmOutroEstado (nothing written when thrown before the first
/// insert; the lot closed by another workstation during the run), QuantidadeInvalida,
/// endereco::RecusaEndereco, ClassificacaoAusente or the database's error; rows generated
/// before a failure stay.
int gera(const Pedido &pedido, const std::function<void()> &aoTerminar,
         const QString &databaseName = QStringLiteral("Data_Base"),
         std::chrono::milliseconds espera = kEsperaTravaLote);

/// How a run shows its progress: called before each row and once after the last with the rows
/// made so far and the rows asked for; answering false stops the run there, between two rows.
using Andamento = std::function<bool(int feitas, int total)>;

/// gera, showing its progress through `andamento`. A run that `andamento` stops keeps the rows
/// it made (each was committed), as a run stopped by a refused address does, runs `aoTerminar`
/// and returns their number.
int gera(const Pedido &pedido, const std::function<void()> &aoTerminar, const Andamento &andamento,
         const QString &databaseName = QStringLiteral("Data_Base"),
         std::chrono::milliseconds espera = kEsperaTravaLote);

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
