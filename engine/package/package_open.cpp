// Opening a package: the header and the tables are read, each record's bytes only when asked
// for, so that set-up holds the payloads it is using rather than the whole file.
//
// The file is untrusted, as for Load: the same header and table checks, entries outside the
// data area answer null, and a record the file no longer holds in full (it shrank after
// opening) answers null too.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "base/fileio.h"
#include "base/trace.h"
#include "package/package.h"

bool FXPackage::Open(const char* path)
{
    Destroy();
    if (!path) return false;
    FILE* f = fxOpenRegular(path, "package");
    if (!f) return false;
    long long n = fxFileRemaining(f);
    // The header: its length word and at most FXSTR_CAPACITY characters.
    unsigned char head[4 + FXSTR_CAPACITY];
    size_t headBytes = n < 0 ? 0 : static_cast<size_t>(std::min<long long>(n, sizeof head));
    int headerLen = -1;
    bool transposed = false;
    bool sound = n >= 4 && static_cast<unsigned long long>(n) <= 4ull + FXSTR_CAPACITY + INT_MAX &&
                 fread(head, 1, headBytes, f) == headBytes &&
                 CheckHeader(head, headBytes, &headerLen, &transposed) &&
                 fseek(f, 4L + headerLen, SEEK_SET) == 0;
    if (!sound) {
        fclose(f);
        err("package %s: not a valid package\n", path);
        return false;
    }
    // A transposed body is scattered over the whole file: it is loaded whole.
    if (transposed) {
        fclose(f);
        return Load(path);
    }
    long long bodySize = n - 4 - headerLen;
    if (bodySize > INT_MAX || !ReadTables(f, bodySize)) {
        fclose(f);
        Destroy();
        err("package %s: not a valid package\n", path);
        return false;
    }
    TakeBaseIdFromEntries();
    long long tableBytes = 16LL + 4LL * (ids.count + offsets.count + sizes.count + types.count);
    dataSize = static_cast<int>(bodySize - tableBytes);
    fileData = 4 + headerLen + tableBytes;
    file = f;
    RecompClasses();
    owned.Realloc(ids.count);
    for (int i = 0; i < ids.count; i++) owned.Push(nullptr);
    trc("package %s: %d entries, %d data bytes, read on demand\n", path, ids.count, dataSize);
    return true;
}

// The four tables at the body's start, each a count and that many words, all inside the body.
bool FXPackage::ReadTables(FILE* f, long long bodySize)
{
    FXArray* tables[] = {&ids, &offsets, &sizes, &types};
    long long left = bodySize;
    for (FXArray* t : tables) {
        int count = -1;
        if (left < 4 || !fxReadInt32(f, &count) || count < 0 || count > (left - 4) / 4) return false;
        left -= 4 + 4LL * count;
        t->Realloc(count);
        for (int k = 0; k < count; k++) {
            int v = 0;
            if (!fxReadInt32(f, &v)) return false;
            t->PushInt(v);
        }
    }
    return offsets.count == ids.count && sizes.count == ids.count && types.count == ids.count;
}

FXPackageData* FXPackage::ReadRecord(int i)
{
    if (i < 0 || i >= records.count || i >= owned.count) return nullptr;
    FXPackageData* rec = static_cast<FXPackageData*>(records.items[i]);
    if (!owned.items[i]) {
        const int size = sizes.GetInt(i);
        const long long at = fileData + offsets.GetInt(i);
        unsigned char* bytes = static_cast<unsigned char*>(malloc(size ? static_cast<size_t>(size) : 1));
        if (!bytes) {
            err("package: out of memory for entry %d (%d bytes)\n", ids.GetInt(i), size);
            return nullptr;
        }
        if (at > LONG_MAX || fseek(file, static_cast<long>(at), SEEK_SET) != 0 ||
            fread(bytes, 1, static_cast<size_t>(size), file) != static_cast<size_t>(size)) {
            free(bytes);
            err("package: entry %d (number %d) can no longer be read in full\n", i, ids.GetInt(i));
            return nullptr;
        }
        owned.items[i] = bytes;
        rec->InitData(bytes, size);
    }
    rec->Reseek();
    return rec;
}

void FXPackage::DropRecords()
{
    if (!file) return;
    for (int i = 0; i < owned.count && i < records.count; i++) {
        if (!owned.items[i]) continue;
        free(owned.items[i]);
        owned.items[i] = nullptr;
        static_cast<FXPackageData*>(records.items[i])->InitData(nullptr, 0);
    }
}
