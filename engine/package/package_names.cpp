// The name list files of a package: the list itself, and a header of numeric constants.
#include <cstdio>

#include "base/paths.h"
#include "base/trace.h"
#include "package/package.h"

bool FXPackage::SaveNames(const char* path)
{
    FILE* f = path ? fopen(path, "wb") : nullptr;
    if (!f) {
        err("names %s: cannot create\n", path ? path : "(null)");
        return false;
    }
    FXStrArray::Save(f);
    bool ok = !ferror(f);
    ok = fclose(f) == 0 && ok;
    return ok;
}

// Replaces the name list; the base entry number is not changed.
bool FXPackage::LoadNames(const char* path)
{
    FILE* f = path ? fopen(path, "rb") : nullptr;
    if (!f) {
        err("names %s: cannot open\n", path ? path : "(null)");
        return false;
    }
    bool ok = FXStrArray::Load(f);
    fclose(f);
    return ok;
}

bool FXPackage::SaveNamesCpp(const char* path)
{
    FILE* f = path ? fopen(path, "w") : nullptr;
    if (!f) {
        err("names %s: cannot create\n", path ? path : "(null)");
        return false;
    }
    static const char kReplaced[] = ".\\/ +-()[]";
    for (int i = 0; i < count; i++) {
        FXStr name(fxGetFilename(items[i] ? items[i] : ""));
        name.ToUpper();
        for (const char* c = kReplaced; *c; c++) name.ExchangeChars(*c, '_');
        long long number = static_cast<long long>(baseId) + i;
        fprintf(f, "#define FXNAME_%s  %lld\n", name.str, number);
    }
    bool ok = !ferror(f);
    ok = fclose(f) == 0 && ok;
    return ok;
}
