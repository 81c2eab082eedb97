#include "weighing/import/ConsultasImportacao.h"

#include "weighing/lot/ModeloPesagem.h"

namespace pesagem::weighing::consultas {

QStringList leiauteImportacao()
{
    return {
        QStringLiteral("SELECT I.*, E.DESCRICAO DESCRICAO_ESPECIE, TG.DESCRICAO DESCRICAO_DESTINO,"),
        QStringLiteral("       TC.DESCRICAO DESCRICAO_TIPIFICACAO, Q.DESCRICAO DESCRICAO_QUALIDADE,"),
        QStringLiteral("       ID.CODIGO_IDADE, ID.DESCRICAO DESCRICAO_IDADE,"),
        QStringLiteral("       EN.BUSCA CODIGO_ENDERECO, EN.DESCRICAO DESCRICAO_ENDERECO,"),
        QStringLiteral("       F.RAZAO_SOCIAL RAZAO_SOCIAL_FORNECEDOR"),
        QStringLiteral("  FROM ") + tabela::ImportacaoCarcaca + QStringLiteral(" I"),
        QStringLiteral("  LEFT JOIN ") + tabela::EspecieGado +
            QStringLiteral(" E ON E.ID_ESPECIE_GADO = I.ID_ESPECIE_PADRAO"),
        QStringLiteral("  LEFT JOIN ") + tabela::TipificacaoGado +
            QStringLiteral(" TG ON TG.ID_TIPIFICACAO_GADO = I.ID_TIPIFICACAO_GADO_PADRAO"),
        QStringLiteral("  LEFT JOIN ") + tabela::TipificacaoCarcaca +
            QStringLiteral(" TC ON TC.ID_TIPIFICACAO_CARCACA = I.ID_TIPIFICACAO_CARCACA_PADRAO"),
        QStringLiteral("  LEFT JOIN ") + tabela::QualidadeCarcaca +
            QStringLiteral(" Q ON Q.ID_QUALIDADE_CARCACA = I.ID_QUALIDADE_PADRAO"),
        QStringLiteral("  LEFT JOIN ") + tabela::Idade +
            QStringLiteral(" ID ON ID.ID_IDADE = I.ID_IDADE_PADRAO"),
        QStringLiteral("  LEFT JOIN ") + tabela::EnderecoAlmoxarifado +
            QStringLiteral(" EN ON EN.ID_ENDERECO_ALMOXARIFADO = I.ID_ENDERECO_PADRAO"),
        QStringLiteral("  LEFT JOIN ") + tabela::Fornecedor +
            QStringLiteral(" F ON F.CODIGO_FORNECEDOR = I.CODIGO_FORNECEDOR"),
        QStringLiteral(" WHERE I.CODIGO_EMPRESA = :CODIGO_EMPRESA"),
        QStringLiteral(" ORDER BY I.ID_IMPORTACAO_CARCACA"),
    };
}

QStringList camposImportacao()
{
    return {
        QStringLiteral(
            "SELECT C.ID_IMPORTACAO_CARCACA_CAMPOS, C.ID_IMPORTACAO_CARCACA, C.IMPORTAR, C.NOME_CAMPO,"),
        QStringLiteral("       C.POSICAO_CSV, C.POSICAO_INICIAL, C.POSICAO_FINAL"),
        QStringLiteral("  FROM ") + tabela::ImportacaoCarcacaCampos + QStringLiteral(" C"),
        QStringLiteral("  JOIN ") + tabela::ImportacaoCarcaca +
            QStringLiteral(" I ON I.ID_IMPORTACAO_CARCACA = C.ID_IMPORTACAO_CARCACA"),
        QStringLiteral(" WHERE C.ID_IMPORTACAO_CARCACA = :ID_IMPORTACAO_CARCACA"),
        QStringLiteral(" ORDER BY C.POSICAO_CSV, C.POSICAO_INICIAL, C.ID_IMPORTACAO_CARCACA_CAMPOS"),
    };
}

QStringList dePara(TabelaDePara tabela)
{
    QString nome, origem, id;
    switch (tabela) {
    case TabelaDePara::Especie:
        nome = tabela::EspecieGadoIntegra;
        origem = QStringLiteral("ID_ESPECIE_GADO_ORIGEM");
        id = QStringLiteral("ID_ESPECIE_GADO");
        break;
    case TabelaDePara::Destino:
        nome = tabela::TipificacaoGadoIntegra;
        origem = QStringLiteral("ID_TIPIFICACAO_GADO_ORIGEM");
        id = QStringLiteral("ID_TIPIFICACAO_GADO");
        break;
    case TabelaDePara::TipificacaoCarcaca:
        nome = tabela::TipificacaoCarcacaIntegra;
        origem = QStringLiteral("ID_TIPIFICACAO_CARCACA_ORIGEM");
        id = QStringLiteral("ID_TIPIFICACAO_CARCACA");
        break;
    case TabelaDePara::Qualidade:
        nome = tabela::QualidadeCarcacaIntegra;
        origem = QStringLiteral("ID_QUALIDADE_CARCACA_ORIGEM");
        id = QStringLiteral("ID_QUALIDADE_CARCACA");
        break;
    case TabelaDePara::Idade:
        nome = tabela::IdadeIntegra;
        origem = QStringLiteral("ID_IDADE_ORIGEM");
        id = QStringLiteral("ID_IDADE");
        break;
    }
    return {
        QStringLiteral("SELECT T.") + id + QStringLiteral(" ID"),
        QStringLiteral("  FROM ") + nome + QStringLiteral(" T"),
        QStringLiteral("  JOIN ") + tabela::FornecedorIntegracao +
            QStringLiteral(" FI ON FI.ID_FORNECEDOR_INTEGRACAO = T.ID_FORNECEDOR_INTEGRACAO"),
        QStringLiteral("  JOIN ") + tabela::Fornecedor + QStringLiteral(" F ON FI.CNPJ = F.CGC"),
        QStringLiteral("  JOIN ") + tabela::ImportacaoCarcaca +
            QStringLiteral(" I ON I.CODIGO_FORNECEDOR = F.CODIGO_FORNECEDOR"),
        QStringLiteral(" WHERE T.") + origem + QStringLiteral(" = :CODIGO"),
        QStringLiteral("   AND F.CODIGO_FORNECEDOR = :CODIGO_FORNECEDOR"),
    };
}

QStringList quantidadesLote()
{
    return {
        QStringLiteral("SELECT (SELECT COUNT(*) FROM ") + tabela::CarcacaPesagem +
            QStringLiteral(" C WHERE C.ID_LOTE_ABATE = L.ID_LOTE_ABATE) PESADAS,"),
        QStringLiteral("       COALESCE((SELECT SUM(LC.QUANTIDADE)"),
        QStringLiteral("                   FROM ") + tabela::RecebimentoGado + QStringLiteral(" R"),
        QStringLiteral("                   JOIN ") + tabela::ItemRecebimentoGado +
            QStringLiteral(" I ON I.ID_RECEBIMENTO_GADO = R.ID_RECEBIMENTO_GADO"),
        QStringLiteral("                   JOIN ") + tabela::LoteAbateCurral +
            QStringLiteral(" LC ON LC.ID_ITEM_RECEBIMENTO_GADO = I.ID_ITEM_RECEBIMENTO_GADO"),
        QStringLiteral("                    AND LC.ID_LOTE_ABATE = L.ID_LOTE_ABATE"),
        QStringLiteral(
            "                  WHERE R.ID_ORDEM_COMPRA_GADO = L.ID_ORDEM_COMPRA_GADO), 0) CABECAS"),
        QStringLiteral("  FROM ") + tabela::LoteAbate + QStringLiteral(" L"),
        QStringLiteral(" WHERE L.ID_LOTE_ABATE = :ID_LOTE_ABATE"),
    };
}

QStringList travaLote()
{
    return {
        QStringLiteral("SELECT ID_LOTE_ABATE FROM ") + tabela::LoteAbate,
        QStringLiteral(" WHERE ID_LOTE_ABATE = :ID_LOTE_ABATE"),
        QStringLiteral("   FOR UPDATE"),
    };
}

QStringList insereCarcacas()
{
    return {
        QStringLiteral("INSERT INTO ") + tabela::CarcacaPesagem,
        QStringLiteral(
            "       (ID_CARCACA_PESAGEM, ID_CLASSIFICACAO_PESAGEM, CARCACA1, CARCACA2, PESO1, PESO2,"),
        QStringLiteral(
            "        ID_QUALIDADE_CARCACA, ID_QUALIDADE_CARCACA_B, ID_TIPIFICACAO_GADO, ID_LOTE_ABATE,"),
        QStringLiteral(
            "        ID_ESPECIE_GADO, ID_TIPIFICACAO_CARCACA, ID_ENDERECO_ALMOXARIFADO, ORIGEM, MODIFICADO,"),
        QStringLiteral(
            "        TARA, ID_OCORRENCIA_ABATE, NOME_TERMINAL, ID_IDADE, ID_ENDERECO_ALMOXARIFADO_B,"),
        QStringLiteral("        ID_TIPIFICACAO_GADO_B)"),
        QStringLiteral("SELECT V.ID, V.CLASSE, V.CARCACA1, V.CARCACA2, V.PESO1, V.PESO2,"),
        QStringLiteral("       V.QUALIDADE, V.QUALIDADE, V.DESTINO, V.LOTE,"),
        QStringLiteral("       V.ESPECIE, V.TIPIFICACAO, V.ENDERECO, '") + OrigemModulo +
            QStringLiteral("', V.MODIFICADO,"),
        QStringLiteral("       V.TARA, NULL, V.TERMINAL, V.IDADE, V.ENDERECO,"),
        QStringLiteral("       V.DESTINO"),
        QStringLiteral("  FROM UNNEST(CAST(:ID AS NUMERIC[]), CAST(:CLASSE AS NUMERIC[]), CAST(:CARCACA1 AS "
                       "NUMERIC[]),"),
        QStringLiteral("              CAST(:CARCACA2 AS NUMERIC[]), CAST(:PESO1 AS NUMERIC[]), CAST(:PESO2 "
                       "AS NUMERIC[]),"),
        QStringLiteral("              CAST(:QUALIDADE AS NUMERIC[]), CAST(:DESTINO AS NUMERIC[]), CAST(:LOTE "
                       "AS NUMERIC[]),"),
        QStringLiteral("              CAST(:ESPECIE AS NUMERIC[]), CAST(:TIPIFICACAO AS NUMERIC[]),"),
        QStringLiteral("              CAST(:ENDERECO AS NUMERIC[]), CAST(:MODIFICADO AS NUMERIC[]), "
                       "CAST(:TARA AS NUMERIC[]),"),
        QStringLiteral("              CAST(:TERMINAL AS VARCHAR[]), CAST(:IDADE AS NUMERIC[]))"),
        QStringLiteral(
            "       WITH ORDINALITY AS V (ID, CLASSE, CARCACA1, CARCACA2, PESO1, PESO2, QUALIDADE, DESTINO,"),
        QStringLiteral(
            "                             LOTE, ESPECIE, TIPIFICACAO, ENDERECO, MODIFICADO, TARA, TERMINAL,"),
        QStringLiteral("                             IDADE, N)"),
        QStringLiteral(" ORDER BY V.N"),
    };
}

QStringList insereImportacoes()
{
    return {
        QStringLiteral("INSERT INTO ") + tabela::CarcacaPesagemImportacao,
        QStringLiteral(
            "       (ID_CARCACA_PESAGEM_IMPORTACAO, ID_CARCACA_PESAGEM, DATA_ABATE, SEQUENCIA_ABATE,"),
        QStringLiteral("        ID_ESPECIE, ID_IDADE, SELECIONADO)"),
        QStringLiteral("SELECT V.CHAVE, V.ID, CAST(:DATA_ABATE AS TIMESTAMP), V.SEQUENCIA, V.ESPECIE, "
                       "V.IDADE, V.SELECIONADO"),
        QStringLiteral("  FROM UNNEST(CAST(:CHAVE AS NUMERIC[]), CAST(:ID AS NUMERIC[]), CAST(:SEQUENCIA AS "
                       "NUMERIC[]),"),
        QStringLiteral("              CAST(:ESPECIE AS NUMERIC[]), CAST(:IDADE AS NUMERIC[]),"),
        QStringLiteral("              CAST(:SELECIONADO AS VARCHAR[]))"),
        QStringLiteral("       WITH ORDINALITY AS V (CHAVE, ID, SEQUENCIA, ESPECIE, IDADE, SELECIONADO, N)"),
        QStringLiteral(" ORDER BY V.N"),
    };
}

QStringList marcaLoteImportado()
{
    return {
        QStringLiteral("UPDATE ") + tabela::LoteAbate,
        QStringLiteral("   SET PESAGENS_IMPORTADAS = 1"),
        QStringLiteral(" WHERE ID_LOTE_ABATE = :ID_LOTE_ABATE"),
    };
}

QStringList apagaArquivoLote()
{
    return {
        QStringLiteral("DELETE FROM ") + tabela::LoteAbateArquivo,
        QStringLiteral(" WHERE ID_LOTE_ABATE = :ID_LOTE_ABATE"),
    };
}

QString copiaArquivoLote()
{
    return QStringLiteral("COPY ") + tabela::LoteAbateArquivo +
           QStringLiteral(" (ID_LOTE_ABATE_ARQUIVO, ID_LOTE_ABATE, ARQUIVO) FROM STDIN");
}

QStringList empresaDoLote()
{
    return {
        QStringLiteral("SELECT O.CODIGO_EMPRESA, E.RAZAO_SOCIAL"),
        QStringLiteral("  FROM ") + tabela::LoteAbate + QStringLiteral(" L"),
        QStringLiteral("  JOIN ") + tabela::OrdemCompraGado +
            QStringLiteral(" O ON O.ID_ORDEM_COMPRA_GADO = L.ID_ORDEM_COMPRA_GADO"),
        QStringLiteral("  LEFT JOIN ") + tabela::Empresa +
            QStringLiteral(" E ON E.CODIGO_EMPRESA = O.CODIGO_EMPRESA"),
        QStringLiteral(" WHERE L.ID_LOTE_ABATE = :ID_LOTE_ABATE"),
    };
}

QStringList situacaoImportacaoLote()
{
    return {
        QStringLiteral("SELECT COALESCE(L.PESAGENS_IMPORTADAS, 0) PESAGENS_IMPORTADAS,"),
        QStringLiteral("       (SELECT COUNT(*) FROM ") + tabela::CarcacaPesagem +
            QStringLiteral(" C WHERE C.ID_LOTE_ABATE = L.ID_LOTE_ABATE) LINHAS"),
        QStringLiteral("  FROM ") + tabela::LoteAbate + QStringLiteral(" L"),
        QStringLiteral(" WHERE L.ID_LOTE_ABATE = :ID_LOTE_ABATE"),
    };
}

} // namespace pesagem::weighing::consultas
