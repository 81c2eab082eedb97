#pragma once
/// TF_CarcacaPesagemDetalhe: the record editor of the weighing rows. The weighing window never
/// shows it: it runs its new-record flow (refused by the window) and its delete flow, with the
/// delete question and transaction, on the window's MainTable.

#include "framework/C_DetailGrid5.h"

namespace pesagem::ui {
class DbEdit;
}

namespace pesagem::weighing {

class TF_CarcacaPesagemDetalhe : public framework::TF_DetailGrid5 {
    Q_OBJECT
public:
    /// An editor whose controls are bound to the rows of `mainTable` (the weighing window's).
    TF_CarcacaPesagemDetalhe(db::Query *mainTable, QWidget *parent = nullptr);

private:
    ui::DbEdit *DBEditPeso1 = nullptr;
    ui::DbEdit *DBEditPeso2 = nullptr;
};

} // namespace pesagem::weighing
