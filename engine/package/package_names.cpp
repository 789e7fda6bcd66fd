// The name list files of a package: the list itself, and a header of numeric constants.
#include <cstdio>

#include "base/fileio.h"
#include "base/paths.h"
#include "base/trace.h"
#include "package/package.h"

bool FXPackage::SaveNames(const char* path)
{
    FXSafeSave save;
    if (!save.Begin(path, "names")) return false;
    FXStrArray::Save(save.File());
    return save.Commit();
}

// Replaces the name list; the base entry number is not changed.
bool FXPackage::LoadNames(const char* path)
{
    FILE* f = fxOpenRegular(path, "names");
    if (!f) return false;
    bool ok = FXStrArray::Load(f);
    fclose(f);
    return ok;
}

bool FXPackage::SaveNamesCpp(const char* path)
{
    FXSafeSave save;
    if (!save.Begin(path, "names")) return false;
    FILE* f = save.File();
    static const char kReplaced[] = ".\\/ +-()[]";
    for (int i = 0; i < count; i++) {
        FXStr name(fxGetFilename(items[i] ? items[i] : ""));
        name.ToUpper();
        for (const char* c = kReplaced; *c; c++) name.ExchangeChars(*c, '_');
        long long number = static_cast<long long>(baseId) + i;
        fprintf(f, "#define FXNAME_%s  %lld\n", name.str, number);
    }
    return save.Commit();
}
