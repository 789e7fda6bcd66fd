// Records of the packed vertex storage: the index-stream pool and the vector map, from files
// and from package records. Every count is checked against the bytes really there before
// anything is allocated; a rejected record leaves the object empty.
#include <climits>
#include <cstring>

#include "base/fileio.h"
#include "base/trace.h"
#include "geom/data.h"
#include "package/package.h"

// Stores the index-stream pool and the vector map as counted raw blocks: a 32-bit count, then that
// many bytes for the pool, or floats for each of the map's position, normal and texture-coordinate
// tables in turn. Loading empties the object, then fills it from a file or a package record; a
// failed read goes through a reject helper that logs it and empties the object again. The map's
// value counts are derived from the float totals afterwards. Floats are moved as 4-byte units
// throughout, which the assertion guards.
static_assert(sizeof(float) == 4, "value tables are stored as IEEE 754 singles");

#define FX_READ_BLOCK 65536

// ---- FXNumPool ---------------------------------------------------------------------------

bool FXNumPool::Save(FILE* f) const
{
    if (!f) return false;
    // A pool without data is written as a bare zero count, which Load reads back as an empty pool.
    int n = data && size > 0 ? size : 0;
    bool ok = fxWriteInt32(f, n);
    if (n > 0) ok = fwrite(data, 1, static_cast<size_t>(n), f) == static_cast<size_t>(n) && ok;
    return ok;
}

static bool localRejectPool(FXNumPool* p, const char* what, int n)
{
    err("FXNumPool::%s -> rejected stream of %d bytes\n", what, n);
    p->size = 0;
    p->Reseek();
    return false;
}

// Bytes arrive all at once when the file vouches for them, otherwise a block at a time, so a
// count an unseekable stream can't back never allocates far beyond what really arrives.
bool FXNumPool::Load(FILE* f)
{
    size = 0;
    Reseek();
    int n = 0;
    if (!f || !fxReadInt32(f, &n)) return localRejectPool(this, "Load", 0);
    if (n < 0 || !fxFileMayHold(f, n)) return localRejectPool(this, "Load", n);
    bool known = fxFileRemaining(f) >= 0;
    // With an unknown length, 150000 bytes arrive as 65536, 65536 and 18928; with a known one a
    // single pass takes them all. A count of 0 skips the loop and succeeds.
    while (size < n) {
        int want = n - size;
        if (!known && want > FX_READ_BLOCK) want = FX_READ_BLOCK;
        if (!Realloc(size + want)) return localRejectPool(this, "Load", n);
        if (fread(data + size, 1, static_cast<size_t>(want), f) != static_cast<size_t>(want))
            return localRejectPool(this, "Load", n);
        size += want;
    }
    Reseek();
    return true;
}

bool FXNumPool::LoadC(FXPackage* pkg, FXPackageData* rec)
{
    size = 0;
    Reseek();
    if (!rec || rec->remaining < 4) return localRejectPool(this, "LoadC", 0);
    int n = rec->ReadInt();
    // Order matters: Realloc runs only for a count the record can back, and size is raised only
    // once the copy has succeeded.
    if (n < 0 || n > rec->remaining || !Realloc(n)) return localRejectPool(this, "LoadC", n);
    if (n > 0 && !rec->ReadCopyBlc(data, n)) return localRejectPool(this, "LoadC", n);
    size = n;
    Reseek();
    return true;
}

// ---- FXVectorMap -------------------------------------------------------------------------

static bool localSaveTable(FILE* f, const FXFloatArray& t, int count, int dims)
{
    // The product is 64-bit so a large count can't overflow it, then it is cut to what the table
    // holds: 10 positions ask for 30 floats, but a table of 27 writes 27.
    long long n = t.items ? static_cast<long long>(count) * dims : 0;
    if (n > t.count) n = t.count;
    if (n < 0) n = 0;
    bool ok = fxWriteInt32(f, static_cast<int>(n));
    if (n > 0) ok = fwrite(t.items, 4, static_cast<size_t>(n), f) == static_cast<size_t>(n) && ok;
    return ok;
}

bool FXVectorMap::Save(FILE* f) const
{
    if (!f) return false;
    bool ok = localSaveTable(f, positions, posCount, 3);
    // The call stands before "&& ok" so this table is still written after an earlier failure,
    // which the result keeps.
    ok = localSaveTable(f, normals, normCount, 3) && ok;
    ok = localSaveTable(f, texCoords, texCount, 2) && ok;
    return ok;
}

// Counts from the float tables (values that came from a record have no owner entries).
static void localFinishLoad(FXVectorMap* m)
{
    // Integer division counts whole tuples only: 7 position floats give posCount 2.
    m->posCount = m->positions.count / 3;
    m->normCount = m->normals.count / 3;
    m->texCount = m->texCoords.count / 2;
    m->DropIndex();
}

static bool localRejectMap(FXVectorMap* m, const char* what, const char* table, int n)
{
    if (n)
        err("FXVectorMap::%s -> rejected %s table of %d floats\n", what, table, n);
    else
        err("FXVectorMap::%s -> rejected %s table\n", what, table);
    m->Destroy();
    return false;
}

static const char* const localTableNames[3] = {"position", "normal", "texture-coordinate"};

bool FXVectorMap::Load(FILE* f)
{
    Destroy();
    if (!f) return false;
    FXFloatArray* tables[3] = {&positions, &normals, &texCoords};
    // The index i pairs each table with its name for the error text, and the order must stay the
    // one Save writes.
    for (int i = 0; i < 3; i++)
        if (!tables[i]->Load(f)) return localRejectMap(this, "Load", localTableNames[i], 0);
    localFinishLoad(this);
    ClearUsed();
    if (posFirstUse.count != posCount || normFirstUse.count != normCount || texFirstUse.count != texCount)
        return localRejectMap(this, "Load", "use", 0);
    return true;
}

bool FXVectorMap::LoadC(FXPackage* pkg, FXPackageData* rec)
{
    Destroy();
    if (!rec) return false;
    FXFloatArray* tables[3] = {&positions, &normals, &texCoords};
    for (int i = 0; i < 3; i++) {
        if (rec->remaining < 4) return localRejectMap(this, "LoadC", localTableNames[i], 0);
        int n = rec->ReadInt();
        // Dividing remaining, rather than multiplying n, keeps a huge count from overflowing: 10
        // bytes left allow at most 2 floats, and n * 4 below then fits.
        if (n < 0 || n > rec->remaining / 4) return localRejectMap(this, "LoadC", localTableNames[i], n);
        FXFloatArray* t = tables[i];
        if (n > 0) {
            t->Realloc(n);
            // Whether Realloc succeeded is judged by the capacity it leaves.
            if (t->capacity < n || !rec->ReadCopyBlc(t->items, n * 4))
                return localRejectMap(this, "LoadC", localTableNames[i], n);
        }
        t->count = n;
    }
    localFinishLoad(this);
    ClearUsed();
    // Each value needs its own first-use entry, so a count that differs after ClearUsed rejects
    // the whole map.
    if (posFirstUse.count != posCount || normFirstUse.count != normCount || texFirstUse.count != texCount)
        return localRejectMap(this, "LoadC", "use", 0);
    return true;
}
