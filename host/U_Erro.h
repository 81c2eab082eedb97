#pragma once
/// TF_Erro: the module's handler of unhandled errors. Translate asks the database for the
/// operator's wording of the error and shows it; accounting inconsistencies ("CTB_ONLINE")
/// open the inconsistency list instead. One instance, F_Erro, lives from load to LibExit.

#include <QDialog>
#include <QString>

class QAction;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;

namespace pesagem::host {

class TF_Erro : public QDialog {
    Q_OBJECT
public:
    explicit TF_Erro(QWidget *parent = nullptr);

    /// The handler of unhandled errors; only the message text of the error is used.
    void Translate(const QString &message);

    /// The raw message of the last error shown (what "Copiar informações técnicas" copies
    /// beside the operator's wording).
    const QString &mensagemTecnica() const { return sMensagemTecnica; }

private:
    void SpeedButton1Click();
    void Copiarinformaestcnicas1Click();

    QString sMensagemTecnica;

    QLabel *Image1 = nullptr;
    QLabel *Image2 = nullptr;
    QPlainTextEdit *Memo1 = nullptr;
    QPushButton *SpeedButton1 = nullptr;
    QMenu *PopupMenu1 = nullptr;
    QAction *Copiarinformaestcnicas1 = nullptr;
    QAction *Fechar1 = nullptr;
};

} // namespace pesagem::host
