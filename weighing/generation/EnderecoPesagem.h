#pragma once
/// Storage addresses of carcasses: which addresses of a company's cold chambers may receive
/// carcasses on a slaughter date, and whether one address can take one more carcass of a
/// species. No window here: the weighing window's validaEndereco and F_ValidarEndereco wrap
/// these for the generation window, and the generation run checks every row with Validador.
///
///     const QStringList lista = endereco::listaElegiveis(fmt::dateToStr(data), empresa);
///     endereco::Validador validador;                 // one prepared statement for a whole run
///     validador.valida(idEndereco, idEspecie);       // throws RecusaEndereco with the reason

#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <stdexcept>

namespace pesagem::db {
class PreparedStatement;
}

namespace pesagem::weighing::endereco {

/// An address that cannot take the carcass; what() is the operator's message (UTF-8).
class RecusaEndereco : public std::runtime_error {
public:
    explicit RecusaEndereco(const QString &mensagem) : std::runtime_error(mensagem.toStdString()) {}
};

/// An SQL string literal: the text in apostrophes, every apostrophe inside it doubled.
QString literalTexto(const QString &texto);

/// The eligible addresses of company `empresa` for the slaughter date `dataAbate` (the date as
/// the weighing window shows it, "dd/mm/yyyy"), columns "Código" and "Descrição", ordered by
/// the chambers' filling order: active addresses of active carcass ('C') and sequestration
/// ('S') chambers that still have room for that date and whose latest opening on another date
/// has been released (or that have none). The date goes in as a quoted literal, so the
/// statement can be handed to the lookup dialog as it is.
QStringList listaElegiveis(const QString &dataAbate, double empresa);

/// What validaEndereco answers: `resultado` (the list statement, a description or empty) and,
/// when the lot or the date is missing, the message to show (`falta`).
struct RespostaEndereco {
    QString resultado;
    QString falta;
};

/// With `pValida` false the list statement; with `pValida` true the description of address
/// `pEndereco` when it is in that list, else empty. Lot 0 (or less) or an invalid date give
/// an empty result and the message for the operator.
RespostaEndereco validaEndereco(double lote, const QDate &dataAbate, double empresa, bool pValida,
                                double pEndereco, const QString &databaseName = QStringLiteral("Data_Base"));

/// Checks addresses for a carcass of a species, in the order of the rules: chamber type, block,
/// the address itself (found and active, stores pieces, single address free and not allocated,
/// room in a collective address), the species' product, the single-product rule. The first
/// rule broken throws RecusaEndereco with its message. The reads of a check are one statement,
/// and a second only for an address that keeps one product, both prepared once for the
/// validator's life; an address's occupancy is read from the count the database keeps.
class Validador {
public:
    explicit Validador(const QString &databaseName = QStringLiteral("Data_Base"));
    ~Validador();
    Validador(const Validador &) = delete;
    Validador &operator=(const Validador &) = delete;

    /// True when every rule holds; otherwise throws RecusaEndereco.
    bool valida(double idEndereco, double idEspecie);
    /// Checks the side-A address, then the side-B address (each only when greater than 0), as
    /// two calls of valida would, reading both in one round trip.
    bool validaBandas(double enderecoA, double enderecoB, double idEspecie);
    /// As validaBandas, with the statement `antes` run first (as exec, its own transaction) in
    /// the same round trip: a generation run saves the row before's slaughter record with the
    /// check of the next row. A failure of `antes` is thrown; `aposAntes` runs once `antes` has
    /// succeeded, before the check's failure or refusal is thrown.
    bool validaBandasApos(db::PreparedStatement &antes, const std::function<void()> &aposAntes,
                          double enderecoA, double enderecoB, double idEspecie);

private:
    /// Binds the addresses and the species to the check.
    void vincula(double enderecoA, double enderecoB, double idEspecie);
    /// The rules on every row of the last reading, in order; true when all hold.
    bool verificaLidas();
    /// The rules on row `linha` of the last reading.
    void verifica(int linha);

    std::unique_ptr<db::PreparedStatement> m_consulta;
    std::unique_ptr<db::PreparedStatement> m_mistura;
};

} // namespace pesagem::weighing::endereco
