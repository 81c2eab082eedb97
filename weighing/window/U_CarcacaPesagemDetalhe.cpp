/*
 * Builds a detail editor whose two edit controls are bound to the PESO1 and PESO2 columns of the
 * given query and shown as labelled rows in the inherited client area.
 */
#include "weighing/window/U_CarcacaPesagemDetalhe.h"

#include "platform/ui/DbEdit.h"

#include <QFormLayout>

namespace pesagem::weighing {

TF_CarcacaPesagemDetalhe::TF_CarcacaPesagemDetalhe(db::Query *mainTable, QWidget *parent)
    : TF_DetailGrid5(parent)
{
    setObjectName(QStringLiteral("F_CarcacaPesagemDetalhe"));
    setWindowTitle(QStringLiteral("Carcaça Pesagem"));
    DBEditPeso1 = new ui::DbEdit(clientArea());
    DBEditPeso1->setObjectName(QStringLiteral("DBEditPeso1"));
    DBEditPeso1->bind(mainTable, QStringLiteral("PESO1"));
    DBEditPeso2 = new ui::DbEdit(clientArea());
    DBEditPeso2->setObjectName(QStringLiteral("DBEditPeso2"));
    DBEditPeso2->bind(mainTable, QStringLiteral("PESO2"));
    // Giving the layout clientArea() as parent installs it as that widget's layout, so both edits
    // appear there as labelled rows.
    auto *form = new QFormLayout(clientArea());
    form->addRow(QStringLiteral("Peso1"), DBEditPeso1);
    form->addRow(QStringLiteral("Peso2"), DBEditPeso2);
}

} // namespace pesagem::weighing
