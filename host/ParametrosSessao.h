#pragma once
/// The session handover: the host leaves its connection parameters in novra.novra_session as
/// rows named "*BDE*<parameter>", visible only to its own server session; the module reads
/// them through the attached connection and deletes them.

#include <QString>

namespace pesagem::host {

/// The handover rows in ascending n_value as lines "name=value", each ended by CR LF, with
/// every "*BDE*" removed from the names; then deletes them (no commit of its own: the deletion
/// belongs to the host's session). Database errors propagate; the statement is released.
QString ParametrosSessao();

} // namespace pesagem::host
