#pragma once
/// The statements of the scale-file import, as lines for a query. Every value is a parameter.

#include "weighing/import/LinhaImportacao.h"

#include <QStringList>

namespace pesagem::weighing::consultas {

/// The company's layout with the descriptions of its defaults. Parameter CODIGO_EMPRESA.
QStringList leiauteImportacao();

/// The layout's field list, in the order the field loop walks it (POSICAO_CSV,
/// POSICAO_INICIAL, key); empty when the layout row is missing. Parameter ID_IMPORTACAO_CARCACA.
QStringList camposImportacao();

/// The system id (column ID) for a supplier's code in one translation table.
/// Parameters CODIGO (the code) and CODIGO_FORNECEDOR (the layout's supplier).
QStringList dePara(TabelaDePara tabela);

/// The lot head counts: PESADAS (weighing rows already in the database) and CABECAS (head
/// received into the lot's pens). Parameter ID_LOTE_ABATE.
QStringList quantidadesLote();

/// Locks the lot's row for the rest of the transaction. Parameter ID_LOTE_ABATE.
QStringList travaLote();

/// Inserts a batch of weighing rows from arrays given as text ("{1,2,3}"), one parameter per
/// column: ID, CLASSE, CARCACA1, CARCACA2, PESO1, PESO2, QUALIDADE, DESTINO, LOTE, ESPECIE,
/// TIPIFICACAO, ENDERECO, MODIFICADO, TARA, TERMINAL, IDADE. Side B repeats side A.
QStringList insereCarcacas();

/// Inserts a batch of import records from arrays: CHAVE, ID, SEQUENCIA, ESPECIE, IDADE,
/// SELECIONADO; DATA_ABATE is the lot's date for all of them.
QStringList insereImportacoes();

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

} // namespace pesagem::weighing::consultas
