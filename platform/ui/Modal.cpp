#include "platform/ui/Modal.h"

#include <QDialog>
#include <QEvent>
#include <QEventLoop>
#include <QPointer>

namespace pesagem::ui {

namespace {

ModalRunner g_runner;

/// Ends the local loop when the window is closed (an accepted close hides it; a refused one
/// leaves it open) or destroyed. Minimising it, or moving it to another desktop, also sends a
/// hide event, but one from the window system that leaves the window visible: the wait goes on.
class CloseWatcher : public QObject {
public:
    CloseWatcher(QWidget *w, QEventLoop *loop) : m_window(w), m_loop(loop) { w->installEventFilter(this); }
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        if (watched == m_window && e->type() == QEvent::Hide && !e->spontaneous() && !m_window->isVisible())
            m_loop->quit();
        return false;
    }

private:
    QWidget *m_window;
    QEventLoop *m_loop;
};

void runReal(QWidget *window)
{
    if (auto *dialog = qobject_cast<QDialog *>(window)) {
        dialog->exec();
        return;
    }
    QPointer<QWidget> guard(window);
    const Qt::WindowModality before = window->windowModality();
    window->setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    CloseWatcher watcher(window, &loop);
    QObject::connect(window, &QObject::destroyed, &loop, &QEventLoop::quit);
    window->show();
    if (window->isVisible())
        loop.exec(QEventLoop::DialogExec);
    if (guard) {
        guard->removeEventFilter(&watcher);
        guard->setWindowModality(before);
    }
}

} // namespace

void showModal(QWidget *window)
{
    if (g_runner)
        g_runner(window);
    else
        runReal(window);
}

void setModalRunner(ModalRunner runner)
{
    g_runner = std::move(runner);
}

} // namespace pesagem::ui
