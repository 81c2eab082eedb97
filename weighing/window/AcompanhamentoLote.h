#pragma once
/// AcompanhamentoLote: how a weighing window follows the lot it shows while it is open. It
/// listens on the channel "pesagem_lote" of the module's connection (the lot's triggers send
/// the lot key there on every committed change of its rows, closing state, import mark or dead
/// counts); when another session changes the lot the window shows, it has the window reload
/// as soon as the window is free, and writes in the window's status line that the lot was
/// changed by another station, and when. Created and driven by TF_CarcacaPesagem:
///
///     m_acompanhamento = new AcompanhamentoLote(this, lblLoteAlterado, {
///         .loteExibido = [this] { return m_loteExibido; },
///         .emEdicao = [this] { return EmEdicao(); },            // a row or cell being typed
///         .ocupada = [this] { return NumEdit1->value() != m_loteExibido; },
///         .recarrega = [this] { RecarregaAoVivo(); }});
///     FormShow:        m_acompanhamento->inicia();
///     B_LocalizaClick: m_acompanhamento->loteRecarregado(lote);
///     FormClose:       m_acompanhamento->para();
///
/// Rules:
///   - Notifications of other lots are ignored. So are those of this very session (the window
///     reloads itself after its own actions), except that when one run has several weighing
///     windows open (they share the session), a window reloads on its session's change unless
///     the operator is working in it or in a window it opened.
///   - The window is free when no row or cell is being typed (the reload waits until the edit
///     is saved or cancelled), no dialog or child window is open above it, no menu or list is
///     dropped down, the lot edit holds the lot shown, and the session is outside a
///     transaction. Waiting costs no statement: it looks again every kEsperaMs.
///   - A burst of changes is one reload: the first one after a quiet spell reloads at once, the
///     next ones at most once every kIntervaloMs.
///   - Every kVigiaMs it checks, on the client side only, that the connection still listens;
///     when it does not, the status line says so (and why, when the connection is lost), and it
///     tries to listen again while the connection lasts; listening again reloads, since changes
///     may have been missed meanwhile.

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTime>

#include <functional>

class QLabel;
class QTimer;
class QWidget;

namespace pesagem::db {
class NotificationChannel;
}

namespace pesagem::weighing {

class AcompanhamentoLote : public QObject {
    Q_OBJECT
public:
    /// The channel of the lots' notifications; the payload is the lot key as digits.
    static const QString kCanal;
    static constexpr int kIntervaloMs = 250;
    static constexpr int kEsperaMs = 150;
    static constexpr int kVigiaMs = 2000;

    /// What the window provides.
    struct Janela {
        /// The lot the window shows (0: none).
        std::function<double()> loteExibido;
        /// Whether a row or cell is being typed.
        std::function<bool()> emEdicao;
        /// Whether the window must not reload now for a reason of its own.
        std::function<bool()> ocupada;
        /// Reloads rows, totals and the lot's state, keeping the current row and column.
        std::function<void()> recarrega;
    };

    /// `janela` is the weighing window, `linha` its status line (both outlive this object,
    /// which `janela` owns).
    AcompanhamentoLote(QWidget *janela, QLabel *linha, Janela ganchos);
    ~AcompanhamentoLote() override;

    /// Starts listening (the window is shown); says so in the status line when it cannot.
    void inicia();
    /// Stops listening and waiting (the window closes).
    void para();
    /// The window reloaded the lot by itself (Localiza, or after its own action): nothing is
    /// pending any more; a new lot clears the status line.
    void loteRecarregado(double lote);

    /// Whether a reload waits for the window to be free.
    bool recargaPendente() const { return m_pendente; }
    /// Whether the connection listens (as the last check found).
    bool escutando() const;

    // The texts of the status line ("por outra estação", or "em outra janela" for a change
    // made in another window of this run).
    static QString textoAlterado(const QTime &quando, bool outraJanela = false);
    static QString textoAguardando(const QTime &quando, bool outraJanela = false);
    static QString textoConexaoPerdida();
    static QString textoSemEscuta();

private:
    void notificado(const QString &payload, bool propriaSessao);
    void agenda();
    void executa();
    void vigia();
    bool livre() const;
    bool operadorNestaJanela() const;
    void escreve(const QString &texto, bool alerta);

    QPointer<QWidget> m_janela;
    QPointer<QLabel> m_linha;
    Janela m_ganchos;
    db::NotificationChannel *m_canal;
    QTimer *m_recarga;
    QTimer *m_vigia;
    /// A reload waits for the window to be free.
    bool m_pendente = false;
    /// That reload follows another station's change: the status line will say so.
    bool m_avisar = false;
    /// That change was made in another window of this run.
    bool m_outraJanela = false;
    bool m_iniciado = false;
    /// It listened once since inicia().
    bool m_ouviu = false;
    /// The status line says that it does not listen.
    bool m_perdida = false;
    double m_loteRecarregado = 0;
    QTime m_alteradoEm;
    /// Time since the last reload (invalid before the first).
    QElapsedTimer m_desdeRecarga;
};

} // namespace pesagem::weighing
