#include "weighing/lot/ConsultasPesagem.h"

#include "platform/db/Format.h"
#include "platform/db/Vendor.h"
#include "weighing/lot/ModeloPesagem.h"

namespace pesagem::weighing::consultas {

QStringList mainTable()
{
    // The lot-level values are worked out once for the lot (LV), not once per row.
    return comNomes(uR"(
SELECT * FROM(
WITH LV AS MATERIALIZED (
  SELECT L.ID_LOTE_ABATE,
         (SELECT CASE WHEN COUNT(*) > 0 THEN 1 ELSE 0 END
            FROM {tabela::AcertoLote} AL JOIN {tabela::Acerto} A ON A.ID_ACERTO = AL.ID_ACERTO
           WHERE AL.ID_LOTE_ABATE = L.ID_LOTE_ABATE AND A.ENCERRADO = 1) ACERTO_ENCERRADO,
         (SELECT COALESCE(AVG(COALESCE(A.CANCELADO, 0)), 0)
            FROM {tabela::AcertoLote} AL JOIN {tabela::Acerto} A ON A.ID_ACERTO = AL.ID_ACERTO
           WHERE AL.ID_LOTE_ABATE = L.ID_LOTE_ABATE) ACERTOS_CANCELADOS,
         {rotina::SomaEspecieGado}(O.ID_ORDEM_COMPRA_GADO, NULL, L.ID_LOTE_ABATE) TOTAL_RECEBIDAS,
         (SELECT COUNT(*) FROM {tabela::CarcacaPesagem} M
           WHERE M.ID_LOTE_ABATE = L.ID_LOTE_ABATE AND M.ID_TIPIFICACAO_GADO = P.TIPIFICACAO_MORTOS) QUANTIDADE_MORTOS_VIAGEM,
         (SELECT COALESCE(SUM(M.PESO1 + M.PESO2), 0) FROM {tabela::CarcacaPesagem} M
           WHERE M.ID_LOTE_ABATE = L.ID_LOTE_ABATE AND M.ID_TIPIFICACAO_GADO = P.TIPIFICACAO_MORTOS) PESO_MORTOS_VIAGEM,
         (SELECT COUNT(*) FROM {tabela::CarcacaPesagem} M
           WHERE M.ID_LOTE_ABATE = L.ID_LOTE_ABATE AND M.ID_TIPIFICACAO_GADO = P.TIPIFICACAO_SEQUESTRO) QUANTIDADE_MORTOS_SEQUESTRO,
         (SELECT COALESCE(SUM(M.PESO1 + M.PESO2), 0) FROM {tabela::CarcacaPesagem} M
           WHERE M.ID_LOTE_ABATE = L.ID_LOTE_ABATE AND M.ID_TIPIFICACAO_GADO = P.TIPIFICACAO_SEQUESTRO) PESO_MORTOS_SEQUESTRO,
         (SELECT SUM(LC.QUANTIDADE_MORTO) FROM {tabela::LoteAbateCurral} LC
           WHERE LC.ID_LOTE_ABATE = L.ID_LOTE_ABATE) QUANTIDADE_MORTO
    FROM {tabela::LoteAbate} L
    JOIN {tabela::OrdemCompraGado} O ON O.ID_ORDEM_COMPRA_GADO = L.ID_ORDEM_COMPRA_GADO
    LEFT JOIN {tabela::Parametros} P ON P.CODIGO_EMPRESA = O.CODIGO_EMPRESA
   WHERE L.ID_LOTE_ABATE = :ID_LOTE_ABATE)
SELECT C.ID_CARCACA_PESAGEM, C.CARCACA1, C.PESO1, C.CARCACA2, C.PESO2,
       (C.PESO1 + C.PESO2) TOTAL, C.ID_CLASSIFICACAO_PESAGEM, C.ID_QUALIDADE_CARCACA,
       C.ID_TIPIFICACAO_GADO, C.ID_LOTE_ABATE, C.ID_ESPECIE_GADO, C.PERCENTUAL_DESCONTO_PESO,
       C.ORIGEM, C.LIBERADO_ENTRADA,
       E.DESCRICAO DESCRICAO_ESPECIE, CL.DESCRICAO DESCRICAO_CLASSIFICACAO,
       Q.DESCRICAO DESCRICAO_QUALIDADE, T.SIGLA, T.DESCRICAO DESCRICAO_TIPIFICACAO,
       TB.DESCRICAO DESCRICAO_DESTINO_B,
       L.DATA_ENCERRAMENTO, L.USUARIO_ENCERRAMENTO,
       LV.ACERTO_ENCERRADO, LV.ACERTOS_CANCELADOS, LV.TOTAL_RECEBIDAS,
       LV.QUANTIDADE_MORTOS_VIAGEM, LV.PESO_MORTOS_VIAGEM,
       LV.QUANTIDADE_MORTOS_SEQUESTRO, LV.PESO_MORTOS_SEQUESTRO, LV.QUANTIDADE_MORTO,
       COUNT(*) OVER () QTDE_PESADAS,
       CASE WHEN T.GERA_QUARTEIO_VIRTUAL = 1 OR TB.GERA_QUARTEIO_VIRTUAL = 1 THEN 1 ELSE 0 END GERA_QUARTEIO_VIRTUAL
  FROM {tabela::CarcacaPesagem} C
  JOIN {tabela::LoteAbate} L ON L.ID_LOTE_ABATE = C.ID_LOTE_ABATE
  JOIN LV ON LV.ID_LOTE_ABATE = L.ID_LOTE_ABATE
  JOIN {tabela::EspecieGado} E ON E.ID_ESPECIE_GADO = C.ID_ESPECIE_GADO
  JOIN {tabela::ClassificacaoPesagem} CL ON CL.ID_CLASSIFICACAO_PESAGEM = C.ID_CLASSIFICACAO_PESAGEM
  JOIN {tabela::QualidadeCarcaca} Q ON Q.ID_QUALIDADE_CARCACA = C.ID_QUALIDADE_CARCACA
  JOIN {tabela::TipificacaoGado} T ON T.ID_TIPIFICACAO_GADO = C.ID_TIPIFICACAO_GADO
  LEFT JOIN {tabela::TipificacaoGado} TB ON TB.ID_TIPIFICACAO_GADO = C.ID_TIPIFICACAO_GADO_B
 WHERE C.ID_LOTE_ABATE = :ID_LOTE_ABATE
   AND ((SELECT CF.VERSAO_CONTROLE_ESTOQUE FROM {tabela::ConfigNovra} CF) = 1
        OR ((SELECT CF.VERSAO_CONTROLE_ESTOQUE FROM {tabela::ConfigNovra} CF) = 2 AND C.ORIGEM = 'M'))
 ORDER BY C.ID_CARCACA_PESAGEM
) Q
)");
}

QStringList updMainTableModify()
{
    return comNomes(uR"(
UPDATE {tabela::CarcacaPesagem} SET
  CARCACA1 = :CARCACA1, PESO1 = :PESO1, CARCACA2 = :CARCACA2, PESO2 = :PESO2,
  ID_CLASSIFICACAO_PESAGEM = :ID_CLASSIFICACAO_PESAGEM, ID_QUALIDADE_CARCACA = :ID_QUALIDADE_CARCACA,
  ID_TIPIFICACAO_GADO = :ID_TIPIFICACAO_GADO, ID_LOTE_ABATE = :ID_LOTE_ABATE,
  ID_ESPECIE_GADO = :ID_ESPECIE_GADO, PERCENTUAL_DESCONTO_PESO = :PERCENTUAL_DESCONTO_PESO
WHERE ID_CARCACA_PESAGEM = :OLD_ID_CARCACA_PESAGEM
)");
}

QStringList updMainTableDelete()
{
    return comNomes(uR"(
DELETE FROM {tabela::CarcacaPesagem}
WHERE ID_CARCACA_PESAGEM = :OLD_ID_CARCACA_PESAGEM
)");
}

QStringList empresas()
{
    return comNomes(uR"(
SELECT EMPRESA.CODIGO_EMPRESA,
       CONCAT(TO_CHAR(EMPRESA.CODIGO_EMPRESA, '09'), ' - ', EMPRESA.RAZAO_SOCIAL)::VARCHAR RAZAO_SOCIAL
  FROM {tabela::Empresa} EMPRESA
 WHERE {rotina::PermissaoEmpresa}(EMPRESA.CODIGO_EMPRESA) = 1
 ORDER BY 2
)");
}

QStringList parametro()
{
    return comNomes(uR"(
SELECT CODIGO_ALMOXARIFADO_PADRAO, CODIGO_TIPO_MOVIMENTACAO, UTILIZA_END_CLASS_FINAL,
       PERC_DESCONTO_ACERTO_PRECO, UTILIZA_DESCONTO_DEFAULT_PRECO,
       COALESCE(INFORMAR_ANIMAIS_MORTOS, 0) INFORMAR_ANIMAIS_MORTOS,
       UTILIZA_DESCLASSIFICACAO_BANDA, TARA_PESAGEM_CARCACA
  FROM {tabela::Parametros}
 WHERE CODIGO_EMPRESA = :CODIGO_EMPRESA
)");
}

QStringList classificacaoPesagem()
{
    return comNomes(uR"(
SELECT ID_CLASSIFICACAO_PESAGEM, DESCRICAO
  FROM {tabela::ClassificacaoPesagem}
 WHERE ID_ESPECIE_GADO = :ID_ESPECIE_GADO
   AND :PESO BETWEEN PESO_INICIAL AND PESO_FINAL
   AND ATIVO = 1
   AND CODIGO_EMPRESA = :CODIGO_EMPRESA
)");
}

QStringList total()
{
    return comNomes(uR"(
SELECT SUM(PESO1 + PESO2) PESO_TOTAL, COUNT(*) TOTAL_CABECAS,
       ROUND(AVG(PESO1 + PESO2)) MEDIA_PESO
  FROM {tabela::CarcacaPesagem}
 WHERE ID_LOTE_ABATE = :ID_LOTE_ABATE
HAVING COUNT(*) > 0
)");
}

QStringList loteAbate()
{
    return comNomes(uR"(
SELECT L.SEQUENCIA LOTE, L.DATA,
       CONCAT(O.ID_ENTIDADE_PROPRIETARIO, ' - ', E.NOME)::VARCHAR NOME_PECUARISTA,
       L.ID_LOTE_ABATE, COALESCE(L.PESAGENS_IMPORTADAS, 0) PESAGENS_IMPORTADAS,
       L.DATA_ENCERRAMENTO
  FROM {tabela::LoteAbate} L
  JOIN {tabela::OrdemCompraGado} O ON O.ID_ORDEM_COMPRA_GADO = L.ID_ORDEM_COMPRA_GADO
  LEFT JOIN {tabela::Entidade} E ON E.ID_ENTIDADE = O.ID_ENTIDADE_PROPRIETARIO
 WHERE L.ID_LOTE_ABATE = :ID_LOTE_ABATE
)");
}

QStringList linhaProducao()
{
    return comNomes(uR"(
SELECT LP.CODIGO_ALMOXARIFADO_PRODUCAO
  FROM {tabela::LoteAbate} L
  JOIN {tabela::OrdemCompraGado} O ON O.ID_ORDEM_COMPRA_GADO = L.ID_ORDEM_COMPRA_GADO
  JOIN {tabela::LinhaProducao} LP ON LP.ID_LINHA_PRODUCAO = O.ID_LINHA_PRODUCAO
 WHERE L.ID_LOTE_ABATE = :ID_LOTE_ABATE
)");
}

QStringList dataAbateDoLote()
{
    return comNomes(uR"(
SELECT DISTINCT L.DATA, O.CODIGO_EMPRESA
  FROM {tabela::LoteAbate} L
  JOIN {tabela::LoteAbateCurral} LC ON LC.ID_LOTE_ABATE = L.ID_LOTE_ABATE
  JOIN {tabela::OrdemCompraGado} O ON O.ID_ORDEM_COMPRA_GADO = L.ID_ORDEM_COMPRA_GADO
 WHERE L.ID_LOTE_ABATE = :ID_LOTE_ABATE
)");
}

QStringList pesquisaLote(const QDate &dataAbate, int codigoEmpresa)
{
    // The date comes from the date edit and the company from the company list: both are
    // formatted here, never taken from typed text.
    return comNomes(QStringLiteral(R"(
SELECT L.ID_LOTE_ABATE "Número", L.ID_ORDEM_COMPRA_GADO "Ordem Compra",
       L.NUMERO_LOTE "Lote", L.SEQUENCIA "Sequência",
       SUM(I.QUANTIDADE) "Cabeças", E.NOME "Pecuarista"
  FROM {tabela::LoteAbate} L
  JOIN {tabela::LoteAbateCurral} LC ON LC.ID_LOTE_ABATE = L.ID_LOTE_ABATE
  JOIN {tabela::ItemRecebimentoGado} I ON I.ID_ITEM_RECEBIMENTO_GADO = LC.ID_ITEM_RECEBIMENTO_GADO
  JOIN {tabela::RecebimentoGado} R ON R.ID_RECEBIMENTO_GADO = I.ID_RECEBIMENTO_GADO
  JOIN {tabela::Entidade} E ON E.ID_ENTIDADE = R.ID_ENTIDADE_PROPRIETARIO
  JOIN {tabela::OrdemCompraGado} O ON O.ID_ORDEM_COMPRA_GADO = L.ID_ORDEM_COMPRA_GADO
 WHERE L.DATA = '%1'
   AND O.CODIGO_EMPRESA = %2
 GROUP BY L.ID_LOTE_ABATE, L.ID_ORDEM_COMPRA_GADO, L.NUMERO_LOTE, L.SEQUENCIA, E.NOME
)")
                        .arg(fmt::dateToStr(dataAbate), QString::number(codigoEmpresa)));
}

QStringList dataEncerramentoDoLote()
{
    return comNomes(uR"(
SELECT DATA_ENCERRAMENTO
  FROM {tabela::LoteAbate}
 WHERE ID_LOTE_ABATE = :ID_LOTE_ABATE
)");
}

QStringList desfazerImportacao()
{
    // One block: every deletion and the mark are committed together or not at all.
    return db::vendor::anonymousBlock(comNomes(uR"(
  DELETE FROM {tabela::HistoricoAberturaCamaraItem}
   WHERE ID_REGISTRO_ABATE IN (SELECT ID_REGISTRO_ABATE FROM {tabela::RegistroAbate}
                                WHERE ID_LOTE_ABATE = :ID_LOTE_ABATE);
  DELETE FROM {tabela::RegistroAbate} WHERE ID_LOTE_ABATE = :ID_LOTE_ABATE;
  DELETE FROM {tabela::CarcacaPesagem} WHERE ID_LOTE_ABATE = :ID_LOTE_ABATE;
  UPDATE {tabela::LoteAbate} SET PESAGENS_IMPORTADAS = 0 WHERE ID_LOTE_ABATE = :ID_LOTE_ABATE;
)"));
}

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
