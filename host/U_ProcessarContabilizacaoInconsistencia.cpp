#include "host/U_ProcessarContabilizacaoInconsistencia.h"

#include "platform/db/Query.h"
#include "platform/db/TempQuery.h"

namespace pesagem::host {

namespace {
void executa(const char *sql)
{
    db::TempQuery q(QStringLiteral("Data_Base"));
    q->sql() << QString::fromUtf8(sql);
    q->execSql();
}
} // namespace

void MostraInconsistenciasContabeis()
{
    executa("CALL novra_fis.pkg_inconsistencia_contabil_grava_inconsistencia()");
    struct Limpeza {
        ~Limpeza()
        {
            try {
                executa("do $$ begin"
                        "  call novra_fis.pkg_inconsistencia_contabil_zera_inconsistencia();"
                        "  delete from novra_fis.inconsistencia_contabilizacao;"
                        " end $$");
            } catch (...) {
            }
        }
    } limpeza;
}

} // namespace pesagem::host
