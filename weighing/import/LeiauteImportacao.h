#pragma once
/// The import layout and the supplier-code translation read from the database.
///
///     const LeiauteImportacao leiaute = carregarLeiaute(empresa);
///     DeParaFornecedor tradutor(leiaute.codigoFornecedor);
///     lerLinha(linha, leiaute, lote, tradutor, registro);

#include "weighing/import/LinhaImportacao.h"

#include <QHash>

#include <array>
#include <memory>

namespace pesagem::db {
class Query;
}

namespace pesagem::weighing {

/// The company's layout (its first row) and field list; `existe` false when it has none.
LeiauteImportacao carregarLeiaute(double codigoEmpresa);

/// Reads a layout from the two datasets of the import (the layout and its field list).
LeiauteImportacao leiauteDe(const db::Query &leiaute, const db::Query &campos);

/// Translates the supplier's codes through its integration tables on "Data_Base". A code
/// already translated in this run is not asked again (the tables do not change during a run).
class DeParaFornecedor : public Tradutor {
public:
    explicit DeParaFornecedor(double codigoFornecedor);
    ~DeParaFornecedor() override;
    Valor traduzir(TabelaDePara tabela, const QString &codigo) override;

private:
    double m_fornecedor;
    std::array<std::unique_ptr<db::Query>, 5> m_consultas;
    std::array<QHash<QString, Valor>, 5> m_traduzidos;
};

} // namespace pesagem::weighing
