// Loading a package file, looking up entries, and the records over the data area.
//
// A package file is untrusted. What is refused:
// - the whole file, when the header length is negative or above 1023, the header is not
//   "pck01...", the body is larger than 2 GiB - 1, a table count is negative or larger than
//   the bytes left in the body, or the four tables differ in length;
// - a single entry, when its offset and size do not lie inside the data area: it stays in
//   the tables (numbers and types are kept), its record covers no bytes, and GetDataPtr
//   answers null for it, as for an unknown number.
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "base/fileio.h"
#include "base/trace.h"
#include "package/package.h"

FXPackage::FXPackage() : data(nullptr), dataSize(0), block(nullptr), file(nullptr), fileData(0) {}

FXPackage::~FXPackage()
{
    Destroy();
    pendingPaths.DestroyBuf();
    tmpFiles.DestroyBuf();
    FXNameServer::Destroy();
}

void FXPackage::Destroy()
{
    for (int i = 0; i < records.count; i++) delete static_cast<FXPackageData*>(records.items[i]);
    records.DestroyBuf();
    for (int i = 0; i < owned.count; i++) free(owned.items[i]);
    owned.DestroyBuf();
    if (file) fclose(file);
    file = nullptr;
    fileData = 0;
    free(block);
    block = nullptr;
    data = nullptr;
    dataSize = 0;
    ids.DestroyBuf();
    offsets.DestroyBuf();
    sizes.DestroyBuf();
    types.DestroyBuf();
    pendingIds.DestroyBuf();
    pendingPaths.DestroyBuf();
    tmpFiles.DestroyBuf();
}

bool FXPackage::Load(const char* path)
{
    Destroy();
    if (!path) return false;
    FILE* f = fxOpenRegular(path, "package");
    if (!f) return false;
    long long n = fxFileRemaining(f);
    if (n < 0) {
        fclose(f);
        err("package %s: cannot take its size\n", path);
        return false;
    }
    // Header length word, at most 1023 header characters, and a body that an int can measure.
    if (static_cast<unsigned long long>(n) > 4ull + FXSTR_CAPACITY + INT_MAX) {
        fclose(f);
        err("package %s: too large (%lld bytes)\n", path, n);
        return false;
    }
    size_t size = static_cast<size_t>(n);
    unsigned char* fileBlock = static_cast<unsigned char*>(malloc(size ? size : 1));
    if (!fileBlock) {
        fclose(f);
        err("package %s: out of memory for %zu bytes\n", path, size);
        return false;
    }
    size_t got = size ? fread(fileBlock, 1, size, f) : 0;
    fclose(f);
    if (got != size) {
        free(fileBlock);
        err("package %s: read %zu of %zu bytes\n", path, got, size);
        return false;
    }
    if (!LoadBlock(fileBlock, size)) {
        err("package %s: not a valid package\n", path);
        return false;
    }
    trc("package %s: %d entries, %d data bytes\n", path, ids.count, dataSize);
    return true;
}

bool FXPackage::LoadFromMemory(const void* bytes, size_t n)
{
    Destroy();
    if (!bytes && n) return false;
    unsigned char* copy = static_cast<unsigned char*>(malloc(n ? n : 1));
    if (!copy) return false;
    if (n) memcpy(copy, bytes, n);
    return LoadBlock(copy, n);
}

// The whole file image is parsed in place: the body is untransposed inside the block and the
// data area stays where it is (no copy); the block is kept for the life of the contents.
bool FXPackage::LoadBlock(unsigned char* fileBlock, size_t n)
{
    Destroy();
    int headerLen = -1;
    bool transposed = false;
    if (!CheckHeader(fileBlock, n, &headerLen, &transposed)) {
        free(fileBlock);
        return false;
    }

    unsigned char* body = fileBlock + 4 + headerLen;
    size_t bodySize = n - 4 - static_cast<size_t>(headerLen);
    if (bodySize > static_cast<size_t>(INT_MAX)) {
        free(fileBlock);
        err("package: body too large\n");
        return false;
    }
    if (transposed) fxPackageTranspose(body, bodySize);

    FXPackageData cursor;
    cursor.InitData(body, static_cast<int>(bodySize));
    if (!cursor.ReadArrayHeld(&ids) || !cursor.ReadArrayHeld(&offsets) || !cursor.ReadArrayHeld(&sizes) ||
        !cursor.ReadArrayHeld(&types) || offsets.count != ids.count || sizes.count != ids.count ||
        types.count != ids.count) {
        free(fileBlock);
        Destroy();
        err("package: broken entry tables\n");
        return false;
    }

    TakeBaseIdFromEntries();
    block = fileBlock;
    data = cursor.cur;
    dataSize = cursor.remaining;
    RecompClasses();
    return true;
}

bool FXPackage::CheckHeader(const unsigned char* bytes, size_t n, int* headerLen, bool* transposed)
{
    int len = -1;
    if (n >= 4) memcpy(&len, bytes, 4);
    if (len < 0 || len > FXSTR_CAPACITY || static_cast<size_t>(len) > n - 4) {
        err("package: bad header length %d\n", len);
        return false;
    }
    FXStr header;
    memcpy(header.str, bytes + 4, static_cast<size_t>(len));
    header.str[len] = 0;
    header.len = len;
    if (len < 5 || !header.nCompare("pck01", 5)) {
        err("package: no \"pck01\" header\n");
        return false;
    }
    *transposed = false;
    for (int i = 5; i < len; i++)
        if (header.str[i] == 's') *transposed = true;
    *headerLen = len;
    return true;
}

void FXPackage::TakeBaseIdFromEntries()
{
    long long largest = -1;
    for (int i = 0; i < ids.count; i++)
        if (ids.GetInt(i) > largest) largest = ids.GetInt(i);
    baseId = largest + 1;
}

bool FXPackage::EntryInside(int i) const
{
    if (i < 0 || i >= offsets.count || i >= sizes.count) return false;
    long long off = offsets.GetInt(i), sz = sizes.GetInt(i);
    return off >= 0 && sz >= 0 && off + sz <= dataSize;
}

void FXPackage::RecompClasses()
{
    for (int i = 0; i < records.count; i++) delete static_cast<FXPackageData*>(records.items[i]);
    records.DestroyBuf();
    records.Realloc(offsets.count);
    for (int i = 0; i < offsets.count; i++) {
        FXPackageData* rec = new FXPackageData();
        if (EntryInside(i)) {
            if (file) {  // an opened package reads the bytes when asked
                records.Push(rec);
                continue;
            }
            rec->InitData(data + offsets.GetInt(i), sizes.GetInt(i));
        } else {
            err("package: entry %d (number %d) lies outside the data area\n", i,
                i < ids.count ? ids.GetInt(i) : -1);
        }
        records.Push(rec);
    }
}

FXPackageData* FXPackage::GetDataPtr(int id)
{
    for (int i = 0; i < ids.count; i++) {
        if (ids.GetInt(i) != id) continue;
        if (i >= records.count || !EntryInside(i)) return nullptr;
        if (file) return ReadRecord(i);
        FXPackageData* rec = static_cast<FXPackageData*>(records.items[i]);
        rec->Reseek();
        return rec;
    }
    return nullptr;
}

int FXPackage::GetDataType(int id) const
{
    for (int i = 0; i < ids.count; i++)
        if (ids.GetInt(i) == id) return i < types.count ? types.GetInt(i) : FX_TYPE_NONE;
    return FX_TYPE_NONE;
}
