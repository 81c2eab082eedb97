#pragma once
/// Showing a window modally and returning when it closes, with a seam for tests.
///
///     ui::showModal(window);          // application-modal; returns once it is closed
///
/// A test replaces the runner to look at the window and close it without a human:
///
///     ui::ScopedModalRunner runner([](QWidget *w) { w->show(); ...; w->close(); });

#include <QWidget>

#include <functional>

namespace pesagem::ui {

using ModalRunner = std::function<void(QWidget *window)>;

/// Shows `window` application-modal and runs a local event loop until it is closed (hidden by
/// the program) or destroyed; minimising it does not end the wait.
void showModal(QWidget *window);

/// Replaces how showModal runs (nullptr restores the real one).
void setModalRunner(ModalRunner runner);

class ScopedModalRunner {
public:
    explicit ScopedModalRunner(ModalRunner runner) { setModalRunner(std::move(runner)); }
    ~ScopedModalRunner() { setModalRunner(nullptr); }
    ScopedModalRunner(const ScopedModalRunner &) = delete;
    ScopedModalRunner &operator=(const ScopedModalRunner &) = delete;
};

} // namespace pesagem::ui
