#pragma once
/// The guard through which every event handler of the module runs, so that no exception
/// crosses the Qt event loop: the silent abort shows nothing; any other failure goes to the
/// module's error handler (the error dialog's Translate once DBSync has installed it; a plain
/// error dialog before that).
///
///     connect(B_Localiza, &QAbstractButton::clicked, this, guarded([this] { B_LocalizaClick(); }));
///     guard([&] { MainTable->post(); });   // in code that is itself called from Qt

#include <QString>

#include <functional>
#include <type_traits>
#include <utility>

namespace pesagem::ui {

/// The handler of unhandled errors; receives the error's message text.
using ErrorHandler = std::function<void(const QString &message)>;
void setErrorHandler(ErrorHandler handler);
ErrorHandler errorHandler();

/// Hands a message to the installed handler (or shows it in an error dialog). A failure of
/// the handler itself is shown in a plain error dialog, never thrown.
void handleError(const QString &message);

/// Runs `fn`, routing every exception as described above. Returns false when it failed.
bool guard(const std::function<void()> &fn);

/// Wraps a handler for a Qt connection. A handler that takes no arguments ignores those of
/// the signal (clicked(bool) connected to a click handler).
template <typename F> auto guarded(F fn)
{
    return [fn = std::move(fn)](auto &&...args) {
        guard([&] {
            if constexpr (std::is_invocable_v<const F &, decltype(args)...>)
                fn(std::forward<decltype(args)>(args)...);
            else
                fn();
        });
    };
}

} // namespace pesagem::ui
