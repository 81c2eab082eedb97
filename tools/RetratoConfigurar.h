#pragma once
/// The picture of the import layout editor with its "Campos" tab for pesagem-retrato.

#include <QString>

namespace pesagem::tools {

/// Opens the layout editor on company `empresa`'s layout (the module attached to its database),
/// shows the "Campos" tab and saves the window as `file`; throws when it cannot.
void retratoConfigurar(const QString &file, double empresa);

} // namespace pesagem::tools
