// Temporary files on POSIX: mkstemp in $TMPDIR or /tmp.
#include "base/tempfile.h"

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/trace.h"

// Leaves path empty on every failure; on success the empty file stays on disk for the caller to
// delete.
bool fxMakeTempFile(const char* prefix, FXStr* path)
{
    if (!path) return false;
    path->Clear();
    const char* dir = getenv("TMPDIR");
    if (!dir || !*dir) dir = "/tmp";
    FXStr name;
    name.Format("%s/%sXXXXXX", dir, prefix ? prefix : "ashfx-");
    // mkstemp needs the six X's at the very end, so a name long enough to have been cut is
    // refused.
    if (name.len >= FXSTR_CAPACITY - 1) {
        err("temporary file: directory name too long: %s\n", dir);
        return false;
    }
    int fd = mkstemp(name.str);
    if (fd < 0) {
        err("temporary file: cannot create one in %s (%s)\n", dir, strerror(errno));
        return false;
    }
    close(fd);
    path->Set(name.str);
    return true;
}
