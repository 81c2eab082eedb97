#pragma once
/// The statements of the scale-file import, as lines for a query, with the names of their
/// parameters and of the columns read from them. Every value is a parameter. The lot's
/// statements that the weighing window shares (its layout, its head, the closed-lot refusal)
/// are in weighing/lot/ConsultasPesagem.h.

#include "weighing/import/LinhaImportacao.h"
#include "weighing/lot/ConsultasPesagem.h"

#include <QStringList>

namespace pesagem::weighing::consultas {

/// Parameter names of these statements, beside those of ConsultasPesagem.h.
namespace param {
inline const QString Codigo = QStringLiteral("CODIGO");
inline const QString CodigoFornecedor = QStringLiteral("CODIGO_FORNECEDOR");
inline const QString IdIdade = QStringLiteral("ID_IDADE");
inline const QString CodigoIdade = QStringLiteral("CODIGO_IDADE");
} // namespace param

/// Column names read from these statements, beside those of ConsultasPesagem.h.
namespace campo {
inline const QString Id = QStringLiteral("ID");
inline const QString Linhas = QStringLiteral("LINHAS");
inline const QString RazaoSocial = QStringLiteral("RAZAO_SOCIAL");
inline const QString MesesFim = QStringLiteral("MESES_FIM");
inline const QString Sexo = QStringLiteral("SEXO");
inline const QString IdIdade = QStringLiteral("ID_IDADE");
} // namespace campo

/// The company's layout with the descriptions of its defaults. Parameter CODIGO_EMPRESA.
QStringList leiauteImportacao();

/// The layout's field list, in the order the field loop walks it (POSICAO_CSV,
/// POSICAO_INICIAL, key); empty when the layout row is missing. Parameter ID_IMPORTACAO_CARCACA.
QStringList camposImportacao();

/// The system id (column ID) for a supplier's code in one translation table.
/// Parameters CODIGO (the code) and CODIGO_FORNECEDOR (the layout's supplier).
QStringList dePara(TabelaDePara tabela);

/// Locks the lot's row for the rest of the transaction, exclusively: it waits for every session
/// that has written the lot's weighing rows and not committed (the triggers hold the row shared),
/// and holds off the next until the commit. Parameter ID_LOTE_ABATE.
QStringList travaLote();

/// Inserts a batch of weighing rows from arrays given as text ("{1,2,3}"), one parameter per
/// column (names in `carcacas`); the origin is the module's ('M', OrigemModulo). Side B
/// repeats side A.
QStringList insereCarcacas();

/// The parameters of insereCarcacas, each an array with one element per row.
namespace carcacas {
inline const QString Id = QStringLiteral("ID");
inline const QString Classe = QStringLiteral("CLASSE");
inline const QString Carcaca1 = QStringLiteral("CARCACA1");
inline const QString Carcaca2 = QStringLiteral("CARCACA2");
inline const QString Peso1 = QStringLiteral("PESO1");
inline const QString Peso2 = QStringLiteral("PESO2");
inline const QString Qualidade = QStringLiteral("QUALIDADE");
inline const QString Destino = QStringLiteral("DESTINO");
inline const QString Lote = QStringLiteral("LOTE");
inline const QString Especie = QStringLiteral("ESPECIE");
inline const QString Tipificacao = QStringLiteral("TIPIFICACAO");
inline const QString Endereco = QStringLiteral("ENDERECO");
inline const QString Modificado = QStringLiteral("MODIFICADO");
inline const QString Tara = QStringLiteral("TARA");
inline const QString Terminal = QStringLiteral("TERMINAL");
inline const QString Idade = QStringLiteral("IDADE");
} // namespace carcacas

/// Inserts a batch of import records from arrays (names in `importacoes`); DATA_ABATE is the
/// lot's date for all of them.
QStringList insereImportacoes();

/// The parameters of insereImportacoes: DataAbate one value, the others arrays.
namespace importacoes {
inline const QString DataAbate = QStringLiteral("DATA_ABATE");
inline const QString Chave = QStringLiteral("CHAVE");
inline const QString Id = QStringLiteral("ID");
inline const QString Sequencia = QStringLiteral("SEQUENCIA");
inline const QString Especie = QStringLiteral("ESPECIE");
inline const QString Idade = QStringLiteral("IDADE");
inline const QString Selecionado = QStringLiteral("SELECIONADO");
} // namespace importacoes

/// Marks the lot as imported. Parameter ID_LOTE_ABATE.
QStringList marcaLoteImportado();

/// The archive of the lot's file: delete the old one (parameter ID_LOTE_ABATE), then copy in
/// the new one, its columns ID_LOTE_ABATE_ARQUIVO, ID_LOTE_ABATE and ARQUIVO in that order.
QStringList apagaArquivoLote();
QString copiaArquivoLote();

/// Whether the lot's import is still to be done: PESAGENS_IMPORTADAS (null read as 0) and
/// LINHAS (its weighing rows). Parameter ID_LOTE_ABATE.
QStringList situacaoImportacaoLote();

/// The company of a lot (its purchase order's) and the company's name: CODIGO_EMPRESA,
/// RAZAO_SOCIAL. Parameter ID_LOTE_ABATE.
QStringList empresaDoLote();

/// The end of an age class: MESES_FIM. Parameter ID_IDADE.
QStringList mesesFimDaIdade();

/// The sex of a species: SEXO. Parameter ID_ESPECIE_GADO.
QStringList sexoDaEspecie();

/// The age class of a code: ID_IDADE, CODIGO_IDADE and DESCRICAO. Parameter CODIGO_IDADE.
QStringList idadePorCodigo();

} // namespace pesagem::weighing::consultas
