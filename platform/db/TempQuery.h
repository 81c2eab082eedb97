#pragma once
/// A temporary statement on a named database, released on every path.
///
/// The common routines and every ad-hoc statement of a window use it:
///
///     TempQuery q;                                      // on "Data_Base"
///     q->sql() << "SELECT RAZAO_SOCIAL NOME FROM NOVRA_FIS.EMPRESA"
///              << "WHERE CODIGO_EMPRESA = :empresa";
///     q->paramByName("empresa").setDouble(codigo);
///     q->open();
///     return q->fieldByName("NOME").asString();         // closed and freed here, or on a throw

#include "platform/db/DatabaseName.h"
#include "platform/db/Query.h"

#include <memory>

namespace pesagem::db {

class TempQuery {
public:
    explicit TempQuery(const QString &databaseName = kDataBase)
        : m_query(std::make_unique<Query>(databaseName))
    {
    }
    TempQuery(TempQuery &&) noexcept = default;
    TempQuery &operator=(TempQuery &&) noexcept = default;

    Query *operator->() const { return m_query.get(); }
    Query &operator*() const { return *m_query; }
    Query &query() const { return *m_query; }

private:
    std::unique_ptr<Query> m_query;
};

} // namespace pesagem::db
