/*
 * Follows the lot a weighing window shows by listening on the module session's notification
 * channel, and turns matching notifications into a single reload of the window once it is free.
 * notificado filters each payload and sets m_pendente and m_avisar. agenda arms the single-shot
 * m_recarga so reloads stay kIntervaloMs apart. executa reloads, or re-arms itself after kEsperaMs
 * while the window is busy. vigia runs every kVigiaMs; it listens again when listening has stopped
 * and writes the status line. g_acompanhando counts the started trackers of the run, so that
 * notifications from this session can be weighed; each inicia is balanced by para, which the
 * destructor also calls.
 */
#include "weighing/window/AcompanhamentoLote.h"

#include "platform/db/Database.h"
#include "platform/db/DatabaseName.h"
#include "platform/db/NotificationChannel.h"
#include "platform/ui/Guard.h"

#include <QApplication>
#include <QLabel>
#include <QPalette>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace pesagem::weighing {

const QString AcompanhamentoLote::kCanal = QStringLiteral("pesagem_lote");

namespace {

/// The windows of this run that follow their lot now (they share the run's session).
int g_acompanhando = 0;

/// Whether the module's session is inside a transaction (nothing is delivered to it then).
bool emTransacao()
{
    // A missing or disconnected database counts as outside a transaction.
    const db::Database *database = db::Database::byName(db::kDataBase);
    return database && database->isConnected() && database->inTransaction();
}

} // namespace

// Parented to `janela`, so the window deletes it; the channel only starts listening from vigia().
AcompanhamentoLote::AcompanhamentoLote(QWidget *janela, QLabel *linha, Janela ganchos)
    : QObject(janela), m_janela(janela), m_linha(linha), m_ganchos(std::move(ganchos)),
      m_canal(new db::NotificationChannel(db::kDataBase, kCanal, this)), m_recarga(new QTimer(this)),
      m_vigia(new QTimer(this))
{
    // Single-shot and tested with isActive() in agenda, so a burst of notifications arms one
    // reload.
    m_recarga->setSingleShot(true);
    connect(m_recarga, &QTimer::timeout, this, [this] { executa(); });
    m_vigia->setInterval(kVigiaMs);
    connect(m_vigia, &QTimer::timeout, this, [this] { vigia(); });
    connect(m_canal, &db::NotificationChannel::notified, this, &AcompanhamentoLote::notificado);
}

AcompanhamentoLote::~AcompanhamentoLote()
{
    // Keeps g_acompanhando balanced when the window is destroyed without para() having run.
    para();
}

QString AcompanhamentoLote::textoAlterado(const QTime &quando, bool outraJanela)
{
    return QStringLiteral("Lote alterado %1 às %2.")
        .arg(outraJanela ? QStringLiteral("em outra janela") : QStringLiteral("por outra estação"),
             quando.toString(QStringLiteral("HH:mm:ss")));
}

QString AcompanhamentoLote::textoAguardando(const QTime &quando, bool outraJanela)
{
    return QStringLiteral("Lote alterado %1 às %2; a lista será atualizada quando a linha em edição for "
                          "gravada ou cancelada.")
        .arg(outraJanela ? QStringLiteral("em outra janela") : QStringLiteral("por outra estação"),
             quando.toString(QStringLiteral("HH:mm:ss")));
}

QString AcompanhamentoLote::textoConexaoPerdida()
{
    return QStringLiteral("Atualização automática interrompida: a conexão com o banco de dados foi perdida.");
}

QString AcompanhamentoLote::textoSemEscuta()
{
    return QStringLiteral(
        "Atualização automática indisponível; clique em Localiza para ver as alterações de outras estações.");
}

void AcompanhamentoLote::inicia()
{
    // m_iniciado guards the counter, so repeated calls to inicia count the window once.
    if (!m_iniciado) {
        m_iniciado = true;
        ++g_acompanhando;
    }
    m_vigia->start();
    // Checks at once instead of waiting the first kVigiaMs, so listening starts as the window
    // shows.
    vigia();
}

void AcompanhamentoLote::para()
{
    m_recarga->stop();
    m_vigia->stop();
    m_pendente = false;
    m_avisar = false;
    m_ouviu = false;
    m_canal->stop();
    if (m_iniciado) {
        m_iniciado = false;
        --g_acompanhando;
    }
}

void AcompanhamentoLote::loteRecarregado(double lote)
{
    m_pendente = false;
    m_avisar = false;
    m_recarga->stop();
    // Restarting the interval here means a notification that follows the window's own reload waits
    // up to kIntervaloMs.
    m_desdeRecarga.start();
    // While the status line reports lost listening, that warning stays even when the lot changes.
    if (lote != m_loteRecarregado && !m_perdida)
        escreve(QString(), false); // what was said belongs to the lot shown before
    m_loteRecarregado = lote;
}

bool AcompanhamentoLote::escutando() const
{
    return m_canal->isListening();
}

void AcompanhamentoLote::notificado(const QString &payload, bool propriaSessao)
{
    if (!m_iniciado)
        return;
    bool ok = false;
    // The payload is read as a number: "1234" matches only when loteExibido() returns 1234; text,
    // 0 or a missing hook is ignored.
    const double lote = payload.toDouble(&ok);
    if (!ok || lote == 0 || !m_ganchos.loteExibido || lote != m_ganchos.loteExibido())
        return;
    // This session's own change: the window that made it reloads by itself; another window of
    // the same run has to follow it like any other station's change.
    if (propriaSessao && (g_acompanhando <= 1 || operadorNestaJanela()))
        return;
    m_pendente = true;
    m_avisar = true;
    m_outraJanela = propriaSessao;
    m_alteradoEm = QTime::currentTime();
    agenda();
}

void AcompanhamentoLote::agenda()
{
    if (!m_pendente || m_recarga->isActive())
        return;
    qint64 espera = 0;
    // Example: the last reload was 100 ms ago, so it waits 250 − 100 = 150 ms; after 300 ms, or
    // before any reload, it fires at once.
    if (m_desdeRecarga.isValid())
        espera = std::max<qint64>(0, kIntervaloMs - m_desdeRecarga.elapsed());
    m_recarga->start(int(espera));
}

void AcompanhamentoLote::executa()
{
    if (!m_pendente || !m_iniciado)
        return;
    // While busy, it retries every kEsperaMs; the waiting text is written only when typing is the
    // blocker, not for a dialog or a menu.
    if (!livre()) {
        if (m_avisar && !m_perdida && m_ganchos.emEdicao && m_ganchos.emEdicao())
            escreve(textoAguardando(m_alteradoEm, m_outraJanela), false);
        m_recarga->start(kEsperaMs);
        return;
    }
    // The flags are cleared before the hook runs, so a notification that arrives during the reload
    // schedules another one.
    m_pendente = false;
    const bool avisar = m_avisar;
    m_avisar = false;
    m_desdeRecarga.start();
    ui::guard([this] { m_ganchos.recarrega(); });
    if (avisar && !m_perdida)
        escreve(textoAlterado(m_alteradoEm, m_outraJanela), false);
}

void AcompanhamentoLote::vigia()
{
    if (!m_iniciado || m_canal->isListening())
        return;
    const bool perdida = m_canal->connectionLost();
    if (!perdida && emTransacao())
        return; // a LISTEN inside a transaction could be undone by its rollback: later
    // Taken before listen() sets m_ouviu: the first listen after inicia does not reload, but a
    // later one does, since notifications were missed in between.
    const bool ouvia = m_ouviu;
    if (!perdida && m_canal->listen()) {
        m_ouviu = true;
        if (m_perdida) {
            m_perdida = false;
            escreve(QString(), false);
        }
        if (ouvia) {
            // Changes made while it did not listen were not heard: read the lot again.
            m_pendente = true;
            agenda();
        }
        return;
    }
    // Reached when the connection is lost or listen() failed on a live connection.
    m_perdida = true;
    // connectionLost() is asked again because the failed listen may have found the connection
    // gone.
    escreve(perdida || m_canal->connectionLost() ? textoConexaoPerdida() : textoSemEscuta(), true);
}

bool AcompanhamentoLote::livre() const
{
    // A hidden or destroyed window is never free, so a pending reload keeps waiting.
    if (!m_janela || !m_janela->isVisible())
        return false;
    if (m_ganchos.emEdicao && m_ganchos.emEdicao())
        return false;
    if (m_ganchos.ocupada && m_ganchos.ocupada())
        return false;
    const QWidget *modal = QApplication::activeModalWidget();
    // The window being the modal widget itself does not block.
    if (modal && modal != m_janela)
        return false; // a dialog or a child window is open above it
    if (QApplication::activePopupWidget())
        return false; // a menu or a list is dropped down
    return !emTransacao();
}

bool AcompanhamentoLote::operadorNestaJanela() const
{
    // Walks up from the active window: true when it is m_janela or a descendant of it, such as a
    // dialog it opened.
    for (const QWidget *w = QApplication::activeWindow(); w; w = w->parentWidget())
        if (w == m_janela)
            return true;
    return false;
}

void AcompanhamentoLote::escreve(const QString &texto, bool alerta)
{
    if (!m_linha)
        return;
    m_linha->setText(texto);
    // Starts from the parent's palette, so clearing an alert returns the line to the normal text
    // colour.
    QPalette cores = m_linha->parentWidget() ? m_linha->parentWidget()->palette() : QPalette();
    if (alerta)
        cores.setColor(QPalette::WindowText, QColor(160, 0, 0));
    m_linha->setPalette(cores);
}

} // namespace pesagem::weighing
