#pragma once
// The filter dialog's criteria rows (TF_FiltroGlobal2::Q_Criterio) written by a test as the
// operator would fill them in, one row per criterion.
#include "framework/FiltroSql.h"
#include "platform/db/Query.h"

#include <vector>

namespace pesagem::test {

/// Appends one row per criterion to `q`, after the rows it holds.
inline void adicionaCriterios(db::Query &q, const std::vector<framework::filtro::Criterio> &criterios)
{
    for (const framework::filtro::Criterio &c : criterios) {
        q.append();
        q.fieldByName(QStringLiteral("CONECTOR")).setAsString(c.conector);
        q.fieldByName(QStringLiteral("CAMPO")).setAsString(c.campo);
        q.fieldByName(QStringLiteral("OPERADOR")).setAsString(c.operador);
        q.fieldByName(QStringLiteral("VALOR1")).setAsString(c.valor1);
        q.fieldByName(QStringLiteral("VALOR2")).setAsString(c.valor2);
        q.post();
    }
}

} // namespace pesagem::test
