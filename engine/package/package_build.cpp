// Building packages: queueing files under entry numbers and writing the package file.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/fileio.h"
#include "base/trace.h"
#include "package/package.h"

// Size and type of a file. A file that cannot be opened or measured, is not a regular file
// (an err line names it) or is 2 GiB or larger answers false with size 0; the type is still
// taken from the extension.
bool FXPackage::CheckFile(const char* path, int* size, int* type)
{
    int sz = 0, tp = FX_TYPE_NONE;
    bool ok = false;
    if (path) {
        FILE* f = fxOpenRegular(path, "package file");
        if (f) {
            long long n = fxFileRemaining(f);
            fclose(f);
            if (n >= 0 && n <= INT_MAX) {
                sz = static_cast<int>(n);
                ok = true;
            } else {
                err("package file %s: %lld bytes, too large for a package\n", path, n);
            }
        }
        // The extension: walk back from the last character to the first "."; the first two
        // characters of the path are never part of the walk.
        FXStr ext;
        for (int i = static_cast<int>(strlen(path)) - 1; i > 1; i--) {
            if (path[i] == '.') break;
            ext.InsertChar(path[i]);
        }
        if (!ext.IsEmpty()) {
            static const struct {
                const char* ext;
                int type;
            } kTypes[] = {{"jpg", FX_TYPE_JPG},
                          {"png", FX_TYPE_PNG},
                          {"tga", FX_TYPE_TGA},
                          {"bmp", FX_TYPE_BMP},
                          {"gif", FX_TYPE_GIF}};
            for (const auto& t : kTypes) {
                if (ext.iCompare(t.ext)) {
                    tp = t.type;
                    break;
                }
            }
        }
    }
    if (size) *size = sz;
    if (type) *type = tp;
    return ok;
}

void FXPackage::AddDataFile(int id, const char* path)
{
    pendingIds.PushInt(id);
    pendingPaths.Push(path);
}

void FXPackage::AddDataFile1(FXStr* path)
{
    if (!path || path->IsEmpty()) return;
    int id = FindId(path->str);
    if (id < 0) {
        id = BuildId(path->str);
        if (id < 0) return;  // no number left: the path stays as it is
        AddDataFile(id, path->str);
    }
    path->Format("%d", id);
}

void FXPackage::AddTmpFile(const char* path)
{
    tmpFiles.Push(path);
}

void FXPackage::DeleteTmpFiles()
{
    for (int i = 0; i < tmpFiles.count; i++) {
        const char* p = tmpFiles.items[i];
        if (p && remove(p) != 0) err("package: cannot delete temporary file %s\n", p);
    }
    tmpFiles.DestroyBuf();
}

// Reads exactly n bytes of the file at path into dst.
static bool localReadWhole(const char* path, unsigned char* dst, int n)
{
    FILE* f = fxOpenRegular(path, "package file");
    if (!f) return false;
    size_t got = n > 0 ? fread(dst, 1, static_cast<size_t>(n), f) : 0;
    fclose(f);
    return got == static_cast<size_t>(n);
}

// Writes header and body through a safe save of path (symlinks followed, permissions kept,
// anything but a regular file refused).
static bool localWritePackage(const char* path, const FXStr& header, const unsigned char* body,
                              size_t bodySize)
{
    FXSafeSave save;
    if (!save.Begin(path, "package")) return false;
    header.Save(save.File());
    if (fwrite(body, 1, bodySize, save.File()) != bodySize) {
        err("package %s: writing failed\n", path);
        return false;
    }
    return save.Commit();
}

// Appends the queued files and writes the package. The file is written beside the target
// (the file a symlink names) and renamed over it, so a failure (a queued file that cannot be read, a write
// error) leaves any earlier package file and the package in memory as they were, and answers false.
bool FXPackage::Save(const char* path, int flags)
{
    if (!path || !*path) return false;
    const int oldCount = ids.count;
    const int queued = pendingIds.count < pendingPaths.count ? pendingIds.count : pendingPaths.count;
    long long append = dataSize;
    bool ok = true;
    for (int i = 0; i < queued && ok; i++) {
        const char* file = pendingPaths.items[i];
        int size = 0, type = FX_TYPE_NONE;
        if (!CheckFile(file, &size, &type)) {
            err("package %s: cannot read queued file %s\n", path, file ? file : "(null)");
            ok = false;
            break;
        }
        ids.PushInt(pendingIds.GetInt(i));
        offsets.PushInt(static_cast<int>(append < INT_MAX ? append : INT_MAX));
        sizes.PushInt(size);
        types.PushInt(type);
        append += size;
    }
    const int n = ids.count;
    const long long tablesBytes = 4LL * (4 + 4LL * n);
    const long long bodyBytes = tablesBytes + append;
    if (ok && bodyBytes > INT_MAX) {
        err("package %s: too large (%lld bytes)\n", path, bodyBytes);
        ok = false;
    }
    unsigned char* body = nullptr;
    if (ok) {
        body = static_cast<unsigned char*>(malloc(static_cast<size_t>(bodyBytes)));
        if (!body) {
            err("package %s: out of memory\n", path);
            ok = false;
        }
    }
    if (ok) {
        FXPackageData w;
        w.InitData(body, static_cast<int>(tablesBytes));
        w.WriteArray(&ids);
        w.WriteArray(&offsets);
        w.WriteArray(&sizes);
        w.WriteArray(&types);
        unsigned char* area = body + tablesBytes;
        if (dataSize > 0) memcpy(area, data, static_cast<size_t>(dataSize));
        for (int i = 0; i < queued; i++) {
            int e = oldCount + i;
            if (!localReadWhole(pendingPaths.items[i], area + offsets.GetInt(e), sizes.GetInt(e))) {
                err("package %s: cannot read queued file %s\n", path, pendingPaths.items[i]);
                ok = false;
                break;
            }
        }
    }
    FXStr header("pck01");
    if (flags & 1) header.Append("s");
    if (ok) {
        if (flags & 1) fxPackageTranspose(body, static_cast<size_t>(bodyBytes));
        ok = localWritePackage(path, header, body, static_cast<size_t>(bodyBytes));
        if (flags & 1) fxPackageTranspose(body, static_cast<size_t>(bodyBytes));
    }
    if (!ok) {
        free(body);
        ids.count = offsets.count = sizes.count = types.count = oldCount;
        return false;
    }

    for (int i = 0; i < records.count; i++) delete static_cast<FXPackageData*>(records.items[i]);
    records.DestroyBuf();
    free(block);
    block = body;
    data = body + tablesBytes;
    dataSize = static_cast<int>(append);
    pendingIds.DestroyBuf();
    pendingPaths.DestroyBuf();
    RecompClasses();
    trc("package %s: saved %d entries, %d data bytes%s\n", path, ids.count, dataSize,
        (flags & 1) ? ", transposed" : "");
    return true;
}
