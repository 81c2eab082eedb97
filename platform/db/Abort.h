#pragma once
/// The silent abort: an action that must stop without showing anything throws Abort.
///
/// A dataset event handler throws it to cancel the operation in progress (a beforePost that
/// refuses the row, a beforeInsert that refuses every new row); the operation leaves the
/// dataset as it was and rethrows it to its caller. The guard of the user interface catches it
/// at the event handler and shows nothing, so any command that led to it stops there too.
///
///     query.beforeInsert = [](pesagem::db::Query &) { throw pesagem::db::Abort(); };

#include <exception>

namespace pesagem::db {

class Abort : public std::exception {
public:
    const char *what() const noexcept override { return "Operação cancelada"; }
};

} // namespace pesagem::db
