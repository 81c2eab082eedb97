#pragma once
/// TF_ProcessarContabilizacaoInconsistencia: the list of accounting inconsistencies that the
/// server's accounting routines recorded, with its printed report "Relação Inconsistências
/// Contabilização". Opened only by the error dialog, for an error that carries "CTB_ONLINE"
/// (MostraInconsistenciasContabeis).

#include "framework/C_Form5.h"

#include <QString>

class QLabel;
class QPagedPaintDevice;
class QToolButton;

namespace pesagem::db {
class Query;
}
namespace pesagem::ui {
class DataGrid;
}

namespace pesagem::host {

class TF_ProcessarContabilizacaoInconsistencia : public framework::TF_Single_Form5 {
    Q_OBJECT
public:
    explicit TF_ProcessarContabilizacaoInconsistencia(QWidget *parent = nullptr);

    /// Reads the recorded inconsistencies into the list; true when there is any.
    bool carrega();
    /// Writes the report into a PDF file.
    void ImprimeRelatorioPdf(const QString &file);
    /// The footer text of the grid for the current rows ("Total:N").
    QString rodape() const;

private:
    /// Prints the report on the default printer, without a preview.
    void B_ImprimeClick();
    /// Paints the report on any paged device (printer or PDF); returns the number of pages.
    int Relatorio(QPagedPaintDevice &device);

    db::Query *Q_Inconsistencia = nullptr;
    ui::DataGrid *cxGrid1 = nullptr;
    QLabel *lbRodape = nullptr; ///< the grid's footer: the row count ("Total:,0")
    QToolButton *B_Imprime = nullptr;

    QString sEmpresaContabil;
    QString sPeriodoContabil;
};

/// The error dialog's inconsistency branch: records the inconsistencies; shows the list
/// modally when there is any; in every case releases the window and empties the list. A
/// failure while showing is raised after the clean-up.
void MostraInconsistenciasContabeis();

} // namespace pesagem::host
