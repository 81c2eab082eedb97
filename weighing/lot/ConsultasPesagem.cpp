/*
 * SQL text for the weighing window, its lot search, the import layout and undoing an import. Each
 * function returns a statement whose table and routine names are written as {tabela::...},
 * {rotina::...} or {trecho::...} and passed through comNomes or textoComNomes. Parameters such as
 * :ID_LOTE_ABATE are named and bound by the callers. Update and delete statements find their row
 * by the OLD_ value of its key. The QString functions are lookup lists with a code column and a
 * description column.
 */
#include "weighing/lot/ConsultasPesagem.h"

#include "platform/db/Format.h"
#include "platform/db/Vendor.h"
#include "weighing/lot/ModeloPesagem.h"

namespace pesagem::weighing::consultas {

// There is one row per carcass of the lot, and each row repeats the lot-level columns.
// QTDE_PESADAS holds the row count on every row: 40 carcasses give 40 on each. ACERTO_ENCERRADO is
// 1 when any linked settlement is closed. ACERTOS_CANCELADOS averages the cancel flags, so two
// settlements with one cancelled give 0.5, all cancelled give 1 and none give 0. Carcasses lacking
// a species, classification, quality or typing match are left out by the inner joins.
// VERSAO_CONTROLE_ESTOQUE 1 lists every carcass, 2 lists only ORIGEM 'M', and any other value
// lists none.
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
         MORTOS.QUANTIDADE_MORTOS_VIAGEM, MORTOS.PESO_MORTOS_VIAGEM,
         MORTOS.QUANTIDADE_MORTOS_SEQUESTRO, MORTOS.PESO_MORTOS_SEQUESTRO,
         (SELECT SUM(LC.QUANTIDADE_MORTO) FROM {tabela::LoteAbateCurral} LC
           WHERE LC.ID_LOTE_ABATE = L.ID_LOTE_ABATE) QUANTIDADE_MORTO
    FROM {tabela::LoteAbate} L
    JOIN {tabela::OrdemCompraGado} O ON O.ID_ORDEM_COMPRA_GADO = L.ID_ORDEM_COMPRA_GADO
    LEFT JOIN {tabela::Parametros} P ON P.CODIGO_EMPRESA = O.CODIGO_EMPRESA
    {trecho::MortosDoLote}
   WHERE L.ID_LOTE_ABATE = :ID_LOTE_ABATE)
SELECT C.ID_CARCACA_PESAGEM, C.CARCACA1, C.PESO1, C.CARCACA2, C.PESO2,
       (C.PESO1 + C.PESO2) TOTAL, C.ID_CLASSIFICACAO_PESAGEM, C.ID_QUALIDADE_CARCACA,
       C.ID_TIPIFICACAO_GADO, C.ID_LOTE_ABATE, C.ID_ESPECIE_GADO, C.PERCENTUAL_DESCONTO_PESO,
       C.ORIGEM, C.LIBERADO_ENTRADA, C.ORIGEM_PESO1, C.ORIGEM_PESO2, C.REGISTRO_PESO1, C.REGISTRO_PESO2,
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

// Only these ten columns are written. The descriptions, origins, registers and lot-level values
// read by mainTable are never written back.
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

// Only companies for which the permission routine returns 1 are listed. TO_CHAR with '09' pads the
// code to two digits, so company 5 reads ' 05 - ' plus the name, and ORDER BY 2 sorts by that
// label.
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

// A null INFORMAR_ANIMAIS_MORTOS is read as 0; the other columns come as stored.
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

// BETWEEN includes both ends. A weight of 250 therefore falls in a 200–250 range and in a 250–300
// range alike, when the company has both for the species.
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

// HAVING COUNT(*) > 0 makes a lot without carcasses return no row instead of a row of nulls.
// MEDIA_PESO is the average of PESO1 + PESO2 rounded to a whole number.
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

// The LEFT JOIN keeps the lot when its owner has no entity row; CONCAT ignores the null name, and
// the code is still shown. A null PESAGENS_IMPORTADAS is read as 0.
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

// Every join is inner, so a lot whose order has no production line returns no row.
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

// Joining the pens repeats the lot once per pen, and DISTINCT folds the repeats into one row. A
// lot without pens returns none.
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

// The date fills %1 in quotes and the company number fills %2. Rows are grouped per lot and owner
// name, so a lot received from two owners is listed twice, each with its own head count.
QStringList pesquisaLote(const QDate &dataAbate, int codigoEmpresa)
{
    // The date comes from the date edit and the company from the company list: both are
    // formatted here, never taken from typed text. The lots are found by their date; the
    // company of each is read through its purchase order's key (every lot has one), so that
    // the list never reads the purchase orders of other days, however many the years left.
    return comNomes(QStringLiteral(R"(
SELECT L.ID_LOTE_ABATE "Número", L.ID_ORDEM_COMPRA_GADO "Ordem Compra",
       L.NUMERO_LOTE "Lote", L.SEQUENCIA "Sequência",
       SUM(I.QUANTIDADE) "Cabeças", E.NOME "Pecuarista"
  FROM {tabela::LoteAbate} L
  JOIN {tabela::LoteAbateCurral} LC ON LC.ID_LOTE_ABATE = L.ID_LOTE_ABATE
  JOIN {tabela::ItemRecebimentoGado} I ON I.ID_ITEM_RECEBIMENTO_GADO = LC.ID_ITEM_RECEBIMENTO_GADO
  JOIN {tabela::RecebimentoGado} R ON R.ID_RECEBIMENTO_GADO = I.ID_RECEBIMENTO_GADO
  JOIN {tabela::Entidade} E ON E.ID_ENTIDADE = R.ID_ENTIDADE_PROPRIETARIO
 WHERE L.DATA = '%1'
   AND (SELECT O.CODIGO_EMPRESA = %2 FROM {tabela::OrdemCompraGado} O
         WHERE O.ID_ORDEM_COMPRA_GADO = L.ID_ORDEM_COMPRA_GADO)
 GROUP BY L.ID_LOTE_ABATE, L.ID_ORDEM_COMPRA_GADO, L.NUMERO_LOTE, L.SEQUENCIA, E.NOME
)")
                        .arg(fmt::dateToStr(dataAbate), QString::number(codigoEmpresa)));
}

// Reads only the closing date, straight from the lot row, without the other lot columns.
QStringList dataEncerramentoDoLote()
{
    return comNomes(uR"(
SELECT DATA_ENCERRAMENTO
  FROM {tabela::LoteAbate}
 WHERE ID_LOTE_ABATE = :ID_LOTE_ABATE
)");
}

// PESADAS counts the lot's carcasses. CABECAS sums the pen quantities that tie the lot to receipts
// of its own purchase order, and is 0 when there are none.
QStringList saldoDoLote()
{
    return comNomes(uR"(
SELECT (SELECT COUNT(*) FROM {tabela::CarcacaPesagem} C WHERE C.ID_LOTE_ABATE = L.ID_LOTE_ABATE) PESADAS,
       COALESCE((SELECT SUM(LC.QUANTIDADE)
                   FROM {tabela::RecebimentoGado} R
                   JOIN {tabela::ItemRecebimentoGado} I ON I.ID_RECEBIMENTO_GADO = R.ID_RECEBIMENTO_GADO
                   JOIN {tabela::LoteAbateCurral} LC ON LC.ID_ITEM_RECEBIMENTO_GADO = I.ID_ITEM_RECEBIMENTO_GADO
                    AND LC.ID_LOTE_ABATE = L.ID_LOTE_ABATE
                  WHERE R.ID_ORDEM_COMPRA_GADO = L.ID_ORDEM_COMPRA_GADO), 0) CABECAS
  FROM {tabela::LoteAbate} L
 WHERE L.ID_LOTE_ABATE = :ID_LOTE_ABATE
)");
}

// GREATEST skips a null maximum, and both nulls (no carcasses) give 0. Example: a top CARCACA1 of
// 118 and a top CARCACA2 of 119 give 119.
QStringList maiorNumeroCarcaca()
{
    return comNomes(uR"(
SELECT COALESCE(TRUNC(GREATEST(MAX(CARCACA1), MAX(CARCACA2))), 0) MAIOR_CARCACA
  FROM {tabela::CarcacaPesagem}
 WHERE ID_LOTE_ABATE = :ID_LOTE_ABATE
)");
}

// The only column is the server routine's result for the lot.
QStringList recusaLoteEncerrado()
{
    return comNomes(uR"(
SELECT {rotina::RecusaLoteEncerrado}(:ID_LOTE_ABATE)
)");
}

// The row carries ATIVO as well as DESCRICAO, so a caller can tell an inactive species (row with
// ATIVO not 1) from an unknown one (no row).
QStringList especie()
{
    return comNomes(uR"(
SELECT DESCRICAO, ATIVO FROM {tabela::EspecieGado}
 WHERE ID_ESPECIE_GADO = :ID_ESPECIE_GADO
)");
}

// Only active species are offered.
QString listaEspecies()
{
    return textoComNomes(
        uR"(SELECT ID_ESPECIE_GADO "Código", DESCRICAO "Descrição" FROM {tabela::EspecieGado} WHERE ATIVO = 1)");
}

// The sex goes between quotes, and only active species of that sex are listed.
QString listaEspecies(QChar sexo)
{
    // The sex is fixed by the callers, never typed.
    return textoComNomes(
        QStringLiteral(
            R"(SELECT ID_ESPECIE_GADO "Código", DESCRICAO "Descrição" FROM {tabela::EspecieGado} WHERE ATIVO = 1 AND SEXO = '%1')")
            .arg(sexo));
}

// The destinations are listed from the cattle typing table, which also gives the layout's
// DESCRICAO_DESTINO.
QString listaDestinos()
{
    return textoComNomes(
        uR"(SELECT ID_TIPIFICACAO_GADO "Código", DESCRICAO "Descrição" FROM {tabela::TipificacaoGado})");
}

QString listaTipificacoes()
{
    return textoComNomes(
        uR"(SELECT ID_TIPIFICACAO_CARCACA "Código", DESCRICAO "Descrição" FROM {tabela::TipificacaoCarcaca})");
}

QString listaQualidades()
{
    return textoComNomes(
        uR"(SELECT ID_QUALIDADE_CARCACA "Código", DESCRICAO "Descrição" FROM {tabela::QualidadeCarcaca})");
}

QString listaIdades()
{
    return textoComNomes(uR"(SELECT CODIGO_IDADE "Código", DESCRICAO "Descrição" FROM {tabela::Idade})");
}

QString listaFornecedores()
{
    return textoComNomes(
        uR"(SELECT CODIGO_FORNECEDOR "Código", RAZAO_SOCIAL "Razão Social" FROM {tabela::Fornecedor})");
}

// This is the only list here ordered on the server, by description.
QString listaOcorrencias()
{
    return textoComNomes(
        uR"(SELECT ID_OCORRENCIA_ABATE "ID", DESCRICAO "Descrição" FROM {tabela::OcorrenciaAbate} ORDER BY DESCRICAO)");
}

// The history rows are found through the lot's slaughter records, so they are deleted while those
// records still exist. The carcasses go next. Setting PESAGENS_IMPORTADAS to 0 then matches the 0
// that loteAbate reads for a lot never imported.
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

// The two Idade joins are separate: IDA resolves the default age, and REB resolves the
// reclassification age in ID_IDADE. All three joins are LEFT, so a layout without these defaults
// still returns its row with nulls. Ordering by id makes the lowest id the first row when a
// company has several.
QStringList importacaoCarcaca()
{
    // Every refresh of the weighing window reads the layout: the descriptions of single codes
    // are read each by its key (a subquery per column), which the server plans in a fraction of
    // the time that a dozen outer joins take, for the same row.
    return comNomes(uR"(
SELECT I.ID_IMPORTACAO_CARCACA, I.CODIGO_EMPRESA, I.FORMATO_ARQUIVO, I.CODIGO_FORNECEDOR,
       I.ID_ESPECIE_PADRAO, I.ID_TIPIFICACAO_GADO_PADRAO, I.ID_TIPIFICACAO_CARCACA_PADRAO,
       I.ID_QUALIDADE_PADRAO, I.ID_IDADE_PADRAO, I.ID_ENDERECO_PADRAO, I.VALIDAR_QUANTIDADE_CABECAS,
       I.IDADE_MESES_ABAIXO, I.ID_IDADE,
       I.FEMEA_MESES_ACIMA, I.ID_ESPECIE_FEMEA_REC_IDADE, I.ID_ESPECIE_FEMEA,
       I.MACHO_MESES_ACIMA, I.ID_ESPECIE_MACHO_REC_IDADE, I.ID_ESPECIE_MACHO,
       (SELECT X.DESCRICAO FROM {tabela::EspecieGado} X
         WHERE X.ID_ESPECIE_GADO = I.ID_ESPECIE_PADRAO) DESCRICAO_ESPECIE,
       (SELECT X.DESCRICAO FROM {tabela::TipificacaoGado} X
         WHERE X.ID_TIPIFICACAO_GADO = I.ID_TIPIFICACAO_GADO_PADRAO) DESCRICAO_DESTINO,
       (SELECT X.DESCRICAO FROM {tabela::TipificacaoCarcaca} X
         WHERE X.ID_TIPIFICACAO_CARCACA = I.ID_TIPIFICACAO_CARCACA_PADRAO) DESCRICAO_TIPIFICACAO,
       (SELECT X.DESCRICAO FROM {tabela::QualidadeCarcaca} X
         WHERE X.ID_QUALIDADE_CARCACA = I.ID_QUALIDADE_PADRAO) DESCRICAO_QUALIDADE,
       IDA.CODIGO_IDADE, IDA.DESCRICAO DESCRICAO_IDADE,
       ENDE.BUSCA CODIGO_ENDERECO, ENDE.DESCRICAO DESCRICAO_ENDERECO,
       (SELECT X.RAZAO_SOCIAL FROM {tabela::Fornecedor} X
         WHERE X.CODIGO_FORNECEDOR = I.CODIGO_FORNECEDOR) RAZAO_SOCIAL_FORNECEDOR,
       REB.CODIGO_IDADE CODIGO_IDADE_REBAIXA, REB.DESCRICAO DESCRICAO_IDADE_REBAIXA,
       (SELECT X.DESCRICAO FROM {tabela::EspecieGado} X
         WHERE X.ID_ESPECIE_GADO = I.ID_ESPECIE_FEMEA) DESCRICAO_ESPECIE_FEMEA,
       (SELECT X.DESCRICAO FROM {tabela::EspecieGado} X
         WHERE X.ID_ESPECIE_GADO = I.ID_ESPECIE_MACHO) DESCRICAO_ESPECIE_MACHO,
       (SELECT X.DESCRICAO FROM {tabela::EspecieGado} X
         WHERE X.ID_ESPECIE_GADO = I.ID_ESPECIE_FEMEA_REC_IDADE) DESCRICAO_FEMEA_ORIGEM,
       (SELECT X.DESCRICAO FROM {tabela::EspecieGado} X
         WHERE X.ID_ESPECIE_GADO = I.ID_ESPECIE_MACHO_REC_IDADE) DESCRICAO_MACHO_ORIGEM
  FROM {tabela::ImportacaoCarcaca} I
  LEFT JOIN {tabela::Idade} IDA ON IDA.ID_IDADE = I.ID_IDADE_PADRAO
  LEFT JOIN {tabela::EnderecoAlmoxarifado} ENDE ON ENDE.ID_ENDERECO_ALMOXARIFADO = I.ID_ENDERECO_PADRAO
  LEFT JOIN {tabela::Idade} REB ON REB.ID_IDADE = I.ID_IDADE
 WHERE I.CODIGO_EMPRESA = :CODIGO_EMPRESA
 ORDER BY I.ID_IMPORTACAO_CARCACA
)");
}

// The key is written from :ID_IMPORTACAO_CARCACA while the row is found by its OLD_ value.
// CODIGO_EMPRESA is never written, so a layout stays with its company.
QStringList updImportacaoCarcacaModify()
{
    return comNomes(uR"(
UPDATE {tabela::ImportacaoCarcaca} SET
  ID_IMPORTACAO_CARCACA = :ID_IMPORTACAO_CARCACA, FORMATO_ARQUIVO = :FORMATO_ARQUIVO,
  CODIGO_FORNECEDOR = :CODIGO_FORNECEDOR, ID_ESPECIE_PADRAO = :ID_ESPECIE_PADRAO,
  ID_TIPIFICACAO_GADO_PADRAO = :ID_TIPIFICACAO_GADO_PADRAO,
  ID_TIPIFICACAO_CARCACA_PADRAO = :ID_TIPIFICACAO_CARCACA_PADRAO,
  ID_QUALIDADE_PADRAO = :ID_QUALIDADE_PADRAO, ID_IDADE_PADRAO = :ID_IDADE_PADRAO,
  ID_ENDERECO_PADRAO = :ID_ENDERECO_PADRAO, VALIDAR_QUANTIDADE_CABECAS = :VALIDAR_QUANTIDADE_CABECAS,
  IDADE_MESES_ABAIXO = :IDADE_MESES_ABAIXO, ID_IDADE = :ID_IDADE,
  FEMEA_MESES_ACIMA = :FEMEA_MESES_ACIMA, ID_ESPECIE_FEMEA_REC_IDADE = :ID_ESPECIE_FEMEA_REC_IDADE,
  ID_ESPECIE_FEMEA = :ID_ESPECIE_FEMEA,
  MACHO_MESES_ACIMA = :MACHO_MESES_ACIMA, ID_ESPECIE_MACHO_REC_IDADE = :ID_ESPECIE_MACHO_REC_IDADE,
  ID_ESPECIE_MACHO = :ID_ESPECIE_MACHO
WHERE ID_IMPORTACAO_CARCACA = :OLD_ID_IMPORTACAO_CARCACA
)");
}

// Rows are ordered by CSV position, then by start position, then by id to break ties. Nulls sort
// last in ascending order, so fields without a CSV position come after those with one.
QStringList importacaoCarcacaCampos()
{
    return comNomes(uR"(
SELECT C.ID_IMPORTACAO_CARCACA_CAMPOS, C.ID_IMPORTACAO_CARCACA, C.IMPORTAR, C.NOME_CAMPO,
       C.POSICAO_CSV, C.POSICAO_INICIAL, C.POSICAO_FINAL
  FROM {tabela::ImportacaoCarcacaCampos} C
 WHERE C.ID_IMPORTACAO_CARCACA = :ID_IMPORTACAO_CARCACA
 ORDER BY C.POSICAO_CSV, C.POSICAO_INICIAL, C.ID_IMPORTACAO_CARCACA_CAMPOS
)");
}

// As with the layout, the field's own key is written and its row is found by the OLD_ value of
// that key.
QStringList updImportacaoCarcacaCamposModify()
{
    return comNomes(uR"(
UPDATE {tabela::ImportacaoCarcacaCampos} SET
  ID_IMPORTACAO_CARCACA_CAMPOS = :ID_IMPORTACAO_CARCACA_CAMPOS,
  ID_IMPORTACAO_CARCACA = :ID_IMPORTACAO_CARCACA, IMPORTAR = :IMPORTAR, NOME_CAMPO = :NOME_CAMPO,
  POSICAO_CSV = :POSICAO_CSV, POSICAO_INICIAL = :POSICAO_INICIAL, POSICAO_FINAL = :POSICAO_FINAL
WHERE ID_IMPORTACAO_CARCACA_CAMPOS = :OLD_ID_IMPORTACAO_CARCACA_CAMPOS
)");
}

} // namespace pesagem::weighing::consultas
