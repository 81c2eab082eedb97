#pragma once
/// The check of a lot's weighing record, as `pesagem verify --lot N` prints it: the records in
/// the order of the lot's chain, each hash taken again here (not by the database) over the
/// record's content and the previous hash, the chain's head, and every stored weight of the
/// lot's rows against the last record of its side.
///
///     const registro::Verificacao v = registro::verifica(idLote);
///     for (const QString &linha : v.linhas()) puts(linha);
///     return v.falhas.isEmpty() ? 0 : 9;
///
/// No window here.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace pesagem::weighing::registro {

/// One record as stored, every column in its text form (null: an empty optional is not needed,
/// a null column is a null QString).
struct RegistroLido {
    QString idCapturaPeso, idLoteAbate, sequencia, idCarcacaPesagem, carcaca, lado, tipo, peso, unidade,
        casas, divisao, liquido, tara, quadroHex, estacao, ligacao, assentamento, usuario, dataUtc,
        idCapturaCorrigida, pesoSubstituido, hashAnteriorHex, hashHex;
    bool linhaExiste = true; ///< the weighing row is still there
};

/// The bytes a record's SHA-256 is taken over: "captura_peso/1;" then each column as
/// "<UTF-8 bytes>:<text>;" or "-;" for null, the previous hash last (as the database's
/// novra_pec.captura_peso_conteudo writes them).
QByteArray conteudoDoRegistro(const RegistroLido &r);

/// One thing found wrong.
struct Falha {
    enum class Tipo {
        PesoDiferente, ///< a stored weight is not its side's last record
        EloRompido,    ///< a record's content, its link to the previous one, or the chain's end
    };
    Tipo tipo;
    double idCarcacaPesagem = 0; ///< the row named (0: a link)
    QString texto;               ///< the operator's sentence
};

struct Verificacao {
    double idLote = 0;
    QList<RegistroLido> registros; ///< in chain order
    QList<Falha> falhas;
    /// The report: a line per record, a line per failure, and the verdict.
    QStringList linhas() const;
};

/// Reads and checks the record of lot `idLote` on `databaseName` (empty: "Data_Base"). Throws
/// std::runtime_error with the operator's sentence when the lot does not exist.
Verificacao verifica(double idLote, const QString &databaseName = QString());

} // namespace pesagem::weighing::registro
