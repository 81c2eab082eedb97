/*
 * Builds weighing records from a capture or a typed weight and writes each one with a single
 * statement that calls the database routine and returns the new record's key. captura and digitado
 * only fill a Registro. registra binds its fields, choosing null for the values a typed weight
 * lacks, and runs the statement on the given connection or the default one.
 */
#include "weighing/record/RegistroPeso.h"

#include "platform/db/DatabaseName.h"
#include "platform/db/TempQuery.h"
#include "weighing/lot/ModeloPesagem.h"

#include <cmath>

namespace pesagem::weighing::registro {

namespace {

/// Every argument cast to the routine's own type: the texts below are bound as text.
const QString kRegistra = QStringLiteral(uR"(
SELECT {rotina::RegistraCapturaPeso}(
         CAST(:ID_CARCACA_PESAGEM AS NUMERIC), CAST(:LADO AS NUMERIC), CAST(:TIPO AS VARCHAR),
         CAST(:PESO AS NUMERIC), CAST(:UNIDADE AS VARCHAR), CAST(:CASAS AS NUMERIC),
         CAST(:DIVISAO AS NUMERIC), CAST(:LIQUIDO AS NUMERIC), CAST(:TARA AS NUMERIC),
         DECODE(CAST(:QUADRO AS VARCHAR), 'hex'), CAST(:ESTACAO AS VARCHAR), CAST(:LIGACAO AS VARCHAR),
         CAST(:ASSENTAMENTO AS NUMERIC), CAST(:PESO_SUBSTITUIDO AS NUMERIC)) ID_CAPTURA_PESO)");

// Binds a number, or null when the value is empty or not finite, so NaN or infinity never reaches
// the routine.
void numero(db::Query &q, const char *nome, std::optional<double> valor)
{
    db::Param &p = q.paramByName(QString::fromLatin1(nome));
    if (valor && std::isfinite(*valor))
        p.setDouble(*valor);
    else
        p.setNull();
}

} // namespace

QString pesoComoTexto(double peso, int casas)
{
    // Decimals outside 0..6 fall back to 15 significant digits, and typed weights pass -1. So
    // 100.00999999999999 becomes "100.01", while a reading of 120.5 with casas 2 gives "120.50".
    if (casas < 0 || casas > 6)
        return QString::number(peso, 'g', 15);
    return QString::number(peso, 'f', casas);
}

Registro captura(double idCarcacaPesagem, int lado, const balanca::Leitura &leitura, const QString &estacao,
                 const QString &ligacao, quint64 assentamento, std::optional<double> pesoSubstituido)
{
    Registro r;
    r.idCarcacaPesagem = idCarcacaPesagem;
    r.lado = lado;
    r.tipo = Tipo::Capturado;
    r.peso = leitura.peso;
    r.leitura = leitura;
    r.estacao = estacao;
    r.ligacao = ligacao;
    r.assentamento = assentamento;
    r.pesoSubstituido = pesoSubstituido;
    return r;
}

Registro digitado(double idCarcacaPesagem, int lado, std::optional<double> peso, const QString &estacao,
                  const QString &ligacao, std::optional<double> pesoSubstituido)
{
    Registro r;
    r.idCarcacaPesagem = idCarcacaPesagem;
    r.lado = lado;
    r.tipo = Tipo::Digitado;
    r.peso = peso;
    r.estacao = estacao;
    r.ligacao = ligacao;
    r.pesoSubstituido = pesoSubstituido;
    return r;
}

QStringList comandoRegistra()
{
    return comNomes(kRegistra);
}

double registra(const Registro &registro, const QString &databaseName)
{
    // An empty connection name means the default database.
    db::TempQuery q(databaseName.isEmpty() ? db::kDataBase : databaseName);
    q->sql() = comandoRegistra();
    numero(*q, "ID_CARCACA_PESAGEM", registro.idCarcacaPesagem);
    numero(*q, "LADO", registro.lado);
    q->paramByName(QStringLiteral("TIPO"))
        .setText(registro.tipo == Tipo::Capturado ? QStringLiteral("C") : QStringLiteral("D"));
    const balanca::Leitura *l = registro.leitura ? &*registro.leitura : nullptr;
    // A captured weight goes as the indicator wrote it; a typed one as the row holds it.
    if (registro.peso && std::isfinite(*registro.peso))
        q->paramByName(QStringLiteral("PESO")).setText(pesoComoTexto(*registro.peso, l ? l->casas : -1));
    else
        q->paramByName(QStringLiteral("PESO")).setNull();
    q->paramByName(QStringLiteral("UNIDADE")).setText(l ? l->unidade : QString());
    numero(*q, "CASAS", l && l->casas >= 0 ? std::optional<double>(l->casas) : std::nullopt);
    numero(*q, "DIVISAO", l && l->divisao > 0 ? std::optional<double>(l->divisao) : std::nullopt);
    // LIQUIDO is never null: 1 for a net reading, 0 for a gross or typed one.
    numero(*q, "LIQUIDO", l && l->liquido ? 1 : 0);
    // Tare is sent only for a net reading or a nonzero tare, so a gross reading with no tare
    // stores null rather than 0.
    numero(*q, "TARA", l && (l->liquido || l->tara != 0) ? std::optional<double>(l->tara) : std::nullopt);
    q->paramByName(QStringLiteral("QUADRO")).setText(l ? QString::fromLatin1(l->bruto.toHex()) : QString());
    q->paramByName(QStringLiteral("ESTACAO")).setText(registro.estacao);
    q->paramByName(QStringLiteral("LIGACAO")).setText(registro.ligacao);
    // Only captures carry a settling count. A typed record sends null even though the field
    // defaults to 0.
    numero(*q, "ASSENTAMENTO",
           registro.tipo == Tipo::Capturado ? std::optional<double>(double(registro.assentamento))
                                            : std::nullopt);
    numero(*q, "PESO_SUBSTITUIDO", registro.pesoSubstituido);
    q->open();
    // The key comes back in the result column that the statement names ID_CAPTURA_PESO.
    return q->fieldByName(QStringLiteral("ID_CAPTURA_PESO")).asFloat();
}

} // namespace pesagem::weighing::registro
