#pragma once
/// Rereads a dataset for other parameter values: closes it, binds each value by name and opens
/// it again (its open events run), as the windows do whenever the lot or the company changes.
///
///     db::reopen(*Q_Total, {{QStringLiteral("ID_LOTE_ABATE"), lote}});
///     db::reopen(*Q_ClassificacaoPesagem, {{"ID_ESPECIE_GADO", especie}, {"PESO", peso},
///                                          {"CODIGO_EMPRESA", empresa}});
///
/// Several queries reread at once (a window's reload) are all closed first, then go to the
/// server together, in one round trip (Query::openTogether; a failure leaves the failing one and
/// those after it closed):
///
///     db::reopen({{*MainTable, {{"ID_LOTE_ABATE", lote}}}, {*Q_Total, {{"ID_LOTE_ABATE", lote}}}});

#include "platform/db/Query.h"

#include <QString>

#include <initializer_list>
#include <utility>
#include <vector>

namespace pesagem::db {

/// A query and the values it is reread for.
struct Reopening {
    Query &query;
    std::initializer_list<std::pair<QString, double>> values;
};

inline void reopen(std::initializer_list<Reopening> reopenings)
{
    std::vector<Query *> queries;
    for (const Reopening &r : reopenings) {
        r.query.close();
        for (const auto &[name, value] : r.values)
            r.query.paramByName(name).setDouble(value);
        queries.push_back(&r.query);
    }
    Query::openTogether(queries);
}

inline void reopen(Query &query, std::initializer_list<std::pair<QString, double>> values)
{
    reopen({Reopening{query, values}});
}

} // namespace pesagem::db
