#pragma once
/// A long step shown to the operator while it runs: a small window over the window that started
/// it, with what is being done ("Aguarde, gerando carcaças..."), a progress bar and, where
/// stopping part-way leaves nothing half-done, a "&Cancelar" button. The step calls passo() as
/// it goes; the windows keep painting in between (the event loop runs a few times a second),
/// and no other window takes input meanwhile.
///
///     ui::Progresso progresso(this, QStringLiteral("Aguarde, gerando carcaças..."),
///                             ui::Progresso::Cancelavel);
///     for (int i = 0; i < n; ++i) {
///         if (!progresso.passo(i, n))
///             break;                    // the operator clicked Cancelar: stop between rows
///         ...                           // one row
///     }
///
/// The window opens at once and closes when the object goes, the window that was active before
/// it being active again. Without a cancel button the loop
/// runs without user input (the step cannot be left half-done); with one, input reaches only
/// the progress window, whose button (or Escape) asks the step to stop at its next passo().
/// Object names: the window "pnlAguarde", its text "lblAguarde", the bar "pbAguarde", the
/// button "bCancelar".

#include <QElapsedTimer>
#include <QPointer>
#include <QString>

class QLabel;
class QProgressBar;
class QPushButton;
class QWidget;

namespace pesagem::ui {

class Progresso {
public:
    enum Opcao { SemCancelar, Cancelavel };

    /// Opens the window over `dono`'s window (centred on it), the bar empty.
    Progresso(QWidget *dono, const QString &texto, Opcao opcao = SemCancelar);
    ~Progresso();
    Progresso(const Progresso &) = delete;
    Progresso &operator=(const Progresso &) = delete;

    /// Moves the bar to `feito` of `total` (a total of 0 or less: a bar that only says the step
    /// is under way) and lets the windows paint, at most every 40 ms (and always at the end).
    /// False once the operator has asked to stop.
    bool passo(qint64 feito, qint64 total);
    /// Whether the operator has asked to stop.
    bool cancelado() const { return m_cancelado; }
    /// Changes the text of the window.
    void setTexto(const QString &texto);

private:
    class Janela;
    void pinta();

    QPointer<Janela> m_janela;
    /// The window that was active when the step started: active again when it ends.
    QPointer<QWidget> m_ativa;
    QLabel *m_texto = nullptr;
    QProgressBar *m_barra = nullptr;
    QPushButton *m_cancelar = nullptr;
    QElapsedTimer m_pintura;
    bool m_cancelado = false;
};

} // namespace pesagem::ui
