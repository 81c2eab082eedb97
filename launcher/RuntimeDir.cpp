#include "launcher/RuntimeDir.h"

#include <QByteArray>
#include <QtGlobal>

#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pesagem::launcher {

namespace {

/// A real folder (not a link) owned by us, with mode 0700 or made so.
bool usable(const QByteArray &path)
{
    struct stat st = {};
    if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    return (st.st_mode & 0777) == 0700 || ::chmod(path.constData(), 0700) == 0;
}

} // namespace

void ensureRuntimeDir()
{
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        return;
    const passwd *pw = ::getpwuid(::geteuid());
    QByteArray path = "/tmp/runtime-" + (pw ? QByteArray(pw->pw_name) : QByteArray::number(::geteuid()));
    ::mkdir(path.constData(), 0700);
    if (!usable(path)) {
        QByteArray pattern = "/tmp/runtime-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            return; // Qt will say what it misses
        path = pattern;
    }
    qputenv("XDG_RUNTIME_DIR", path);
}

} // namespace pesagem::launcher
