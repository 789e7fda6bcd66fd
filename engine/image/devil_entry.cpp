// The picture decode of a package entry, the same over both decoders (devil_il.cpp,
// devil_w32.cpp): the entry's bytes under its data type go to OpenMemory.
#include "image/devil_internal.h"

#include <cstdio>

#include "base/trace.h"
#include "package/package.h"

bool FXDevilPict::OpenEntry(FXPackage* pkg, int id)
{
    Release();
    if (!pkg) return false;
    char what[32];
    std::snprintf(what, sizeof what, "entry %d", id);
    FXPackageData* rec = pkg->GetDataPtr(id);
    if (!rec) {
        err("picture %s refused: not found\n", what);
        return false;
    }
    int type = pkg->GetDataType(id);
    if (type == -1) {
        err("picture %s refused: unknown type\n", what);
        return false;
    }
    return OpenMemory(type, rec->start, rec->size, what);
}
