/*
 * Builds the weighing window as a top-level window named F_CarcacaPesagem, the form name the audit
 * log also records.
 */
#include "weighing/U_CarcacaPesagem.h"

namespace pesagem::weighing {

TF_CarcacaPesagem::TF_CarcacaPesagem(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("F_CarcacaPesagem"));
    setWindowTitle(QStringLiteral("Carcaça Pesagem"));
    resize(1000, 640);
}

} // namespace pesagem::weighing
