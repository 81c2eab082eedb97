#include "weighing/closing/ConferenciaMortos.h"

#include "platform/db/DatabaseName.h"
#include "platform/db/Query.h"
#include "platform/db/TempQuery.h"
#include "weighing/lot/ModeloPesagem.h"

namespace pesagem::weighing::mortos {

namespace {

using db::kDataBase;

/// For a company and a lot: its two destinations of dead animals, the lot's rows that carry
/// each, and the head the lot received at its pens (live and dead). One row, none when the
/// company has no parameters.
QStringList conferencia()
{
    const QString conta =
        QStringLiteral("       (SELECT COUNT(*) FROM ") + tabela::CarcacaPesagem +
        QStringLiteral(" C WHERE C.ID_LOTE_ABATE = :ID_LOTE_ABATE AND C.ID_TIPIFICACAO_GADO = P.%1) %2,");
    return {
        QStringLiteral("SELECT P.TIPIFICACAO_MORTOS, P.TIPIFICACAO_SEQUESTRO,"),
        conta.arg(QStringLiteral("TIPIFICACAO_SEQUESTRO"), QStringLiteral("QTDE_SEQUESTRO")),
        conta.arg(QStringLiteral("TIPIFICACAO_MORTOS"), QStringLiteral("QTDE_VIAGEM")),
        QStringLiteral("       (SELECT SUM(COALESCE(LC.QUANTIDADE_MORTO, 0) + COALESCE(LC.QUANTIDADE, 0))"),
        QStringLiteral("          FROM ") + tabela::LoteAbateCurral +
            QStringLiteral(" LC WHERE LC.ID_LOTE_ABATE = :ID_LOTE_ABATE) RECEBIDAS"),
        QStringLiteral("  FROM ") + tabela::Parametros + QStringLiteral(" P"),
        QStringLiteral(" WHERE P.CODIGO_EMPRESA = :CODIGO_EMPRESA"),
    };
}

} // namespace

QStringList registroLote()
{
    return {
        QStringLiteral("SELECT L.ID_LOTE_ABATE,"),
        QStringLiteral("       COALESCE(L.QTDE_MORTOS_VIAGEM, 0) QTDE_MORTOS_VIAGEM,"),
        QStringLiteral("       COALESCE(L.QTDE_MORTOS_SEQUESTRO, 0) QTDE_MORTOS_SEQUESTRO,"),
        QStringLiteral(
            "       COALESCE(L.QTDE_MORTOS_VIAGEM, 0) + COALESCE(L.QTDE_MORTOS_SEQUESTRO, 0) TOTAL_MORTOS,"),
        QStringLiteral("       0::NUMERIC PESO_MORTOS_VIAGEM, 0::NUMERIC PESO_MORTOS_SEQUESTRO, 0::NUMERIC "
                       "PESO_TOTAL_MORTOS,"),
        QStringLiteral("       0::NUMERIC CODIGO_EMPRESA, 0::NUMERIC QTDE_PESADAS"),
        QStringLiteral("  FROM ") + tabela::LoteAbate + QStringLiteral(" L"),
        QStringLiteral(" WHERE L.ID_LOTE_ABATE = :ID_LOTE_ABATE"),
    };
}

QStringList gravaContagens()
{
    return {
        QStringLiteral("UPDATE ") + tabela::LoteAbate,
        QStringLiteral("   SET QTDE_MORTOS_VIAGEM = :QTDE_MORTOS_VIAGEM, QTDE_MORTOS_SEQUESTRO = "
                       ":QTDE_MORTOS_SEQUESTRO"),
        QStringLiteral(" WHERE ID_LOTE_ABATE = :OLD_ID_LOTE_ABATE"),
    };
}

void preenche(db::Query &registro, const db::Query &linhas, double codigoEmpresa)
{
    auto de = [&linhas](const char *campo) { return linhas.fieldByName(QString::fromLatin1(campo)).value(); };
    auto numero = [&linhas](const char *campo) {
        return linhas.fieldByName(QString::fromLatin1(campo)).asFloat();
    };
    auto poe = [&registro](const char *campo, const QVariant &valor) {
        registro.fieldByName(QString::fromLatin1(campo)).setValue(valor);
    };
    poe("qtde_mortos_viagem", de("quantidade_morto"));
    poe("qtde_mortos_sequestro", de("QUANTIDADE_MORTOS_SEQUESTRO"));
    poe("total_mortos", numero("quantidade_morto") + numero("QUANTIDADE_MORTOS_SEQUESTRO"));
    poe("PESO_MORTOS_VIAGEM", de("PESO_MORTOS_VIAGEM"));
    poe("PESO_MORTOS_SEQUESTRO", de("PESO_MORTOS_SEQUESTRO"));
    poe("PESO_TOTAL_MORTOS", numero("PESO_MORTOS_VIAGEM") + numero("PESO_MORTOS_SEQUESTRO"));
    poe("CODIGO_EMPRESA", codigoEmpresa);
    poe("QTDE_PESADAS", de("QTDE_PESADAS"));
}

QString primeiraFalha(const db::Query &registro)
{
    auto campo = [&registro](const char *nome) -> const db::Field & {
        return registro.fieldByName(QString::fromLatin1(nome));
    };
    db::TempQuery q(kDataBase);
    q->sql() = conferencia();
    q->paramByName(QStringLiteral("CODIGO_EMPRESA")).setDouble(campo("CODIGO_EMPRESA").asFloat());
    q->paramByName(QStringLiteral("ID_LOTE_ABATE")).setDouble(campo("ID_LOTE_ABATE").asFloat());
    q->open();
    auto lido = [&q](const char *nome) -> const db::Field & {
        return q->fieldByName(QString::fromLatin1(nome));
    };

    if (lido("TIPIFICACAO_MORTOS").asFloat() == 0)
        return QStringLiteral("Atenção! Não existe Destino parametrizado para Animais Mortos em Viagem nos "
                              "Parametros de Compra Gado! Verifique!");
    if (lido("TIPIFICACAO_SEQUESTRO").asFloat() == 0)
        return QStringLiteral(
            "Atenção! Não existe Destino parametrizado para Animais Mortos em Sequestro nos "
            "Parametros de Compra Gado! Verifique!");
    if (campo("QTDE_MORTOS_SEQUESTRO").asFloat() != lido("QTDE_SEQUESTRO").asFloat())
        return QStringLiteral(
            "\"Atenção! A quantidade de animais mortos em sequestro não confere com as pesagens "
            "cadastradas para este Lote! Verifique!");
    if (campo("QTDE_MORTOS_VIAGEM").asFloat() != lido("QTDE_VIAGEM").asFloat())
        return QStringLiteral(
            "\"Atenção! A quantidade de animais mortos em Viagem não confere com as pesagens "
            "cadastradas para este Lote! Verifique!");
    // A lot without pens received nothing: it is compared as 0 and named as an empty text.
    if (lido("RECEBIDAS").asFloat() < campo("QTDE_PESADAS").asFloat())
        return QStringLiteral("\"Operação não permitida! Quantidade de animais Pesadas(") +
               campo("QTDE_PESADAS").asString() + QStringLiteral(") ultrapassou a quantidade Recebida(") +
               lido("RECEBIDAS").asString() + QStringLiteral(")!");
    return {};
}

} // namespace pesagem::weighing::mortos
