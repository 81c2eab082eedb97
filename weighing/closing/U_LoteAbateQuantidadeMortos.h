#pragma once
/// TF_LoteAbateQuantidadeMortos: the operator confirms a lot's dead-animal counts (dead in
/// transport, dead in sequestration) against its weighing rows before the lot is closed.
/// Opened by the weighing window's close command when the company asks for the count.

#include "framework/C_DetailGrid5.h"
#include "platform/db/UpdateSql.h"

namespace pesagem::ui {
class DbEdit;
class DbText;
} // namespace pesagem::ui

namespace pesagem::weighing {

class TF_LoteAbateQuantidadeMortos : public framework::TF_DetailGrid5 {
    Q_OBJECT
public:
    explicit TF_LoteAbateQuantidadeMortos(QWidget *parent = nullptr);
    ~TF_LoteAbateQuantidadeMortos() override;

    /// The count of the lot of the current row of the weighing rows `linhas`, for company
    /// `codigoEmpresa`: opens the lot's record in edit, fills it from the rows, shows a window
    /// modally through the change flow and returns its vConfirmado. The window is released on
    /// every path.
    static bool Confirma(const db::Query &linhas, double codigoEmpresa, QWidget *owner);

    /// Opens the window's record (MainTable) on the lot `idLoteAbate`.
    void AbreLote(double idLoteAbate);

    /// True after a save whose checks all passed; false when shown and after a failed check.
    bool vConfirmado = false;

protected:
    void FormShow() override;
    void FormClose(bool &CanClose) override;
    void B_GravaClick() override;
    void B_SairClick() override;

private:
    void DBEdit9Exit();
    void MainTableAfterOpen();
    void MainTableBeforePost();

    db::Query *m_lote = nullptr; ///< the window's own record (objectName MainTable)
    db::UpdateSql UPD_MainTable;
    ui::DbEdit *DBEdit1 = nullptr;  ///< dead in transport (read-only)
    ui::DbEdit *DBEdit9 = nullptr;  ///< dead in sequestration
    ui::DbText *DBText18 = nullptr; ///< total dead
    ui::DbText *DBText1 = nullptr;  ///< weight dead in transport
    ui::DbText *DBText2 = nullptr;  ///< weight dead in sequestration
    ui::DbText *DBText3 = nullptr;  ///< total weight
};

} // namespace pesagem::weighing
