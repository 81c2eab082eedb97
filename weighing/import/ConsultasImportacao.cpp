/*
 * Builds the SQL text of the import. It covers reading the company's layouts and their fields,
 * translating a supplier's codes into system ids, locking a lot, and writing its carcasses, import
 * rows and archived file in bulk. Every statement is written with {tabela::...} placeholders and
 * handed to comNomes or textoComNomes, which gives the text to run. The write statements take
 * whole columns as arrays, so each batch is one statement however many lines the file had.
 */
#include "weighing/import/ConsultasImportacao.h"

#include "weighing/lot/ModeloPesagem.h"

namespace pesagem::weighing::consultas {

// The LEFT JOINs keep a layout whose default species, destination, quality, age, address or
// supplier is missing, with that description left null.
QStringList leiauteImportacao()
{
    return comNomes(uR"(
SELECT I.*, E.DESCRICAO DESCRICAO_ESPECIE, TG.DESCRICAO DESCRICAO_DESTINO,
       TC.DESCRICAO DESCRICAO_TIPIFICACAO, Q.DESCRICAO DESCRICAO_QUALIDADE,
       ID.CODIGO_IDADE, ID.DESCRICAO DESCRICAO_IDADE,
       EN.BUSCA CODIGO_ENDERECO, EN.DESCRICAO DESCRICAO_ENDERECO,
       F.RAZAO_SOCIAL RAZAO_SOCIAL_FORNECEDOR
  FROM {tabela::ImportacaoCarcaca} I
  LEFT JOIN {tabela::EspecieGado} E ON E.ID_ESPECIE_GADO = I.ID_ESPECIE_PADRAO
  LEFT JOIN {tabela::TipificacaoGado} TG ON TG.ID_TIPIFICACAO_GADO = I.ID_TIPIFICACAO_GADO_PADRAO
  LEFT JOIN {tabela::TipificacaoCarcaca} TC ON TC.ID_TIPIFICACAO_CARCACA = I.ID_TIPIFICACAO_CARCACA_PADRAO
  LEFT JOIN {tabela::QualidadeCarcaca} Q ON Q.ID_QUALIDADE_CARCACA = I.ID_QUALIDADE_PADRAO
  LEFT JOIN {tabela::Idade} ID ON ID.ID_IDADE = I.ID_IDADE_PADRAO
  LEFT JOIN {tabela::EnderecoAlmoxarifado} EN ON EN.ID_ENDERECO_ALMOXARIFADO = I.ID_ENDERECO_PADRAO
  LEFT JOIN {tabela::Fornecedor} F ON F.CODIGO_FORNECEDOR = I.CODIGO_FORNECEDOR
 WHERE I.CODIGO_EMPRESA = :CODIGO_EMPRESA
 ORDER BY I.ID_IMPORTACAO_CARCACA
)");
}

// The order is by CSV position, then start position, then id, so fields that tie on both positions
// still come in a fixed order.
QStringList camposImportacao()
{
    return comNomes(uR"(
SELECT C.ID_IMPORTACAO_CARCACA_CAMPOS, C.ID_IMPORTACAO_CARCACA, C.IMPORTAR, C.NOME_CAMPO,
       C.POSICAO_CSV, C.POSICAO_INICIAL, C.POSICAO_FINAL
  FROM {tabela::ImportacaoCarcacaCampos} C
  JOIN {tabela::ImportacaoCarcaca} I ON I.ID_IMPORTACAO_CARCACA = C.ID_IMPORTACAO_CARCACA
 WHERE C.ID_IMPORTACAO_CARCACA = :ID_IMPORTACAO_CARCACA
 ORDER BY C.POSICAO_CSV, C.POSICAO_INICIAL, C.ID_IMPORTACAO_CARCACA_CAMPOS
)");
}

QStringList dePara(TabelaDePara tabela)
{
    // The translation tables differ only in their name (%1), the system id (%2) and the
    // supplier's code (%3).
    struct Traducao {
        QStringView tabela, id, origem;
    };
    Traducao t;
    switch (tabela) {
    case TabelaDePara::Especie:
        t = {u"{tabela::EspecieGadoIntegra}", u"ID_ESPECIE_GADO", u"ID_ESPECIE_GADO_ORIGEM"};
        break;
    case TabelaDePara::Destino:
        t = {u"{tabela::TipificacaoGadoIntegra}", u"ID_TIPIFICACAO_GADO", u"ID_TIPIFICACAO_GADO_ORIGEM"};
        break;
    case TabelaDePara::TipificacaoCarcaca:
        t = {u"{tabela::TipificacaoCarcacaIntegra}", u"ID_TIPIFICACAO_CARCACA",
             u"ID_TIPIFICACAO_CARCACA_ORIGEM"};
        break;
    case TabelaDePara::Qualidade:
        t = {u"{tabela::QualidadeCarcacaIntegra}", u"ID_QUALIDADE_CARCACA", u"ID_QUALIDADE_CARCACA_ORIGEM"};
        break;
    case TabelaDePara::Idade:
        t = {u"{tabela::IdadeIntegra}", u"ID_IDADE", u"ID_IDADE_ORIGEM"};
        break;
    }
    // A single arg call fills %1, %2 and %3 in one pass. The {tabela::...} inside t.tabela is
    // therefore left for comNomes and not read as a further marker.
    return comNomes(QStringLiteral(R"(
SELECT T.%2 ID
  FROM %1 T
  JOIN {tabela::FornecedorIntegracao} FI ON FI.ID_FORNECEDOR_INTEGRACAO = T.ID_FORNECEDOR_INTEGRACAO
  JOIN {tabela::Fornecedor} F ON FI.CNPJ = F.CGC
  JOIN {tabela::ImportacaoCarcaca} I ON I.CODIGO_FORNECEDOR = F.CODIGO_FORNECEDOR
 WHERE T.%3 = :CODIGO
   AND F.CODIGO_FORNECEDOR = :CODIGO_FORNECEDOR
)")
                        .arg(t.tabela, t.id, t.origem));
}

// FOR UPDATE holds the lot's row until the transaction ends, so a second run on the same lot waits
// for the first.
QStringList travaLote()
{
    return comNomes(uR"(
SELECT ID_LOTE_ABATE FROM {tabela::LoteAbate}
 WHERE ID_LOTE_ABATE = :ID_LOTE_ABATE
   FOR UPDATE
)");
}

// Each :NAME is bound as an array, and UNNEST pairs the arrays element by element into rows. WITH
// ORDINALITY and ORDER BY N insert them in array order. Quality, address and destination each fill
// both the A and B columns. ORIGEM is always 'M' and the weight origins are always 'I'.
QStringList insereCarcacas()
{
    return comNomes(uR"(
INSERT INTO {tabela::CarcacaPesagem}
       (ID_CARCACA_PESAGEM, ID_CLASSIFICACAO_PESAGEM, CARCACA1, CARCACA2, PESO1, PESO2,
        ID_QUALIDADE_CARCACA, ID_QUALIDADE_CARCACA_B, ID_TIPIFICACAO_GADO, ID_LOTE_ABATE,
        ID_ESPECIE_GADO, ID_TIPIFICACAO_CARCACA, ID_ENDERECO_ALMOXARIFADO, ORIGEM, MODIFICADO,
        TARA, ID_OCORRENCIA_ABATE, NOME_TERMINAL, ID_IDADE, ID_ENDERECO_ALMOXARIFADO_B,
        ID_TIPIFICACAO_GADO_B, ORIGEM_PESO1, ORIGEM_PESO2)
SELECT V.ID, V.CLASSE, V.CARCACA1, V.CARCACA2, V.PESO1, V.PESO2,
       V.QUALIDADE, V.QUALIDADE, V.DESTINO, V.LOTE,
       V.ESPECIE, V.TIPIFICACAO, V.ENDERECO, 'M', V.MODIFICADO,
       V.TARA, NULL, V.TERMINAL, V.IDADE, V.ENDERECO,
       V.DESTINO, 'I', 'I'
  FROM UNNEST(CAST(:ID AS NUMERIC[]), CAST(:CLASSE AS NUMERIC[]), CAST(:CARCACA1 AS NUMERIC[]),
              CAST(:CARCACA2 AS NUMERIC[]), CAST(:PESO1 AS NUMERIC[]), CAST(:PESO2 AS NUMERIC[]),
              CAST(:QUALIDADE AS NUMERIC[]), CAST(:DESTINO AS NUMERIC[]), CAST(:LOTE AS NUMERIC[]),
              CAST(:ESPECIE AS NUMERIC[]), CAST(:TIPIFICACAO AS NUMERIC[]),
              CAST(:ENDERECO AS NUMERIC[]), CAST(:MODIFICADO AS NUMERIC[]), CAST(:TARA AS NUMERIC[]),
              CAST(:TERMINAL AS VARCHAR[]), CAST(:IDADE AS NUMERIC[]))
       WITH ORDINALITY AS V (ID, CLASSE, CARCACA1, CARCACA2, PESO1, PESO2, QUALIDADE, DESTINO,
                             LOTE, ESPECIE, TIPIFICACAO, ENDERECO, MODIFICADO, TARA, TERMINAL,
                             IDADE, N)
 ORDER BY V.N
)");
}

// The slaughter date is one scalar shared by every row, while the other columns come in as arrays
// zipped as in insereCarcacas.
QStringList insereImportacoes()
{
    return comNomes(uR"(
INSERT INTO {tabela::CarcacaPesagemImportacao}
       (ID_CARCACA_PESAGEM_IMPORTACAO, ID_CARCACA_PESAGEM, DATA_ABATE, SEQUENCIA_ABATE,
        ID_ESPECIE, ID_IDADE, SELECIONADO)
SELECT V.CHAVE, V.ID, CAST(:DATA_ABATE AS TIMESTAMP), V.SEQUENCIA, V.ESPECIE, V.IDADE, V.SELECIONADO
  FROM UNNEST(CAST(:CHAVE AS NUMERIC[]), CAST(:ID AS NUMERIC[]), CAST(:SEQUENCIA AS NUMERIC[]),
              CAST(:ESPECIE AS NUMERIC[]), CAST(:IDADE AS NUMERIC[]),
              CAST(:SELECIONADO AS VARCHAR[]))
       WITH ORDINALITY AS V (CHAVE, ID, SEQUENCIA, ESPECIE, IDADE, SELECIONADO, N)
 ORDER BY V.N
)");
}

QStringList marcaLoteImportado()
{
    return comNomes(uR"(
UPDATE {tabela::LoteAbate}
   SET PESAGENS_IMPORTADAS = 1
 WHERE ID_LOTE_ABATE = :ID_LOTE_ABATE
)");
}

// The old archive of the lot is deleted first, so the COPY that follows leaves just one.
QStringList apagaArquivoLote()
{
    return comNomes(uR"(
DELETE FROM {tabela::LoteAbateArquivo}
 WHERE ID_LOTE_ABATE = :ID_LOTE_ABATE
)");
}

// COPY ... FROM STDIN takes the rows streamed by the caller, with the three columns in this order.
QString copiaArquivoLote()
{
    return textoComNomes(
        u"COPY {tabela::LoteAbateArquivo} (ID_LOTE_ABATE_ARQUIVO, ID_LOTE_ABATE, ARQUIVO) FROM STDIN");
}

// The lot must have a purchase order to give a row. RAZAO_SOCIAL is null when the company row is
// missing.
QStringList empresaDoLote()
{
    return comNomes(uR"(
SELECT O.CODIGO_EMPRESA, E.RAZAO_SOCIAL
  FROM {tabela::LoteAbate} L
  JOIN {tabela::OrdemCompraGado} O ON O.ID_ORDEM_COMPRA_GADO = L.ID_ORDEM_COMPRA_GADO
  LEFT JOIN {tabela::Empresa} E ON E.CODIGO_EMPRESA = O.CODIGO_EMPRESA
 WHERE L.ID_LOTE_ABATE = :ID_LOTE_ABATE
)");
}

// A null import flag reads as 0. LINHAS counts the carcasses already stored for the lot, and a
// missing lot gives no row.
QStringList situacaoImportacaoLote()
{
    return comNomes(uR"(
SELECT COALESCE(L.PESAGENS_IMPORTADAS, 0) PESAGENS_IMPORTADAS,
       (SELECT COUNT(*) FROM {tabela::CarcacaPesagem} C WHERE C.ID_LOTE_ABATE = L.ID_LOTE_ABATE) LINHAS
  FROM {tabela::LoteAbate} L
 WHERE L.ID_LOTE_ABATE = :ID_LOTE_ABATE
)");
}

QStringList mesesFimDaIdade()
{
    return comNomes(uR"(
SELECT MESES_FIM FROM {tabela::Idade}
 WHERE ID_IDADE = :ID_IDADE
)");
}

QStringList sexoDaEspecie()
{
    return comNomes(uR"(
SELECT SEXO FROM {tabela::EspecieGado}
 WHERE ID_ESPECIE_GADO = :ID_ESPECIE_GADO
)");
}

QStringList idadePorCodigo()
{
    return comNomes(uR"(
SELECT ID_IDADE, CODIGO_IDADE, DESCRICAO FROM {tabela::Idade}
 WHERE CODIGO_IDADE = :CODIGO_IDADE
)");
}

} // namespace pesagem::weighing::consultas
