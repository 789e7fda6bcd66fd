// Entry numbers for asset names: the number of the name at index i is baseId + i.
#include <climits>

#include "package/package.h"

// base + index, kept inside the int range (a package may store numbers up to INT_MAX).
static int localNumber(int base, int index)
{
    long long v = static_cast<long long>(base) + index;
    return v > INT_MAX ? INT_MAX : static_cast<int>(v);
}

int FXNameServer::BuildId(const char* name)
{
    int i = Findpos(name);
    if (i >= 0) return localNumber(baseId, i);
    Push(name);
    return localNumber(baseId, count - 1);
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
