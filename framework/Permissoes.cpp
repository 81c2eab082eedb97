/*
 * Builds one single-row SELECT from DUAL that calls the three package functions, opens it and
 * turns each returned column into one flag of the Permissoes it returns.
 */
#include "framework/Permissoes.h"

#include "platform/db/TempQuery.h"
#include "platform/db/Vendor.h"

namespace pesagem::framework {

Permissoes LePermissoes()
{
    const auto funcao = [](const char *nome) {
        // Each call is wrapped in coalesce so that a function returning null yields 0; the routine
        // name goes through the vendor naming first.
        return QStringLiteral("coalesce(%1(), 0)").arg(db::vendor::routineName(QString::fromLatin1(nome)));
    };
    db::TempQuery q(db::kDataBase);
    q->sql() << QStringLiteral("SELECT %1 NO_INSERT,").arg(funcao("novra.pkg_novra.get_NO_INSERT"))
             << QStringLiteral("       %1 NO_UPDATE,").arg(funcao("novra.pkg_novra.get_NO_UPDATE"))
             << QStringLiteral("       %1 NO_DELETE").arg(funcao("novra.pkg_novra.get_NO_DELETE"))
             << QStringLiteral("  FROM DUAL");
    q->open();
    Permissoes p;
    // Compared as a float with exactly 1: a result of 0 or 2 leaves the flag false.
    p.NO_Insert = q->fieldByName(QStringLiteral("NO_INSERT")).asFloat() == 1;
    p.NO_Update = q->fieldByName(QStringLiteral("NO_UPDATE")).asFloat() == 1;
    p.NO_Delete = q->fieldByName(QStringLiteral("NO_DELETE")).asFloat() == 1;
    return p;
}

} // namespace pesagem::framework
