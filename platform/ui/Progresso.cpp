#include "platform/ui/Progresso.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <functional>

namespace pesagem::ui {

/// The progress window: closing it by the window system, or Escape, asks the step to stop
/// when it can be stopped, and does nothing otherwise; the step closes it when it ends.
class Progresso::Janela : public QWidget {
public:
    Janela(QWidget *dono, std::function<void()> aoCancelar)
        : QWidget(dono ? dono->window() : nullptr,
                  Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
          m_aoCancelar(std::move(aoCancelar))
    {
    }
    bool fechando = false;

protected:
    void closeEvent(QCloseEvent *event) override
    {
        if (fechando)
            return QWidget::closeEvent(event);
        event->ignore();
        if (m_aoCancelar)
            m_aoCancelar();
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Escape && m_aoCancelar) {
            m_aoCancelar();
            return;
        }
        QWidget::keyPressEvent(event);
    }

private:
    std::function<void()> m_aoCancelar;
};

Progresso::Progresso(QWidget *dono, const QString &texto, Opcao opcao) : m_ativa(QApplication::activeWindow())
{
    std::function<void()> aoCancelar;
    if (opcao == Cancelavel)
        aoCancelar = [this] {
            m_cancelado = true;
            if (m_cancelar) {
                m_cancelar->setEnabled(false);
                m_texto->setText(QStringLiteral("Cancelando..."));
            }
        };
    m_janela = new Janela(dono, aoCancelar);
    m_janela->setObjectName(QStringLiteral("pnlAguarde"));
    m_janela->setAttribute(Qt::WA_DeleteOnClose, false);
    m_janela->setWindowModality(Qt::ApplicationModal);
    if (QWidget *w = dono ? dono->window() : nullptr)
        m_janela->setWindowTitle(w->windowTitle());

    m_texto = new QLabel(texto, m_janela);
    m_texto->setObjectName(QStringLiteral("lblAguarde"));
    QFont negrito = m_texto->font();
    negrito.setBold(true);
    m_texto->setFont(negrito);
    m_texto->setAlignment(Qt::AlignCenter);
    m_barra = new QProgressBar(m_janela);
    m_barra->setObjectName(QStringLiteral("pbAguarde"));
    m_barra->setRange(0, 0);
    auto *coluna = new QVBoxLayout(m_janela);
    coluna->setContentsMargins(16, 12, 16, 12);
    coluna->addWidget(m_texto);
    coluna->addWidget(m_barra);
    if (opcao == Cancelavel) {
        m_cancelar = new QPushButton(QStringLiteral("&Cancelar"), m_janela);
        m_cancelar->setObjectName(QStringLiteral("bCancelar"));
        QObject::connect(m_cancelar, &QPushButton::clicked, m_janela, aoCancelar);
        coluna->addWidget(m_cancelar, 0, Qt::AlignHCenter);
    }
    m_janela->resize(360, m_janela->sizeHint().height());
    // Centred over the window that started the step (or its screen).
    const QWidget *sobre = dono ? dono->window() : nullptr;
    const QRect area = sobre && sobre->isVisible() ? sobre->frameGeometry()
                       : m_janela->screen()        ? m_janela->screen()->availableGeometry()
                                                   : QRect();
    if (area.isValid())
        m_janela->move(area.center() - m_janela->rect().center());
    m_janela->show();
    m_janela->raise();
    pinta();
}

Progresso::~Progresso()
{
    if (m_janela) {
        m_janela->fechando = true;
        m_janela->close();
        delete m_janela.data();
    }
    // The window system may hand the activation to any window when the progress window goes
    // (the offscreen platform hands it to none): the window that was active takes it back at
    // once, with its focus, so that the operator's next key goes where it went before.
    if (m_ativa && m_ativa->isVisible()) {
        QApplication::setActiveWindow(m_ativa);
        m_ativa->activateWindow();
    }
}

void Progresso::setTexto(const QString &texto)
{
    if (!m_cancelado)
        m_texto->setText(texto);
}

bool Progresso::passo(qint64 feito, qint64 total)
{
    if (!m_janela)
        return !m_cancelado;
    if (total <= 0) {
        m_barra->setRange(0, 0);
    } else {
        const int maximo = int(std::min<qint64>(total, INT_MAX));
        if (m_barra->maximum() != maximo)
            m_barra->setRange(0, maximo);
        m_barra->setValue(int(std::clamp<qint64>(feito, 0, maximo)));
    }
    // A few times a second: often enough to see the bar move, seldom enough not to slow the
    // step down.
    if (!m_pintura.isValid() || m_pintura.elapsed() >= 40 || (total > 0 && feito >= total))
        pinta();
    return !m_cancelado;
}

void Progresso::pinta()
{
    // With a cancel button the window is modal and takes the input meant for it; without one,
    // no input is taken at all.
    QApplication::processEvents(m_cancelar ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
    m_pintura.restart();
}

} // namespace pesagem::ui
