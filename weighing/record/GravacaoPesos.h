#pragma once
/// What the save of a weighing row records. A capture is written into a weight cell at once,
/// but it is recorded only with the row's save, in the same transaction: until then it waits
/// here, and a row cancelled drops it (nothing recorded). At the save each weight that changed
/// gets its record:
///   - a capture still waiting for that side, with that very weight: recorded as captured;
///   - otherwise, at a scale station or on a side that has records already: recorded as typed;
///   - otherwise (typed at a station without a scale, on a side never recorded): no record.
///
///     GravacaoPesos g;
///     g.capturou(idLinha, 1, leitura, assentamento);          // F5 on Peso1
///     for (const Registro &r : g.registros(linha, estacao)) registra(r);   // in the save
///     g.gravada(idLinha);                                     // committed
///
/// No window and no database.

#include "weighing/record/RegistroPeso.h"

#include <QList>
#include <QVariant>

#include <optional>

namespace pesagem::weighing::registro {

/// A row at its save: its key, each weight before (as saved) and after (as typed or captured),
/// and whether each side has records already (REGISTRO_PESO1/2 of the row).
struct LinhaGravada {
    double idCarcacaPesagem = 0;
    QVariant antes[2];
    QVariant depois[2];
    bool registrado[2] = {false, false};
};

/// The station saving: its name, its scale link (empty: no scale).
struct Estacao {
    QString nome;
    QString ligacao;
};

class GravacaoPesos {
public:
    /// A capture written into side `lado` (1, 2) of row `idCarcacaPesagem`, not saved yet; it
    /// replaces an earlier one of the same cell.
    void capturou(double idCarcacaPesagem, int lado, const balanca::Leitura &leitura, quint64 assentamento);
    /// The records the save of `linha` writes, in side order.
    QList<Registro> registros(const LinhaGravada &linha, const Estacao &estacao) const;
    /// The save of the row was committed: its captures are recorded.
    void gravada(double idCarcacaPesagem);
    /// The row was cancelled (or another one saved): its captures are dropped. Returns how many.
    int descarta(double idCarcacaPesagem);
    /// Drops the captures of every row but `idCarcacaPesagem`. Returns how many.
    int descartaOutras(double idCarcacaPesagem);
    bool vazia() const { return m_pendentes.isEmpty(); }

    /// Two weights as the grid holds them are the same (null and null, or equal numbers).
    static bool mesmoPeso(const QVariant &a, const QVariant &b);

private:
    struct Pendente {
        double idCarcacaPesagem;
        int lado;
        balanca::Leitura leitura;
        quint64 assentamento;
    };
    QList<Pendente> m_pendentes;
};

} // namespace pesagem::weighing::registro
