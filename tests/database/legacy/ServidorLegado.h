#pragma once
// The server-settings check: every test of this executable runs on a clone of one database that
// looks like an enterprise server grown out of older systems. The database is LATIN1 and every
// session on it starts with backslashes read as escapes in literals, dates written "SQL, MDY",
// a time zone other than UTC, repeatable-read transactions and floats with 0 extra digits. It
// is created once per run (ServidorLegado.cpp) and loaded with install.sql and demo.sql by psql
// under those settings; every ScratchDatabase of the executable clones it with them.
#include <QString>
#include <QStringList>

namespace pesagem::test::legado {

/// The time zone of the legacy server; ctest runs this executable with TZ set to it, as a
/// workstation beside that server has it.
inline constexpr const char *kFusoHorario = "America/Noronha";

/// The settings every session of the legacy database starts with ("name = value").
QStringList ajustes();

/// The name of the legacy database that the tests clone.
QString modelo();

} // namespace pesagem::test::legado
