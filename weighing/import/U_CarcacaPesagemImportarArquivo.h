#pragma once
/// TF_CarcacaPesagemImportarArquivo: the window in which the operator chooses a scale file and
/// imports it into the weighing window's lot. Opened modally by the weighing window's
/// "&Importar Carcaças" button; it refreshes the weighing window after a run.

#include "framework/C_Form5.h"
#include "weighing/import/LeiauteImportacao.h"

#include <QElapsedTimer>

class QFileDialog;
class QFrame;
class QLabel;
class QProgressBar;
class QToolButton;

namespace pesagem::ui {
class ButtonEdit;
class DbText;
} // namespace pesagem::ui

namespace pesagem::weighing {

class JanelaDoLote;

class TF_CarcacaPesagemImportarArquivo : public framework::TF_Single_Form5 {
    Q_OBJECT
public:
    /// A window that imports into the lot of `pesagem`, which also owns it.
    explicit TF_CarcacaPesagemImportarArquivo(JanelaDoLote *pesagem);
    ~TF_CarcacaPesagemImportarArquivo() override;

protected:
    void FormShow() override;

private:
    void cxbtneditSalvarPropertiesButtonClick();
    void bImportarClick();
    /// Lets the window repaint and the progress bar move during a run (no user input).
    void mostraProgresso(qint64 posicao, qint64 maximo);

    JanelaDoLote *m_pesagem;
    LeiauteImportacao m_leiaute;
    QElapsedTimer m_pintura;

    ui::DbText *DBTextData = nullptr;
    ui::DbText *DBTextLote = nullptr;
    ui::DbText *DBTextPecuarista = nullptr;
    ui::ButtonEdit *ed_Arquivo = nullptr;
    QProgressBar *Gauge1 = nullptr;
    QToolButton *bImportar = nullptr;
    QFrame *pnlImportandoArquivo = nullptr;
    QFileDialog *OpenDialogArq = nullptr;
};

} // namespace pesagem::weighing
