#pragma once
/// The session's permission flags (novra.pkg_novra get_NO_INSERT, get_NO_UPDATE,
/// get_NO_DELETE), read by the list window whenever it is shown and by the record editor at
/// every entry operation.

namespace pesagem::framework {

struct Permissoes {
    bool NO_Insert = false; ///< true forbids new rows
    bool NO_Update = false; ///< true forbids changes
    bool NO_Delete = false; ///< true forbids deletions
};

/// Reads the three flags in one row on "Data_Base"; a null reads as 0 and only 1 forbids.
Permissoes LePermissoes();

} // namespace pesagem::framework
