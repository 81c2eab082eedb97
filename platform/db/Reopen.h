#pragma once
/// Rereads a dataset for other parameter values: closes it, binds each value by name and opens
/// it again (its open events run), as the windows do whenever the lot or the company changes.
///
///     db::reopen(*Q_Total, {{QStringLiteral("ID_LOTE_ABATE"), lote}});
///     db::reopen(*Q_ClassificacaoPesagem, {{"ID_ESPECIE_GADO", especie}, {"PESO", peso},
///                                          {"CODIGO_EMPRESA", empresa}});

#include "platform/db/Query.h"

#include <QString>

#include <initializer_list>
#include <utility>

namespace pesagem::db {

inline void reopen(Query &query, std::initializer_list<std::pair<QString, double>> values)
{
    query.close();
    for (const auto &[name, value] : values)
        query.paramByName(name).setDouble(value);
    query.open();
}

} // namespace pesagem::db
