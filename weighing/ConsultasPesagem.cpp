/*
 * Builds the SQL text of the carcass weighing, each function returning one statement as a list of
 * lines and running nothing itself. Table names come from the tabela constants, and stored routine
 * names go through db::vendor::routineName. Most statements take named parameters such as
 * :ID_LOTE_ABATE, bound by the caller; pesquisaLote instead writes its two values into the text.
 * The modify and delete statements find their row by an :OLD_ key, so an update can also change
 * the row's own id.
 */
#include "weighing/ConsultasPesagem.h"

#include "platform/db/Format.h"
#include "platform/db/Vendor.h"
#include "weighing/ModeloPesagem.h"

namespace pesagem::weighing::consultas {

// One row per weighing of the lot, wrapped in SELECT * FROM (...) Q. LV joins the lot to its
// purchase order, with the company parameters as a LEFT JOIN, and is filtered to the one lot, so
// each weighing row joins to that single LV row. ACERTO_ENCERRADO is 1 when any linked settlement
// is closed. ACERTOS_CANCELADOS averages the cancel flags with null as 0: flags 1 and 0 give 0.5,
// and no settlement gives 0. QTDE_PESADAS, COUNT(*) OVER (), repeats the number of rows that
// passed the filter on every row.
QStringList mainTable()
{
    // Outer filter: VERSAO_CONTROLE_ESTOQUE 1 keeps every weighing, 2 keeps only ORIGEM 'M', and
    // any other value keeps none. Inner joins to species, classification, quality and typing drop
    // weighings without a match, while destination B is a LEFT JOIN and may be null. The routine
    // name is resolved once and used for TOTAL_RECEBIDAS.
    const QString somaEspecie = db::vendor::routineName(rotina::SomaEspecieGado);
    // Template for the four dead-animal columns: %1 is the aggregate, %2 the parameter column
    // naming the typing, %3 the alias, and the template ends with its own comma. The third use
    // counts the lot's weighings whose ID_TIPIFICACAO_GADO equals P.TIPIFICACAO_SEQUESTRO. With no
    // parameter row, P is null, the equality never holds, and COUNT and the COALESCEd SUM both
    // give 0.
    const QString mortos = QStringLiteral("(SELECT %1 FROM ") + tabela::CarcacaPesagem
                           + QStringLiteral(" M WHERE M.ID_LOTE_ABATE = L.ID_LOTE_ABATE AND M.ID_TIPIFICACAO_GADO = P.%2) %3,");
    // The lot-level values are worked out once for the lot (LV), not once per row.
    return {
        QStringLiteral("SELECT * FROM("),
        QStringLiteral("WITH LV AS MATERIALIZED ("),
        QStringLiteral("  SELECT L.ID_LOTE_ABATE,"),
        QStringLiteral("       (SELECT CASE WHEN COUNT(*) > 0 THEN 1 ELSE 0 END"),
        QStringLiteral("          FROM ") + tabela::AcertoLote + QStringLiteral(" AL JOIN ") + tabela::Acerto
            + QStringLiteral(" A ON A.ID_ACERTO = AL.ID_ACERTO"),
        QStringLiteral("         WHERE AL.ID_LOTE_ABATE = L.ID_LOTE_ABATE AND A.ENCERRADO = 1) ACERTO_ENCERRADO,"),
        QStringLiteral("       (SELECT COALESCE(AVG(COALESCE(A.CANCELADO, 0)), 0)"),
        QStringLiteral("          FROM ") + tabela::AcertoLote + QStringLiteral(" AL JOIN ") + tabela::Acerto
            + QStringLiteral(" A ON A.ID_ACERTO = AL.ID_ACERTO"),
        QStringLiteral("         WHERE AL.ID_LOTE_ABATE = L.ID_LOTE_ABATE) ACERTOS_CANCELADOS,"),
        QStringLiteral("       ") + somaEspecie + QStringLiteral("(O.ID_ORDEM_COMPRA_GADO, NULL, L.ID_LOTE_ABATE) TOTAL_RECEBIDAS,"),
        QStringLiteral("       ") + mortos.arg(QStringLiteral("COUNT(*)"), QStringLiteral("TIPIFICACAO_MORTOS"), QStringLiteral("QUANTIDADE_MORTOS_VIAGEM")),
        QStringLiteral("       ") + mortos.arg(QStringLiteral("COALESCE(SUM(M.PESO1 + M.PESO2), 0)"), QStringLiteral("TIPIFICACAO_MORTOS"), QStringLiteral("PESO_MORTOS_VIAGEM")),
        QStringLiteral("       ") + mortos.arg(QStringLiteral("COUNT(*)"), QStringLiteral("TIPIFICACAO_SEQUESTRO"), QStringLiteral("QUANTIDADE_MORTOS_SEQUESTRO")),
        QStringLiteral("       ") + mortos.arg(QStringLiteral("COALESCE(SUM(M.PESO1 + M.PESO2), 0)"), QStringLiteral("TIPIFICACAO_SEQUESTRO"), QStringLiteral("PESO_MORTOS_SEQUESTRO")),
        QStringLiteral("       (SELECT SUM(LC.QUANTIDADE_MORTO) FROM ") + tabela::LoteAbateCurral + QStringLiteral(" LC"),
        QStringLiteral("         WHERE LC.ID_LOTE_ABATE = L.ID_LOTE_ABATE) QUANTIDADE_MORTO"),
        QStringLiteral("    FROM ") + tabela::LoteAbate + QStringLiteral(" L"),
        QStringLiteral("    JOIN ") + tabela::OrdemCompraGado + QStringLiteral(" O ON O.ID_ORDEM_COMPRA_GADO = L.ID_ORDEM_COMPRA_GADO"),
        QStringLiteral("    LEFT JOIN ") + tabela::Parametros + QStringLiteral(" P ON P.CODIGO_EMPRESA = O.CODIGO_EMPRESA"),
        QStringLiteral("   WHERE L.ID_LOTE_ABATE = :ID_LOTE_ABATE)"),
        QStringLiteral("SELECT C.ID_CARCACA_PESAGEM, C.CARCACA1, C.PESO1, C.CARCACA2, C.PESO2,"),
        QStringLiteral("       (C.PESO1 + C.PESO2) TOTAL, C.ID_CLASSIFICACAO_PESAGEM, C.ID_QUALIDADE_CARCACA,"),
        QStringLiteral("       C.ID_TIPIFICACAO_GADO, C.ID_LOTE_ABATE, C.ID_ESPECIE_GADO, C.PERCENTUAL_DESCONTO_PESO,"),
        QStringLiteral("       C.ORIGEM, C.LIBERADO_ENTRADA,"),
        QStringLiteral("       E.DESCRICAO DESCRICAO_ESPECIE, CL.DESCRICAO DESCRICAO_CLASSIFICACAO,"),
        QStringLiteral("       Q.DESCRICAO DESCRICAO_QUALIDADE, T.SIGLA, T.DESCRICAO DESCRICAO_TIPIFICACAO,"),
        QStringLiteral("       TB.DESCRICAO DESCRICAO_DESTINO_B,"),
        QStringLiteral("       L.DATA_ENCERRAMENTO, L.USUARIO_ENCERRAMENTO,"),
        QStringLiteral("       LV.ACERTO_ENCERRADO, LV.ACERTOS_CANCELADOS, LV.TOTAL_RECEBIDAS,"),
        QStringLiteral("       LV.QUANTIDADE_MORTOS_VIAGEM, LV.PESO_MORTOS_VIAGEM,"),
        QStringLiteral("       LV.QUANTIDADE_MORTOS_SEQUESTRO, LV.PESO_MORTOS_SEQUESTRO, LV.QUANTIDADE_MORTO,"),
        QStringLiteral("       COUNT(*) OVER () QTDE_PESADAS,"),
        QStringLiteral("       CASE WHEN T.GERA_QUARTEIO_VIRTUAL = 1 OR TB.GERA_QUARTEIO_VIRTUAL = 1 THEN 1 ELSE 0 END GERA_QUARTEIO_VIRTUAL"),
        QStringLiteral("  FROM ") + tabela::CarcacaPesagem + QStringLiteral(" C"),
        QStringLiteral("  JOIN ") + tabela::LoteAbate + QStringLiteral(" L ON L.ID_LOTE_ABATE = C.ID_LOTE_ABATE"),
        QStringLiteral("  JOIN LV ON LV.ID_LOTE_ABATE = L.ID_LOTE_ABATE"),
        QStringLiteral("  JOIN ") + tabela::EspecieGado + QStringLiteral(" E ON E.ID_ESPECIE_GADO = C.ID_ESPECIE_GADO"),
        QStringLiteral("  JOIN ") + tabela::ClassificacaoPesagem
            + QStringLiteral(" CL ON CL.ID_CLASSIFICACAO_PESAGEM = C.ID_CLASSIFICACAO_PESAGEM"),
        QStringLiteral("  JOIN ") + tabela::QualidadeCarcaca + QStringLiteral(" Q ON Q.ID_QUALIDADE_CARCACA = C.ID_QUALIDADE_CARCACA"),
        QStringLiteral("  JOIN ") + tabela::TipificacaoGado + QStringLiteral(" T ON T.ID_TIPIFICACAO_GADO = C.ID_TIPIFICACAO_GADO"),
        QStringLiteral("  LEFT JOIN ") + tabela::TipificacaoGado
            + QStringLiteral(" TB ON TB.ID_TIPIFICACAO_GADO = C.ID_TIPIFICACAO_GADO_B"),
        QStringLiteral(" WHERE C.ID_LOTE_ABATE = :ID_LOTE_ABATE"),
        QStringLiteral("   AND ((SELECT CF.VERSAO_CONTROLE_ESTOQUE FROM ") + tabela::ConfigNovra + QStringLiteral(" CF) = 1"),
        QStringLiteral("        OR ((SELECT CF.VERSAO_CONTROLE_ESTOQUE FROM ") + tabela::ConfigNovra
            + QStringLiteral(" CF) = 2 AND C.ORIGEM = 'M'))"),
        QStringLiteral(" ORDER BY C.ID_CARCACA_PESAGEM"),
        QStringLiteral(") Q"),
    };
}

// ORIGEM and LIBERADO_ENTRADA are not in the SET list, so an edit leaves them unchanged; TOTAL and
// the descriptions from mainTable are never written back.
QStringList updMainTableModify()
{
    return {
        QStringLiteral("UPDATE ") + tabela::CarcacaPesagem + QStringLiteral(" SET"),
        QStringLiteral("  CARCACA1 = :CARCACA1, PESO1 = :PESO1, CARCACA2 = :CARCACA2, PESO2 = :PESO2,"),
        QStringLiteral("  ID_CLASSIFICACAO_PESAGEM = :ID_CLASSIFICACAO_PESAGEM, ID_QUALIDADE_CARCACA = :ID_QUALIDADE_CARCACA,"),
        QStringLiteral("  ID_TIPIFICACAO_GADO = :ID_TIPIFICACAO_GADO, ID_LOTE_ABATE = :ID_LOTE_ABATE,"),
        QStringLiteral("  ID_ESPECIE_GADO = :ID_ESPECIE_GADO, PERCENTUAL_DESCONTO_PESO = :PERCENTUAL_DESCONTO_PESO"),
        QStringLiteral("WHERE ID_CARCACA_PESAGEM = :OLD_ID_CARCACA_PESAGEM"),
    };
}

// Removes only the row whose previous id is bound to :OLD_ID_CARCACA_PESAGEM.
QStringList updMainTableDelete()
{
    return {
        QStringLiteral("DELETE FROM ") + tabela::CarcacaPesagem,
        QStringLiteral("WHERE ID_CARCACA_PESAGEM = :OLD_ID_CARCACA_PESAGEM"),
    };
}

// Companies for which the permission routine returns 1, labelled with code and name. TO_CHAR with
// '09' pads to two digits and keeps a sign position, so code 5 shows as " 05 - " followed by the
// name; ORDER BY 2 sorts by that label, which for two-digit codes matches code order.
QStringList empresas()
{
    const QString permissao = db::vendor::routineName(rotina::PermissaoEmpresa);
    return {
        QStringLiteral("SELECT EMPRESA.CODIGO_EMPRESA,"),
        QStringLiteral("       CONCAT(TO_CHAR(EMPRESA.CODIGO_EMPRESA, '09'), ' - ', EMPRESA.RAZAO_SOCIAL)::VARCHAR RAZAO_SOCIAL"),
        QStringLiteral("  FROM ") + tabela::Empresa + QStringLiteral(" EMPRESA"),
        QStringLiteral(" WHERE ") + permissao + QStringLiteral("(EMPRESA.CODIGO_EMPRESA) = 1"),
        QStringLiteral(" ORDER BY 2"),
    };
}

// Only INFORMAR_ANIMAIS_MORTOS is COALESCEd, to 0; the other columns come back null where stored
// as null, and a company with no row gives an empty result.
QStringList parametro()
{
    return {
        QStringLiteral("SELECT CODIGO_ALMOXARIFADO_PADRAO, CODIGO_TIPO_MOVIMENTACAO, UTILIZA_END_CLASS_FINAL,"),
        QStringLiteral("       PERC_DESCONTO_ACERTO_PRECO, UTILIZA_DESCONTO_DEFAULT_PRECO,"),
        QStringLiteral("       COALESCE(INFORMAR_ANIMAIS_MORTOS, 0) INFORMAR_ANIMAIS_MORTOS,"),
        QStringLiteral("       UTILIZA_DESCLASSIFICACAO_BANDA, TARA_PESAGEM_CARCACA"),
        QStringLiteral("  FROM ") + tabela::Parametros,
        QStringLiteral(" WHERE CODIGO_EMPRESA = :codigo_empresa"),
    };
}

// BETWEEN includes both limits, so a weight equal to a limit shared by two active bands returns
// both rows, and a weight outside every band returns none.
QStringList classificacaoPesagem()
{
    return {
        QStringLiteral("SELECT ID_CLASSIFICACAO_PESAGEM, DESCRICAO"),
        QStringLiteral("  FROM ") + tabela::ClassificacaoPesagem,
        QStringLiteral(" WHERE ID_ESPECIE_GADO = :ID_ESPECIE_GADO"),
        QStringLiteral("   AND :PESO BETWEEN PESO_INICIAL AND PESO_FINAL"),
        QStringLiteral("   AND ATIVO = 1"),
        QStringLiteral("   AND CODIGO_EMPRESA = :CODIGO_EMPRESA"),
    };
}

// An aggregate over no rows would still give one row of nulls with count 0; HAVING turns a lot
// with no weighings into no row at all. MEDIA_PESO rounds the mean: totals 200, 201 and 203
// average 201.33 and give 201.
QStringList total()
{
    return {
        QStringLiteral("SELECT SUM(PESO1 + PESO2) PESO_TOTAL, COUNT(*) TOTAL_CABECAS,"),
        QStringLiteral("       ROUND(AVG(PESO1 + PESO2)) MEDIA_PESO"),
        QStringLiteral("  FROM ") + tabela::CarcacaPesagem,
        QStringLiteral(" WHERE ID_LOTE_ABATE = :ID_LOTE_ABATE"),
        QStringLiteral("HAVING COUNT(*) > 0"),
    };
}

// PESAGENS_IMPORTADAS reads 0 when null, the same value desfazerImportacao writes. The owner is a
// LEFT JOIN and CONCAT skips nulls, so owner id 12 with no entity row shows as "12 - ".
QStringList loteAbate()
{
    return {
        QStringLiteral("SELECT L.SEQUENCIA LOTE, L.DATA,"),
        QStringLiteral("       CONCAT(O.ID_ENTIDADE_PROPRIETARIO, ' - ', E.NOME)::VARCHAR NOME_PECUARISTA,"),
        QStringLiteral("       L.ID_LOTE_ABATE, COALESCE(L.PESAGENS_IMPORTADAS, 0) PESAGENS_IMPORTADAS,"),
        QStringLiteral("       L.DATA_ENCERRAMENTO"),
        QStringLiteral("  FROM ") + tabela::LoteAbate + QStringLiteral(" L"),
        QStringLiteral("  JOIN ") + tabela::OrdemCompraGado + QStringLiteral(" O ON O.ID_ORDEM_COMPRA_GADO = L.ID_ORDEM_COMPRA_GADO"),
        QStringLiteral("  LEFT JOIN ") + tabela::Entidade + QStringLiteral(" E ON E.ID_ENTIDADE = O.ID_ENTIDADE_PROPRIETARIO"),
        QStringLiteral(" WHERE L.ID_LOTE_ABATE = :id_lote_abate"),
    };
}

// Both joins are inner, so a lot whose order has no production line gives no row.
QStringList linhaProducao()
{
    return {
        QStringLiteral("SELECT LP.CODIGO_ALMOXARIFADO_PRODUCAO"),
        QStringLiteral("  FROM ") + tabela::LoteAbate + QStringLiteral(" L"),
        QStringLiteral("  JOIN ") + tabela::OrdemCompraGado + QStringLiteral(" O ON O.ID_ORDEM_COMPRA_GADO = L.ID_ORDEM_COMPRA_GADO"),
        QStringLiteral("  JOIN ") + tabela::LinhaProducao + QStringLiteral(" LP ON LP.ID_LINHA_PRODUCAO = O.ID_LINHA_PRODUCAO"),
        QStringLiteral(" WHERE L.ID_LOTE_ABATE = :id_lote_abate"),
    };
}

// Returns the date only when the lot has at least one pen row; DISTINCT collapses the copies the
// pen join makes, one per pen, into one date.
QStringList dataAbateDoLote()
{
    return {
        QStringLiteral("SELECT DISTINCT L.DATA"),
        QStringLiteral("  FROM ") + tabela::LoteAbate + QStringLiteral(" L"),
        QStringLiteral("  JOIN ") + tabela::LoteAbateCurral + QStringLiteral(" LC ON LC.ID_LOTE_ABATE = L.ID_LOTE_ABATE"),
        QStringLiteral("  JOIN ") + tabela::OrdemCompraGado + QStringLiteral(" O ON O.ID_ORDEM_COMPRA_GADO = L.ID_ORDEM_COMPRA_GADO"),
        QStringLiteral(" WHERE L.ID_LOTE_ABATE = :id_lote_abate"),
    };
}

// One row per lot and owner name, with head counts summed over the lot's pens; a lot whose pens
// come from receipts of owners with different names splits into one row per name. The quoted
// aliases are the returned column names.
QStringList pesquisaLote(const QDate &dataAbate, int codigoEmpresa)
{
    // The date comes from the date edit and the company from the company list: both are
    // formatted here, never taken from typed text.
    const QString data = QLatin1Char('\'') + fmt::dateToStr(dataAbate) + QLatin1Char('\'');
    return {
        QStringLiteral("SELECT L.ID_LOTE_ABATE \"Número\", L.ID_ORDEM_COMPRA_GADO \"Ordem Compra\","),
        QStringLiteral("       L.NUMERO_LOTE \"Lote\", L.SEQUENCIA \"Sequência\","),
        QStringLiteral("       SUM(I.QUANTIDADE) \"Cabeças\", E.NOME \"Pecuarista\""),
        QStringLiteral("  FROM ") + tabela::LoteAbate + QStringLiteral(" L"),
        QStringLiteral("  JOIN ") + tabela::LoteAbateCurral + QStringLiteral(" LC ON LC.ID_LOTE_ABATE = L.ID_LOTE_ABATE"),
        QStringLiteral("  JOIN ") + tabela::ItemRecebimentoGado
            + QStringLiteral(" I ON I.ID_ITEM_RECEBIMENTO_GADO = LC.ID_ITEM_RECEBIMENTO_GADO"),
        QStringLiteral("  JOIN ") + tabela::RecebimentoGado + QStringLiteral(" R ON R.ID_RECEBIMENTO_GADO = I.ID_RECEBIMENTO_GADO"),
        QStringLiteral("  JOIN ") + tabela::Entidade + QStringLiteral(" E ON E.ID_ENTIDADE = R.ID_ENTIDADE_PROPRIETARIO"),
        QStringLiteral("  JOIN ") + tabela::OrdemCompraGado + QStringLiteral(" O ON O.ID_ORDEM_COMPRA_GADO = L.ID_ORDEM_COMPRA_GADO"),
        QStringLiteral(" WHERE L.DATA = ") + data,
        QStringLiteral("   AND O.CODIGO_EMPRESA = ") + QString::number(codigoEmpresa),
        QStringLiteral(" GROUP BY L.ID_LOTE_ABATE, L.ID_ORDEM_COMPRA_GADO, L.NUMERO_LOTE, L.SEQUENCIA, E.NOME"),
    };
}

// One row for an existing lot and none for an unknown id.
QStringList dataEncerramentoDoLote()
{
    return {
        QStringLiteral("SELECT DATA_ENCERRAMENTO FROM ") + tabela::LoteAbate,
        QStringLiteral(" WHERE ID_LOTE_ABATE = :id_lote_abate"),
    };
}

// The history items go first, while their RegistroAbate rows still exist for the subquery to find.
// The slaughter records come next, then the weighings, and last the lot's mark is reset to 0, the
// value loteAbate reads back.
QStringList desfazerImportacao()
{
    // One block: every deletion and the mark are committed together or not at all.
    return db::vendor::anonymousBlock({
        QStringLiteral("  DELETE FROM ") + tabela::HistoricoAberturaCamaraItem,
        QStringLiteral("   WHERE ID_REGISTRO_ABATE IN (SELECT ID_REGISTRO_ABATE FROM ") + tabela::RegistroAbate,
        QStringLiteral("                                WHERE ID_LOTE_ABATE = :id_lote_abate);"),
        QStringLiteral("  DELETE FROM ") + tabela::RegistroAbate + QStringLiteral(" WHERE ID_LOTE_ABATE = :id_lote_abate;"),
        QStringLiteral("  DELETE FROM ") + tabela::CarcacaPesagem + QStringLiteral(" WHERE ID_LOTE_ABATE = :id_lote_abate;"),
        QStringLiteral("  UPDATE ") + tabela::LoteAbate + QStringLiteral(" SET PESAGENS_IMPORTADAS = 0 WHERE ID_LOTE_ABATE = :id_lote_abate;"),
    });
}

// Every join is LEFT, so a layout with unset ids still appears, with null descriptions.
// EspecieGado is joined under five aliases (ESP, FEM, MAC, FEMO, MACO) and Idade under two: IDA
// for the default age and REB for ID_IDADE.
QStringList importacaoCarcaca()
{
    return {
        QStringLiteral(
            "SELECT I.ID_IMPORTACAO_CARCACA, I.CODIGO_EMPRESA, I.FORMATO_ARQUIVO, I.CODIGO_FORNECEDOR,"),
        QStringLiteral(
            "       I.ID_ESPECIE_PADRAO, I.ID_TIPIFICACAO_GADO_PADRAO, I.ID_TIPIFICACAO_CARCACA_PADRAO,"),
        QStringLiteral("       I.ID_QUALIDADE_PADRAO, I.ID_IDADE_PADRAO, I.ID_ENDERECO_PADRAO, "
                       "I.VALIDAR_QUANTIDADE_CABECAS,"),
        QStringLiteral("       I.IDADE_MESES_ABAIXO, I.ID_IDADE,"),
        QStringLiteral("       I.FEMEA_MESES_ACIMA, I.ID_ESPECIE_FEMEA_REC_IDADE, I.ID_ESPECIE_FEMEA,"),
        QStringLiteral("       I.MACHO_MESES_ACIMA, I.ID_ESPECIE_MACHO_REC_IDADE, I.ID_ESPECIE_MACHO,"),
        QStringLiteral("       ESP.DESCRICAO DESCRICAO_ESPECIE, DEST.DESCRICAO DESCRICAO_DESTINO,"),
        QStringLiteral("       TIP.DESCRICAO DESCRICAO_TIPIFICACAO, QUAL.DESCRICAO DESCRICAO_QUALIDADE,"),
        QStringLiteral("       IDA.CODIGO_IDADE, IDA.DESCRICAO DESCRICAO_IDADE,"),
        QStringLiteral("       ENDE.BUSCA CODIGO_ENDERECO, ENDE.DESCRICAO DESCRICAO_ENDERECO,"),
        QStringLiteral("       FORN.RAZAO_SOCIAL RAZAO_SOCIAL_FORNECEDOR,"),
        QStringLiteral(
            "       REB.CODIGO_IDADE CODIGO_IDADE_REBAIXA, REB.DESCRICAO DESCRICAO_IDADE_REBAIXA,"),
        QStringLiteral(
            "       FEM.DESCRICAO DESCRICAO_ESPECIE_FEMEA, MAC.DESCRICAO DESCRICAO_ESPECIE_MACHO,"),
        QStringLiteral("       FEMO.DESCRICAO DESCRICAO_FEMEA_ORIGEM, MACO.DESCRICAO DESCRICAO_MACHO_ORIGEM"),
        QStringLiteral("  FROM ") + tabela::ImportacaoCarcaca + QStringLiteral(" I"),
        QStringLiteral("  LEFT JOIN ") + tabela::EspecieGado +
            QStringLiteral(" ESP ON ESP.ID_ESPECIE_GADO = I.ID_ESPECIE_PADRAO"),
        QStringLiteral("  LEFT JOIN ") + tabela::TipificacaoGado +
            QStringLiteral(" DEST ON DEST.ID_TIPIFICACAO_GADO = I.ID_TIPIFICACAO_GADO_PADRAO"),
        QStringLiteral("  LEFT JOIN ") + tabela::TipificacaoCarcaca +
            QStringLiteral(" TIP ON TIP.ID_TIPIFICACAO_CARCACA = I.ID_TIPIFICACAO_CARCACA_PADRAO"),
        QStringLiteral("  LEFT JOIN ") + tabela::QualidadeCarcaca +
            QStringLiteral(" QUAL ON QUAL.ID_QUALIDADE_CARCACA = I.ID_QUALIDADE_PADRAO"),
        QStringLiteral("  LEFT JOIN ") + tabela::Idade +
            QStringLiteral(" IDA ON IDA.ID_IDADE = I.ID_IDADE_PADRAO"),
        QStringLiteral("  LEFT JOIN ") + tabela::EnderecoAlmoxarifado +
            QStringLiteral(" ENDE ON ENDE.ID_ENDERECO_ALMOXARIFADO = I.ID_ENDERECO_PADRAO"),
        QStringLiteral("  LEFT JOIN ") + tabela::Fornecedor +
            QStringLiteral(" FORN ON FORN.CODIGO_FORNECEDOR = I.CODIGO_FORNECEDOR"),
        QStringLiteral("  LEFT JOIN ") + tabela::Idade + QStringLiteral(" REB ON REB.ID_IDADE = I.ID_IDADE"),
        QStringLiteral("  LEFT JOIN ") + tabela::EspecieGado +
            QStringLiteral(" FEM ON FEM.ID_ESPECIE_GADO = I.ID_ESPECIE_FEMEA"),
        QStringLiteral("  LEFT JOIN ") + tabela::EspecieGado +
            QStringLiteral(" MAC ON MAC.ID_ESPECIE_GADO = I.ID_ESPECIE_MACHO"),
        QStringLiteral("  LEFT JOIN ") + tabela::EspecieGado +
            QStringLiteral(" FEMO ON FEMO.ID_ESPECIE_GADO = I.ID_ESPECIE_FEMEA_REC_IDADE"),
        QStringLiteral("  LEFT JOIN ") + tabela::EspecieGado +
            QStringLiteral(" MACO ON MACO.ID_ESPECIE_GADO = I.ID_ESPECIE_MACHO_REC_IDADE"),
        QStringLiteral(" WHERE I.CODIGO_EMPRESA = :CODIGO_EMPRESA"),
        QStringLiteral(" ORDER BY I.ID_IMPORTACAO_CARCACA"),
    };
}

// CODIGO_EMPRESA is not in the SET list, so a layout keeps its company. The id is, and the row is
// found by :OLD_ID_IMPORTACAO_CARCACA, so a layout can be renumbered when both are bound.
QStringList updImportacaoCarcacaModify()
{
    return {
        QStringLiteral("UPDATE ") + tabela::ImportacaoCarcaca + QStringLiteral(" SET"),
        QStringLiteral(
            "  ID_IMPORTACAO_CARCACA = :ID_IMPORTACAO_CARCACA, FORMATO_ARQUIVO = :FORMATO_ARQUIVO,"),
        QStringLiteral("  CODIGO_FORNECEDOR = :CODIGO_FORNECEDOR, ID_ESPECIE_PADRAO = :ID_ESPECIE_PADRAO,"),
        QStringLiteral("  ID_TIPIFICACAO_GADO_PADRAO = :ID_TIPIFICACAO_GADO_PADRAO,"),
        QStringLiteral("  ID_TIPIFICACAO_CARCACA_PADRAO = :ID_TIPIFICACAO_CARCACA_PADRAO,"),
        QStringLiteral("  ID_QUALIDADE_PADRAO = :ID_QUALIDADE_PADRAO, ID_IDADE_PADRAO = :ID_IDADE_PADRAO,"),
        QStringLiteral("  ID_ENDERECO_PADRAO = :ID_ENDERECO_PADRAO, VALIDAR_QUANTIDADE_CABECAS = "
                       ":VALIDAR_QUANTIDADE_CABECAS,"),
        QStringLiteral("  IDADE_MESES_ABAIXO = :IDADE_MESES_ABAIXO, ID_IDADE = :ID_IDADE,"),
        QStringLiteral("  FEMEA_MESES_ACIMA = :FEMEA_MESES_ACIMA, ID_ESPECIE_FEMEA_REC_IDADE = "
                       ":ID_ESPECIE_FEMEA_REC_IDADE,"),
        QStringLiteral("  ID_ESPECIE_FEMEA = :ID_ESPECIE_FEMEA,"),
        QStringLiteral("  MACHO_MESES_ACIMA = :MACHO_MESES_ACIMA, ID_ESPECIE_MACHO_REC_IDADE = "
                       ":ID_ESPECIE_MACHO_REC_IDADE,"),
        QStringLiteral("  ID_ESPECIE_MACHO = :ID_ESPECIE_MACHO"),
        QStringLiteral("WHERE ID_IMPORTACAO_CARCACA = :OLD_ID_IMPORTACAO_CARCACA"),
    };
}

// The id is the last sort key, so fields with equal CSV and start positions still come back in one
// fixed order.
QStringList importacaoCarcacaCampos()
{
    return {
        QStringLiteral(
            "SELECT C.ID_IMPORTACAO_CARCACA_CAMPOS, C.ID_IMPORTACAO_CARCACA, C.IMPORTAR, C.NOME_CAMPO,"),
        QStringLiteral("       C.POSICAO_CSV, C.POSICAO_INICIAL, C.POSICAO_FINAL"),
        QStringLiteral("  FROM ") + tabela::ImportacaoCarcacaCampos + QStringLiteral(" C"),
        QStringLiteral(" WHERE C.ID_IMPORTACAO_CARCACA = :ID_IMPORTACAO_CARCACA"),
        QStringLiteral(" ORDER BY C.POSICAO_CSV, C.POSICAO_INICIAL, C.ID_IMPORTACAO_CARCACA_CAMPOS"),
    };
}

// Same :OLD_ key pattern; because ID_IMPORTACAO_CARCACA is in the SET list, an update can move a
// field to another layout.
QStringList updImportacaoCarcacaCamposModify()
{
    return {
        QStringLiteral("UPDATE ") + tabela::ImportacaoCarcacaCampos + QStringLiteral(" SET"),
        QStringLiteral("  ID_IMPORTACAO_CARCACA_CAMPOS = :ID_IMPORTACAO_CARCACA_CAMPOS,"),
        QStringLiteral("  ID_IMPORTACAO_CARCACA = :ID_IMPORTACAO_CARCACA, IMPORTAR = :IMPORTAR, NOME_CAMPO = "
                       ":NOME_CAMPO,"),
        QStringLiteral("  POSICAO_CSV = :POSICAO_CSV, POSICAO_INICIAL = :POSICAO_INICIAL, POSICAO_FINAL = "
                       ":POSICAO_FINAL"),
        QStringLiteral("WHERE ID_IMPORTACAO_CARCACA_CAMPOS = :OLD_ID_IMPORTACAO_CARCACA_CAMPOS"),
    };
}

} // namespace pesagem::weighing::consultas
