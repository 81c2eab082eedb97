#pragma once
/// The statements of the weighing window's datasets and of its lot checks, as lines that the
/// window puts into its queries, and those that several units share (the lot's head, the
/// closed-lot refusal, the lookup lists of the reference tables), with the names of their
/// parameters and of the columns other units read. Every value is a parameter, except where a
/// statement is handed to the lookup dialog (which takes text): there the date and the company
/// come from the window's own date edit and company list, never from typed text.

#include <QDate>
#include <QString>
#include <QStringList>

namespace pesagem::weighing::consultas {

/// Parameter names of these statements (matched without case).
namespace param {
inline const QString IdLoteAbate = QStringLiteral("ID_LOTE_ABATE");
inline const QString CodigoEmpresa = QStringLiteral("CODIGO_EMPRESA");
inline const QString IdEspecieGado = QStringLiteral("ID_ESPECIE_GADO");
inline const QString Peso = QStringLiteral("PESO");
inline const QString IdImportacaoCarcaca = QStringLiteral("ID_IMPORTACAO_CARCACA");
} // namespace param

/// Column names of these statements that other units read or write (matched without case).
namespace campo {
inline const QString IdCarcacaPesagem = QStringLiteral("ID_CARCACA_PESAGEM");
inline const QString IdLoteAbate = QStringLiteral("ID_LOTE_ABATE");
inline const QString CodigoEmpresa = QStringLiteral("CODIGO_EMPRESA");
inline const QString Peso1 = QStringLiteral("PESO1");
inline const QString Peso2 = QStringLiteral("PESO2");
inline const QString Total = QStringLiteral("TOTAL");
inline const QString IdEspecieGado = QStringLiteral("ID_ESPECIE_GADO");
inline const QString IdClassificacaoPesagem = QStringLiteral("ID_CLASSIFICACAO_PESAGEM");
inline const QString Descricao = QStringLiteral("DESCRICAO");
inline const QString Origem = QStringLiteral("ORIGEM");
inline const QString GeraQuarteioVirtual = QStringLiteral("GERA_QUARTEIO_VIRTUAL");
inline const QString DataEncerramento = QStringLiteral("DATA_ENCERRAMENTO");
inline const QString PesagensImportadas = QStringLiteral("PESAGENS_IMPORTADAS");
inline const QString Lote = QStringLiteral("LOTE");
inline const QString Data = QStringLiteral("DATA");
inline const QString PercDescontoAcertoPreco = QStringLiteral("PERC_DESCONTO_ACERTO_PRECO");
inline const QString InformarAnimaisMortos = QStringLiteral("INFORMAR_ANIMAIS_MORTOS");
inline const QString UtilizaDesclassificacaoBanda = QStringLiteral("UTILIZA_DESCLASSIFICACAO_BANDA");
inline const QString TaraPesagemCarcaca = QStringLiteral("TARA_PESAGEM_CARCACA");
inline const QString PesoTotal = QStringLiteral("PESO_TOTAL");
inline const QString TotalCabecas = QStringLiteral("TOTAL_CABECAS");
inline const QString MediaPeso = QStringLiteral("MEDIA_PESO");
inline const QString Pesadas = QStringLiteral("PESADAS");
inline const QString Cabecas = QStringLiteral("CABECAS");
inline const QString IdImportacaoCarcaca = QStringLiteral("ID_IMPORTACAO_CARCACA");
inline const QString Ativo = QStringLiteral("ATIVO");
// The lot's dead animals (trecho::MortosDoLote) and the lot-level values of MainTable.
inline const QString QuantidadeMortosViagem = QStringLiteral("QUANTIDADE_MORTOS_VIAGEM");
inline const QString PesoMortosViagem = QStringLiteral("PESO_MORTOS_VIAGEM");
inline const QString QuantidadeMortosSequestro = QStringLiteral("QUANTIDADE_MORTOS_SEQUESTRO");
inline const QString PesoMortosSequestro = QStringLiteral("PESO_MORTOS_SEQUESTRO");
inline const QString QuantidadeMorto = QStringLiteral("QUANTIDADE_MORTO");
inline const QString QtdePesadas = QStringLiteral("QTDE_PESADAS");
inline const QString AcertoEncerrado = QStringLiteral("ACERTO_ENCERRADO");
inline const QString AcertosCancelados = QStringLiteral("ACERTOS_CANCELADOS");
inline const QString PercentualDescontoPeso = QStringLiteral("PERCENTUAL_DESCONTO_PESO");
inline const QString LiberadoEntrada = QStringLiteral("LIBERADO_ENTRADA");
inline const QString Carcaca1 = QStringLiteral("CARCACA1");
inline const QString Carcaca2 = QStringLiteral("CARCACA2");
inline const QString MaiorCarcaca = QStringLiteral("MAIOR_CARCACA");
inline const QString DescricaoEspecie = QStringLiteral("DESCRICAO_ESPECIE");
inline const QString DescricaoTipificacao = QStringLiteral("DESCRICAO_TIPIFICACAO");
inline const QString DescricaoQualidade = QStringLiteral("DESCRICAO_QUALIDADE");
inline const QString DescricaoClassificacao = QStringLiteral("DESCRICAO_CLASSIFICACAO");
// Where each stored weight came from ('D' typed, 'C' captured, 'I' imported, 'G' generated) and
// the weighing record it came with (null: none).
inline const QString OrigemPeso1 = QStringLiteral("ORIGEM_PESO1");
inline const QString OrigemPeso2 = QStringLiteral("ORIGEM_PESO2");
inline const QString RegistroPeso1 = QStringLiteral("REGISTRO_PESO1");
inline const QString RegistroPeso2 = QStringLiteral("REGISTRO_PESO2");
// Q_Parametro
inline const QString UtilizaDescontoDefaultPreco = QStringLiteral("UTILIZA_DESCONTO_DEFAULT_PRECO");
} // namespace campo

/// MainTable: the lot's weighing rows with their descriptions and the lot-level values,
/// wrapped in "SELECT * FROM(" ... ") Q" for the sort and filter sections.
/// Parameter ID_LOTE_ABATE.
QStringList mainTable();

/// UPD_MainTable: update by the old key, delete by the old key, no insert.
QStringList updMainTableModify();
QStringList updMainTableDelete();

/// Q_Empresa: the permitted companies as "NN - NAME", ordered by that text.
QStringList empresas();

/// Q_Parametro: the company's purchase parameters. Parameter CODIGO_EMPRESA.
QStringList parametro();

/// Q_ClassificacaoPesagem: weight class of a species, weight and company.
/// Parameters ID_ESPECIE_GADO, PESO, CODIGO_EMPRESA.
QStringList classificacaoPesagem();

/// Q_Total: one row for a lot with rows (every row of the lot), none for a lot without.
/// Parameter ID_LOTE_ABATE.
QStringList total();

/// Q_loteAbate: the chosen lot. Parameter ID_LOTE_ABATE.
QStringList loteAbate();

/// Q_LinhaProducao: the warehouse of the production line of the lot's purchase order.
/// Parameter ID_LOTE_ABATE.
QStringList linhaProducao();

/// The slaughter date and the company of a lot that has pens (no row: no pens or no lot):
/// DATA, CODIGO_EMPRESA. Parameter ID_LOTE_ABATE.
QStringList dataAbateDoLote();

/// The lot lookup for a date and a company (text for the lookup dialog).
QStringList pesquisaLote(const QDate &dataAbate, int codigoEmpresa);

/// DATA_ENCERRAMENTO of a lot. Parameter ID_LOTE_ABATE.
QStringList dataEncerramentoDoLote();

/// The head of a lot, for the checks of whatever adds rows to it: PESADAS (its weighing rows)
/// and CABECAS (head received into its pens from its purchase order; 0 without pens); no row
/// when there is no such lot. Parameter ID_LOTE_ABATE.
QStringList saldoDoLote();

/// The lot's highest carcass number, on which the rows that generation or import add are
/// numbered (under the lot's lock): MAIOR_CARCACA, the whole part of the highest CARCACA1 or
/// CARCACA2 of its rows, 0 without rows. Parameter ID_LOTE_ABATE.
QStringList maiorNumeroCarcaca();

/// DESCRICAO and ATIVO of a species. Parameter ID_ESPECIE_GADO.
QStringList especie();

/// The lists of the lookup buttons, as text for the lookup dialog: a code titled "Código" and
/// a description titled "Descrição".
/// The active species; those of one sex ('F' or 'M').
QString listaEspecies();
QString listaEspecies(QChar sexo);
/// Destinations, carcass typings, qualities, ages (by CODIGO_IDADE).
QString listaDestinos();
QString listaTipificacoes();
QString listaQualidades();
QString listaIdades();
/// Suppliers: the code and "Razão Social".
QString listaFornecedores();
/// Slaughter occurrences: the id titled "ID" and the description, ordered by description.
QString listaOcorrencias();

/// Refuses a closed lot: the server raises the closed-lot refusal (kSqlStateLoteEmOutroEstado)
/// when lot ID_LOTE_ABATE is closed, and returns one row otherwise.
QStringList recusaLoteEncerrado();

/// The undo of an import: deletes the lot's chamber items, slaughter records and weighing rows
/// and clears its import mark, in one statement. Parameter ID_LOTE_ABATE.
QStringList desfazerImportacao();

/// Q_ImportacaoCarcaca: the company's import layout, every column of the layout table plus the
/// descriptions of its defaults and of its reclassification columns, each read by its key (an
/// empty or unknown reference gives no description and leaves the row in). The first row is
/// the company's layout.
/// Parameter CODIGO_EMPRESA.
QStringList importacaoCarcaca();

/// UPD_ImportacaoCarcaca: update of the eighteen stored columns (all but CODIGO_EMPRESA) by the
/// old key. The layout has no insert and no delete statement.
QStringList updImportacaoCarcacaModify();

/// The field list of a layout: every column of the field table, ordered by POSICAO_CSV, then
/// POSICAO_INICIAL, then the key. Parameter ID_IMPORTACAO_CARCACA.
QStringList importacaoCarcacaCampos();

/// Update of a field row's seven columns by its old key (no insert, no delete).
QStringList updImportacaoCarcacaCamposModify();

} // namespace pesagem::weighing::consultas
