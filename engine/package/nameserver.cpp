// Entry numbers for asset names: the number of the name at index i is baseId + i.
#include <climits>

#include "base/trace.h"
#include "package/package.h"

// base + index, or -1 when that is no entry number (beyond INT_MAX: a package may store
// numbers up to INT_MAX, and handing out INT_MAX again would make two entries one).
static int localNumber(long long base, int index)
{
    long long v = base + index;
    return v > INT_MAX || v < 0 ? -1 : static_cast<int>(v);
}

// -1 (an err line, no new name) when the numbers are used up.
int FXNameServer::BuildId(const char* name)
{
    int i = Findpos(name);
    if (i >= 0) return localNumber(baseId, i);
    int id = localNumber(baseId, count);
    if (id < 0) {
        err("names: no entry number left for %s (numbers end at %d)\n", name ? name : "", INT_MAX);
        return -1;
    }
    Push(name);
    return id;
}

int FXNameServer::FindId(const char* name) const
{
    int i = Findpos(name);
    return i < 0 ? -1 : localNumber(baseId, i);
}

void FXNameServer::Destroy()
{
    DestroyBuf();
    baseId = 0;
}
