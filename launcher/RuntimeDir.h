#pragma once
/// Qt wants a private runtime folder ($XDG_RUNTIME_DIR) and complains on every start when the
/// session has none (as under root or a service). Without one, pesagem provides it before the
/// application object exists: /tmp/runtime-<user>, a folder of the user's with mode 0700 (the
/// one Qt itself would fall back to), or a fresh private folder when that name is taken.

namespace pesagem::launcher {

void ensureRuntimeDir();

} // namespace pesagem::launcher
