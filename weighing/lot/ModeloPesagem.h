#pragma once
/// The vocabulary of the weighing work: the enterprise tables, sequences, configuration
/// settings and server routines that the weighing windows read, write and call, each spelt once.
/// Statements are written with these names so that no window spells a table in its own way:
/// each statement is one text in which a name is written as {namespace::Name} and put in by
/// comNomes (routines as the server in use names them); with its marks filled, the text runs
/// as it stands in psql (parameters aside):
///
///     q->sql() = comNomes(uR"(
///     SELECT DATA_ENCERRAMENTO
///       FROM {tabela::LoteAbate}
///      WHERE ID_LOTE_ABATE = :ID_LOTE_ABATE)");
///     const double id = common::ProximoSequencial(sequencia::CarcacaPesagem);
///     const QVariant versao = common::ValorConfiguracao(configuracao::VersaoControleEstoque);
///
/// Besides the names, a statement may mark what the server in use writes in its own way
/// ({servidor::DataHora}, the server's date and time; {proximo::X}, the next value of
/// sequence X as a one-row subquery) and the pieces of text that several statements share
/// ({trecho::X}, below).

#include <QString>
#include <QStringList>
#include <QStringView>

namespace pesagem::weighing {

namespace tabela {
// Weighing rows and slaughter records
inline const QString CarcacaPesagem = QStringLiteral("NOVRA_PEC.CARCACA_PESAGEM");
inline const QString RegistroAbate = QStringLiteral("NOVRA_PEC.REGISTRO_ABATE");
inline const QString HistoricoAberturaCamara = QStringLiteral("NOVRA_PEC.HISTORICO_ABERTURA_CAMARA");
inline const QString HistoricoAberturaCamaraItem = QStringLiteral("NOVRA_PEC.HISTORICO_ABERTURA_CAMARA_ITEM");
// The weighing record: the weights as measured, and the head of each lot's hash chain
inline const QString CapturaPeso = QStringLiteral("NOVRA_PEC.CAPTURA_PESO");
inline const QString CapturaPesoCadeia = QStringLiteral("NOVRA_PEC.CAPTURA_PESO_CADEIA");
// Lot, purchase order, receipt, settlements
inline const QString LoteAbate = QStringLiteral("NOVRA_PEC.LOTE_ABATE");
inline const QString LoteAbateCurral = QStringLiteral("NOVRA_PEC.LOTE_ABATE_CURRAL");
inline const QString OrdemCompraGado = QStringLiteral("NOVRA_PEC.ORDEM_COMPRA_GADO");
inline const QString RecebimentoGado = QStringLiteral("NOVRA_PEC.RECEBIMENTO_GADO");
inline const QString ItemRecebimentoGado = QStringLiteral("NOVRA_PEC.ITEM_RECEBIMENTO_GADO");
inline const QString Acerto = QStringLiteral("NOVRA_PEC.ACERTO");
inline const QString AcertoLote = QStringLiteral("NOVRA_PEC.ACERTO_LOTE");
// Reference tables
inline const QString EspecieGado = QStringLiteral("NOVRA_PEC.ESPECIE_GADO");
inline const QString ClassificacaoPesagem = QStringLiteral("NOVRA_PEC.CLASSIFICACAO_PESAGEM");
inline const QString QualidadeCarcaca = QStringLiteral("NOVRA_PEC.QUALIDADE_CARCACA");
inline const QString TipificacaoGado = QStringLiteral("NOVRA_PEC.TIPIFICACAO_GADO");
inline const QString EstoqueQuarteio = QStringLiteral("NOVRA_PCP.ESTOQUE_QUARTEIO");
inline const QString TipificacaoCarcaca = QStringLiteral("NOVRA_PEC.TIPIFICACAO_CARCACA");
inline const QString OcorrenciaAbate = QStringLiteral("NOVRA_PEC.OCORRENCIA_ABATE");
inline const QString Idade = QStringLiteral("NOVRA_PEC.IDADE");
inline const QString Entidade = QStringLiteral("NOVRA_VEN.ENTIDADE");
inline const QString Produto = QStringLiteral("NOVRA_VEN.PRODUTO");
inline const QString LinhaProducao = QStringLiteral("NOVRA_PCP.LINHA_PRODUCAO");
inline const QString Empresa = QStringLiteral("NOVRA_FIS.EMPRESA");
inline const QString ParametroBalanca = QStringLiteral("NOVRA_PCP.PARAMETRO_BALANCA");
// Chambers and storage addresses
inline const QString Camara = QStringLiteral("NOVRA_MAT.CAMARA");
inline const QString EnderecoAlmoxarifado = QStringLiteral("NOVRA_MAT.ENDERECO_ALMOXARIFADO");
inline const QString Almoxarifado = QStringLiteral("NOVRA_MAT.V_ALMOXARIFADO");
inline const QString HistoricoBloqueioEndereco = QStringLiteral("NOVRA_MAT.HISTORICO_BLOQUEIO_ENDERECO");
inline const QString OcupacaoEnderecoCarcaca = QStringLiteral("NOVRA_PEC.OCUPACAO_ENDERECO_CARCACA");
inline const QString MotivoBloqueioEndereco = QStringLiteral("NOVRA_MAT.MOTIVO_BLOQUEIO_ENDERECO");
// Parameters and configuration
inline const QString Parametros = QStringLiteral("NOVRA_PEC.PARAMETROS");
inline const QString ConfigNovra = QStringLiteral("NOVRA.CONFIG_NOVRA");
// Import layouts, supplier translation, imported files
inline const QString ImportacaoCarcaca = QStringLiteral("NOVRA_PEC.IMPORTACAO_CARCACA");
inline const QString ImportacaoCarcacaCampos = QStringLiteral("NOVRA_PEC.IMPORTACAO_CARCACA_CAMPOS");
inline const QString Fornecedor = QStringLiteral("NOVRA_MAT.FORNECEDOR");
inline const QString FornecedorIntegracao = QStringLiteral("NOVRA_VEN.FORNECEDOR_INTEGRACAO");
inline const QString EspecieGadoIntegra = QStringLiteral("NOVRA_PEC.ESPECIE_GADO_INTEGRA");
inline const QString TipificacaoGadoIntegra = QStringLiteral("NOVRA_PEC.TIPIFICACAO_GADO_INTEGRA");
inline const QString TipificacaoCarcacaIntegra = QStringLiteral("NOVRA_PEC.TIPIFICACAO_CARCACA_INTEGRA");
inline const QString QualidadeCarcacaIntegra = QStringLiteral("NOVRA_PEC.QUALIDADE_CARCACA_INTEGRA");
inline const QString IdadeIntegra = QStringLiteral("NOVRA_PEC.IDADE_INTEGRA");
inline const QString CarcacaPesagemImportacao = QStringLiteral("NOVRA_PEC.CARCACA_PESAGEM_IMPORTACAO");
inline const QString LoteAbateArquivo = QStringLiteral("NOVRA_PEC.LOTE_ABATE_ARQUIVO");
} // namespace tabela

namespace sequencia {
inline const QString CarcacaPesagem = QStringLiteral("NOVRA_PEC.SQ_CARCACA_PESAGEM");
inline const QString CarcacaPesagemImportacao = QStringLiteral("NOVRA_PEC.SQ_CARCACA_PESAGEM_IMPORTACAO");
inline const QString LoteAbateArquivo = QStringLiteral("NOVRA_PEC.SQ_LOTE_ABATE_ARQUIVO");
} // namespace sequencia

/// Columns of the one-row configuration table read through ValorConfiguracao.
namespace configuracao {
/// 1: the weighing window lists every row of the lot; 2: only rows of origin 'M'.
inline const QString VersaoControleEstoque = QStringLiteral("VERSAO_CONTROLE_ESTOQUE");
/// 'P' or 'E': which rows get a virtual quartering, and whether deleting a released row
/// reverses it.
inline const QString GerarEstoqueAbate = QStringLiteral("GERAR_ESTOQUE_ABATE");
} // namespace configuracao

/// Server routines, by their enterprise names; db::vendor::routineName gives the name on the
/// server in use.
namespace rotina {
inline const QString PermissaoEmpresa = QStringLiteral("NOVRA.PERMISSAO_EMPRESA");
inline const QString GetEmpresa = QStringLiteral("NOVRA.PKG_NOVRA.GET_EMPRESA");
inline const QString SomaEspecieGado = QStringLiteral("novra_pec.pkg_especie_gado.soma_especie_gado");
inline const QString EncerrarPesagem = QStringLiteral("novra_pec.pkg_lote_abate.encerrar_pesagem");
inline const QString LiberarPesagem = QStringLiteral("novra_pec.pkg_lote_abate.liberar_pesagem");
inline const QString GeraQuarteio = QStringLiteral("novra_pcp.pkg_quarteio.gera_quarteio_pesagem_carcaca");
inline const QString EstornaQuarteio = QStringLiteral("novra_pcp.pkg_quarteio.estorna_quart_pesagem_carcaca");
/// Writes one weighing record in its lot's hash chain and returns its key.
inline const QString RegistraCapturaPeso = QStringLiteral("novra_pec.pkg_captura_peso.registra");
/// Raises SQLSTATE 55000 with the operator's sentence when the lot is closed.
inline const QString RecusaLoteEncerrado = QStringLiteral("novra_pec.lote_abate_recusa_encerrado");
} // namespace rotina

/// Pieces of statement text that several statements share, each written once. A piece is put
/// in by comNomes where a statement marks it, its own marks filled as well.
namespace trecho {
/// The dead animals of lot :ID_LOTE_ABATE, to be joined after the company's purchase
/// parameters P (no parameters: every count 0): the derived table MORTOS with
/// QUANTIDADE_MORTOS_VIAGEM and PESO_MORTOS_VIAGEM, the lot's rows with the destination of
/// animals dead in transport (P.TIPIFICACAO_MORTOS), their head and summed weights, and
/// QUANTIDADE_MORTOS_SEQUESTRO and PESO_MORTOS_SEQUESTRO, those with the destination of animals
/// dead in sequestration (P.TIPIFICACAO_SEQUESTRO).
inline const QString MortosDoLote = QStringLiteral(R"(CROSS JOIN LATERAL (
  SELECT COUNT(*) FILTER (WHERE M.ID_TIPIFICACAO_GADO = P.TIPIFICACAO_MORTOS) QUANTIDADE_MORTOS_VIAGEM,
         COALESCE(SUM(M.PESO1 + M.PESO2) FILTER (WHERE M.ID_TIPIFICACAO_GADO = P.TIPIFICACAO_MORTOS), 0) PESO_MORTOS_VIAGEM,
         COUNT(*) FILTER (WHERE M.ID_TIPIFICACAO_GADO = P.TIPIFICACAO_SEQUESTRO) QUANTIDADE_MORTOS_SEQUESTRO,
         COALESCE(SUM(M.PESO1 + M.PESO2) FILTER (WHERE M.ID_TIPIFICACAO_GADO = P.TIPIFICACAO_SEQUESTRO), 0) PESO_MORTOS_SEQUESTRO
    FROM {tabela::CarcacaPesagem} M
   WHERE M.ID_LOTE_ABATE = :ID_LOTE_ABATE
     AND M.ID_TIPIFICACAO_GADO IN (P.TIPIFICACAO_MORTOS, P.TIPIFICACAO_SEQUESTRO)) MORTOS)");
} // namespace trecho

/// Origin written on every row the module inserts.
inline const QString OrigemModulo = QStringLiteral("M");

/// The lines of statement `texto` with every mark filled: {tabela::X}, {sequencia::X},
/// {configuracao::X} and {rotina::X} by that name of this vocabulary (a routine by
/// db::vendor::routineName of it), {proximo::X} by the next value of sequence X as a one-row
/// subquery (db::vendor::nextValueSql), {servidor::DataHora} by db::vendor::serverDateTime()
/// and {trecho::X} by that piece; the blank lines at its start and end are dropped. Braces
/// serve only as marks: a mark that names nothing here, and a brace without its pair, throw
/// std::logic_error. A name added above is added to the list in ModeloPesagem.cpp as well.
QStringList comNomes(QStringView texto);

/// The statement of comNomes as one text, its lines joined by line feeds: for the lookup
/// dialog, which takes its list's statement as text.
QString textoComNomes(QStringView texto);

} // namespace pesagem::weighing
