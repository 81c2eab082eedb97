#pragma once
/// The name under which the module's one database component is registered, and on which every
/// query, temporary statement and common routine of the module runs (matched without case).

#include <QString>

namespace pesagem::db {

inline const QString kDataBase = QStringLiteral("Data_Base");

} // namespace pesagem::db
