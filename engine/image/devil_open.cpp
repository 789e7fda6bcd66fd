// Opening a picture, the same over both decoders (devil_il.cpp, devil_w32.cpp): from a file or
// a package entry through memory, and the checks every picture passes before the decoder sees it.
#include "image/devil_internal.h"

#include <cstdio>

#include "base/arrays.h"
#include "base/fileio.h"
#include "base/paths.h"
#include "base/trace.h"
#include "image/bmp_newheader.h"
#include "image/canvas.h"
#include "package/package.h"

// The file is read whole (a regular file only, see fxReadFileLimited) and decoded from memory,
// so the decoder never opens a path that could have changed since it was checked; OpenMemory
// runs the checks and rewrites newer BMP headers.
bool FXDevilPict::OpenFile(const char* fileName)
{
    Release();
    if (!fxDevilLoaded() || !fileName || !*fileName) return false;
    if (!fxPathExists(fileName)) {
        err("picture %s refused: not found\n", fileName);
        return false;
    }
    FXMemory bytes;
    if (!fxReadFileLimited(fileName, FX_MAX_PICT_FILE_BYTES, "picture", &bytes)) return false;
    return OpenMemory(fxPictTypeOf(fileName, bytes.data, bytes.count), bytes.data, bytes.count, fileName);
}

bool FXDevilPict::OpenMemory(int type, const void* bytes, int size, const char* what)
{
    Release();
    if (!fxDevilLoaded()) return false;
    if (!what) what = "in memory";
    if (!bytes || size <= 0) {
        err("picture %s refused: empty\n", what);
        return false;
    }
    // Only the package's five picture types reach the decoder; anything else (type 0 would make
    // DevIL guess) is no picture.
    if (type != FX_TYPE_BMP && type != FX_TYPE_JPG && type != FX_TYPE_PNG && type != FX_TYPE_TGA &&
        type != FX_TYPE_GIF) {
        err("picture %s refused: unknown type %d\n", what, type);
        return false;
    }
    if (!fxPictLooksSound(type, bytes, size)) {
        err("picture %s refused: failed check\n", what);
        return false;
    }
    if (type == FX_TYPE_BMP) {
        FXMemory rewritten;
        int as = fxBmpRewriteNewHeader(bytes, size, &rewritten);
        if (as) return OpenMemory(as, rewritten.data, rewritten.count, what);
    }
    return Decode(type, bytes, size, what);
}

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
