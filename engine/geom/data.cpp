// Packed vertex storage: the index-stream byte pool, and the vector map's value tables,
// search, triple index and difference transform.
#include "geom/data.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "geom/data_internal.h"
#include "geom/mesh.h"

// ---- FXNumPool ---------------------------------------------------------------------------

FXNumPool::FXNumPool() : FXNumPool(1) {}

// Nothing is allocated here; the buffer appears at the first growth, so a pool that is never
// written costs no heap memory.
FXNumPool::FXNumPool(int step)
    : data(nullptr), readPtr(nullptr), readPos(0), size(0), capacity(0), growStep(step)
{
}

FXNumPool::~FXNumPool()
{
    DestroyBuf();
}

// The growth step survives, so the pool can be filled again afterwards. Clearing the pointers
// makes a second call harmless, since free accepts null.
void FXNumPool::DestroyBuf()
{
    free(data);
    data = nullptr;
    readPtr = nullptr;
    readPos = 0;
    size = 0;
    capacity = 0;
}

// A growth step below 1 grows one byte at a time.
bool FXNumPool::Realloc(int n)
{
    // The buffer never shrinks: a request at or below the capacity succeeds without touching
    // anything.
    if (n <= capacity) return true;
    long long step = growStep > 0 ? growStep : 1;
    // Rounds the shortfall up to whole steps. With capacity 10, step 4 and n = 15, five bytes are
    // missing, (5 + 3) / 4 gives 2 steps, and the new capacity is 18.
    long long want = capacity + (n - static_cast<long long>(capacity) + step - 1) / step * step;
    // When rounding up passes the int range, the exact request is used, which always fits because
    // n is an int.
    if (want > INT_MAX) want = n;
    // realloc keeps the contents (large blocks move without copying); the added bytes are zeroed.
    unsigned char* p = static_cast<unsigned char*>(realloc(data, static_cast<size_t>(want)));
    // A failed realloc leaves the old block valid, and no member has been changed yet, so the pool
    // stays usable.
    if (!p) return false;
    memset(p + capacity, 0, static_cast<size_t>(want - capacity));
    // The block may have moved, so the read pointer is rebuilt from the byte position rather than
    // kept.
    readPtr = p + readPos;
    data = p;
    capacity = static_cast<int>(want);
    return true;
}

bool FXNumPool::Grow(int more)
{
    // The limit is tested by subtraction before the sum is formed, because size + more could
    // overflow an int.
    return size <= INT_MAX - more && Realloc(size + more);
}

// ---- FXVectorMap: tables and search ------------------------------------------------------

// The owner arrays grow in the same large steps as the value tables, then by doubling.
#define FX_VMAP_OWNER_STEP 1000000

FXVectorMap::FXVectorMap()
    : posMesh(FX_VMAP_OWNER_STEP),
      posVertex(FX_VMAP_OWNER_STEP),
      normMesh(FX_VMAP_OWNER_STEP),
      normVertex(FX_VMAP_OWNER_STEP),
      texMesh(FX_VMAP_OWNER_STEP),
      texVertex(FX_VMAP_OWNER_STEP),
      positions(3000000),
      normals(3000000),
      texCoords(2000000),
      posCount(0),
      normCount(0),
      texCount(0),
      scanLinear(false),
      posIndex(nullptr),
      normIndex(nullptr),
      texIndex(nullptr),
      triples(nullptr)
{
}

FXVectorMap::~FXVectorMap()
{
    // Destroy must run before the triple index is deleted, because ResetUsed reads it to find the
    // user lists that have to be freed.
    Destroy();
    delete posIndex;
    delete normIndex;
    delete texIndex;
    delete triples;
}

void FXVectorMap::Destroy()
{
    // The user lists are reachable only through the use tables, so they are deleted before the
    // table buffers are released below.
    ResetUsed();
    FXArray* all[] = {&posMesh,     &posVertex,    &normMesh,    &normVertex, &texMesh,  &texVertex,
                      &posFirstUse, &normFirstUse, &texFirstUse, &posUses,    &normUses, &texUses};
    for (FXArray* a : all) a->DestroyBuf();
    positions.DestroyBuf();
    normals.DestroyBuf();
    texCoords.DestroyBuf();
    posCount = normCount = texCount = 0;
    DropIndex();
}

// Empties the hash indexes but keeps the objects; the next search fills them again from the
// tables.
void FXVectorMap::DropIndex()
{
    if (posIndex) posIndex->Drop();
    if (normIndex) normIndex->Drop();
    if (texIndex) texIndex->Drop();
}

// Room for one more item: the array's own step first, then doubling.
static bool localRoom(FXArray& a)
{
    if (a.count < a.capacity) return true;
    // With a step of 1000000 the capacity goes 0, 1000000, 2000000, 4000000, so the number of
    // reallocations stays logarithmic in the item count.
    long long grow = a.capacity >= a.step ? a.capacity : a.step;
    if (grow < 1) grow = 1;
    long long n = a.capacity + grow;
    // At the int limit the growth is cut short; once the capacity is already there, the test at
    // the end reports that no room is left.
    if (n > INT_MAX) n = INT_MAX;
    a.Realloc(static_cast<int>(n));
    return a.count < a.capacity;
}

static bool localRoom(FXFloatArray& a, int more)
{
    // The sum is taken in 64 bits so that a count near the int limit can't wrap and pass the test.
    if (a.count + static_cast<long long>(more) <= a.capacity) return true;
    long long grow = a.capacity >= a.step ? a.capacity : a.step;
    // One growth must cover the whole request, even when the step and the current capacity are
    // both smaller than it.
    if (grow < more) grow = more;
    long long n = a.capacity + grow;
    if (n > INT_MAX) return false;
    a.Realloc(static_cast<int>(n));
    return a.count + more <= a.capacity;
}

// Makes the room first, so the push itself finds a free slot. On false the array's count and
// contents are as before.
bool fxPushIntGrowing(FXArray* a, int v)
{
    if (!localRoom(*a)) return false;
    a->PushInt(v);
    return true;
}

// One kind of value: its table, owners, count and index, and the field it takes from a vertex.
struct localVecKind {
    // These are pointers into one map, so a descriptor is valid only while that map lives. The
    // macros below build one per call, which lets a single set of functions serve all three
    // tables.
    FXFloatArray* table;
    FXArray* mesh;
    FXArray* vertex;
    int* count;
    // A pointer to the map's own pointer, because localFind creates the index on first use and has
    // to store it there.
    FXValueIndex** index;
    int dims;
    const float* (*field)(const tagFXVertex*);
};

static const float* localPos(const tagFXVertex* v)
{
    return v->pos;
}
static const float* localNorm(const tagFXVertex* v)
{
    return v->norm;
}
static const float* localTex(const tagFXVertex* v)
{
    return v->uv;
}

// The initialisers follow the member order of localVecKind, so a change to the struct must be
// carried into all three macros.
#define FX_KIND_POS(m)                                                                               \
    localVecKind                                                                                     \
    {                                                                                                \
        &(m)->positions, &(m)->posMesh, &(m)->posVertex, &(m)->posCount, &(m)->posIndex, 3, localPos \
    }
#define FX_KIND_NORM(m)                                                                                 \
    localVecKind                                                                                        \
    {                                                                                                   \
        &(m)->normals, &(m)->normMesh, &(m)->normVertex, &(m)->normCount, &(m)->normIndex, 3, localNorm \
    }
#define FX_KIND_TEX(m)                                                                               \
    localVecKind                                                                                     \
    {                                                                                                \
        &(m)->texCoords, &(m)->texMesh, &(m)->texVertex, &(m)->texCount, &(m)->texIndex, 2, localTex \
    }

// Values really present: the count, never beyond the floats stored.
static int localCount(const localVecKind& k)
{
    // With a count of 10 but only 24 floats stored at 3 per value, the result is 8, so the loops
    // over values never read past the stored floats.
    int n = *k.count;
    int stored = k.table->items ? k.table->count / k.dims : 0;
    if (n > stored) n = stored;
    return n > 0 ? n : 0;
}

static int localOwner(const FXArray* a, int i)
{
    // Owner arrays may be shorter than the value table; a value without an entry reports -1 as its
    // mesh and vertex.
    return i < a->count ? a->GetInt(i) : -1;
}

static bool localAccepts(const localVecKind& k, PMeshSaveClb* clb, int mesh, int vertex, int i)
{
    // Without a callback, equality alone decides.
    return !clb || clb->TestRedirect(mesh, vertex, localOwner(k.mesh, i), localOwner(k.vertex, i));
}

// Compares with the floating == operator, as the index does, so both searches agree on zeros and
// NaNs. An equal value the callback refuses doesn't end the search; a later duplicate may still be
// accepted.
static int localScan(const localVecKind& k, int count, const float* v, PMeshSaveClb* clb, int mesh,
                     int vertex)
{
    const float* t = k.table->items;
    for (int i = 0; i < count; i++) {
        bool equal = true;
        for (int d = 0; d < k.dims && equal; d++) equal = t[i * k.dims + d] == v[d];
        if (equal && localAccepts(k, clb, mesh, vertex, i)) return i;
    }
    return -1;
}

// Uses the hash index unless the linear scan is asked for. The same number comes back either way;
// only the cost differs.
static int localFind(const localVecKind& k, bool linear, int mesh, int vertex, tagFXVertex* vx,
                     PMeshSaveClb* clb)
{
    if (!vx) return -1;
    int count = localCount(k);
    if (count < 1) return -1;
    const float* v = k.field(vx);
    if (!linear) {
        if (!*k.index) *k.index = new FXValueIndex(k.dims);
        FXValueIndex* index = *k.index;
        // Sync first takes in the values appended since the last search. If it runs out of memory,
        // control falls through to the scan.
        if (index->Sync(k.table->items, count)) {
            // Equal values are chained in ascending order, so the first one accepted here is also
            // the first the scan would accept.
            for (int i = index->First(k.table->items, v); i >= 0; i = index->Next(i))
                if (localAccepts(k, clb, mesh, vertex, i)) return i;
            return -1;
        }
    }
    return localScan(k, count, v, clb, mesh, vertex);
}

// Searches first and appends only when no acceptable equal value exists. The table can therefore
// hold equal values several times, once for each time the callback refused to share.
static int localPush(const localVecKind& k, bool linear, tagFXVertex* vx, PMeshSaveClb* clb, int mesh,
                     int vertex)
{
    if (!vx) return -1;
    int count = localCount(k);
    if (count > 0) {
        int found = localFind(k, linear, mesh, vertex, vx, clb);
        if (found >= 0) return found;
    }
    // Keeps (count + 1) * dims within an int, since the float count of the table is stored as one.
    if (count >= INT_MAX / k.dims) return -1;
    // Floats beyond the counted values (a table cut by hand) are overwritten.
    k.table->count = count * k.dims;
    // The room for the floats is secured before the owners are written, so the value is either
    // appended completely or not counted at all.
    if (!localRoom(*k.table, k.dims)) return -1;
    // Owner entry i must describe value i. Longer owner arrays are cut and shorter ones padded
    // with -1: after five values loaded without owners, five -1 entries go in and the new owner
    // lands at index 5.
    k.mesh->count = k.mesh->count < count ? k.mesh->count : count;
    k.vertex->count = k.vertex->count < count ? k.vertex->count : count;
    while (k.mesh->count < count && fxPushIntGrowing(k.mesh, -1)) {
    }
    while (k.vertex->count < count && fxPushIntGrowing(k.vertex, -1)) {
    }
    // If only the first of the two pushes succeeds, the count of values is still unchanged, and
    // the next push cuts the extra owner off again.
    if (!fxPushIntGrowing(k.mesh, mesh) || !fxPushIntGrowing(k.vertex, vertex)) return -1;
    const float* v = k.field(vx);
    for (int d = 0; d < k.dims; d++) k.table->Push(v[d]);
    *k.count = count + 1;
    // The old count is the number of the value just added, as numbering starts at 0.
    return count;
}

int FXVectorMap::PushVecPos(tagFXVertex* v, PMeshSaveClb* clb, int mesh, int vertex)
{
    return localPush(FX_KIND_POS(this), scanLinear, v, clb, mesh, vertex);
}
int FXVectorMap::PushVecNorm(tagFXVertex* v, PMeshSaveClb* clb, int mesh, int vertex)
{
    return localPush(FX_KIND_NORM(this), scanLinear, v, clb, mesh, vertex);
}
int FXVectorMap::PushVecTex(tagFXVertex* v, PMeshSaveClb* clb, int mesh, int vertex)
{
    return localPush(FX_KIND_TEX(this), scanLinear, v, clb, mesh, vertex);
}

int FXVectorMap::FindVecPos(int mesh, int vertex, tagFXVertex* v, PMeshSaveClb* clb)
{
    return localFind(FX_KIND_POS(this), scanLinear, mesh, vertex, v, clb);
}
int FXVectorMap::FindVecNorm(int mesh, int vertex, tagFXVertex* v, PMeshSaveClb* clb)
{
    return localFind(FX_KIND_NORM(this), scanLinear, mesh, vertex, v, clb);
}
int FXVectorMap::FindVecTex(int mesh, int vertex, tagFXVertex* v, PMeshSaveClb* clb)
{
    return localFind(FX_KIND_TEX(this), scanLinear, mesh, vertex, v, clb);
}

void FXVectorMap::Prefetch(const tagFXVertex* v) const
{
    // Indexes that don't exist yet are not created here, so a hint before the first search does
    // nothing.
    if (scanLinear || !v) return;
    if (posIndex) posIndex->Prefetch(v->pos);
    if (normIndex) normIndex->Prefetch(v->norm);
    if (texIndex) texIndex->Prefetch(v->uv);
}

static bool localGet(const localVecKind& k, int i, float* out)
{
    // The caller's buffer must hold dims floats: three for positions and normals, two for texture
    // coordinates.
    if (!out || i < 0 || i >= localCount(k)) return false;
    memcpy(out, k.table->items + static_cast<size_t>(i) * k.dims, sizeof(float) * k.dims);
    return true;
}

static bool localSet(const localVecKind& k, tagFXVertex* v, int i)
{
    if (!v || i < 0 || i >= localCount(k)) return false;
    float* at = k.table->items + static_cast<size_t>(i) * k.dims;
    const float* src = k.field(v);
    // The comparison is by bits, not by value: writing -0 over 0 is stored as a change, while
    // rewriting identical bits keeps the index alive.
    if (memcmp(at, src, sizeof(float) * k.dims) == 0) return true;
    memcpy(at, src, sizeof(float) * k.dims);
    // The index hashed the old value and may have chained it to its equals, so it can't be patched
    // in place; the next search rebuilds it.
    if (*k.index) (*k.index)->Drop();
    return true;
}

bool FXVectorMap::GetVecPos(int i, float* out) const
{
    // The descriptor holds non-const pointers, so the const is cast away to build it; localGet
    // itself only reads.
    return localGet(FX_KIND_POS(const_cast<FXVectorMap*>(this)), i, out);
}
bool FXVectorMap::GetVecNorm(int i, float* out) const
{
    return localGet(FX_KIND_NORM(const_cast<FXVectorMap*>(this)), i, out);
}
bool FXVectorMap::GetVecTex(int i, float* out) const
{
    return localGet(FX_KIND_TEX(const_cast<FXVectorMap*>(this)), i, out);
}
bool FXVectorMap::SetVecPos(tagFXVertex* v, int i)
{
    return localSet(FX_KIND_POS(this), v, i);
}
bool FXVectorMap::SetVecNorm(tagFXVertex* v, int i)
{
    return localSet(FX_KIND_NORM(this), v, i);
}
bool FXVectorMap::SetVecTex(tagFXVertex* v, int i)
{
    return localSet(FX_KIND_TEX(this), v, i);
}

// ---- triple index ------------------------------------------------------------------------

// Sizes the use tables to the value counts, all entries -1 and null; tables that already
// fit are clean after ResetUsed and stay. False when memory runs out.
bool FXVectorMap::FitUsed()
{
    // Relies on ResetUsed having run: tables of the right size are kept as they are, without
    // checking their entries.
    FXArray* first[] = {&posFirstUse, &normFirstUse, &texFirstUse};
    FXArray* uses[] = {&posUses, &normUses, &texUses};
    int counts[] = {posCount, normCount, texCount};
    bool ok = true;
    for (int i = 0; i < 3; i++) {
        int n = counts[i] > 0 ? counts[i] : 0;
        if (first[i]->count == n && uses[i]->count == n) continue;
        first[i]->DestroyBuf();
        uses[i]->DestroyBuf();
        if (n == 0) continue;
        first[i]->Realloc(n);
        uses[i]->Realloc(n);
        // Both tables of the kind are released together on failure. PushUsed then finds an empty
        // table and ignores its vertices, instead of writing to one that is too short.
        if (first[i]->capacity < n || uses[i]->capacity < n) {
            first[i]->DestroyBuf();
            uses[i]->DestroyBuf();
            ok = false;
            continue;
        }
        // New storage is zeroed (the lists are null); -1 is all bits set in every slot.
        memset(first[i]->items, 0xff, static_cast<size_t>(n) * sizeof(void*));
        // The counts are set directly because the entries were written in bulk rather than pushed.
        first[i]->count = uses[i]->count = n;
    }
    return ok;
}

// Adds vertex k to the users of entry i of one kind; gives whether i had a user before.
static bool localAddUse(FXArray& first, FXArray& uses, int i, int k)
{
    // The first user is stored in the first-use table alone; a list is made only for the second.
    // For users 7 and then 9 the entry goes from 7 with no list to 7 with the list 7, 9.
    if (first.GetInt(i) == -1) {
        first.SetInt(i, k);
        return false;
    }
    FXArray* list = static_cast<FXArray*>(uses.items[i]);
    if (!list) {
        list = new FXArray(4);
        list->PushInt(first.GetInt(i));
        uses.items[i] = list;
    }
    fxPushIntGrowing(list, k);
    return true;
}

// The second test makes sure the storage really covers the count before an entry is touched.
static bool localInUse(const FXArray& a, int i)
{
    return i >= 0 && i < a.count && a.count <= a.capacity;
}

void FXVectorMap::PushUsed(int p, int n, int t, int vertex)
{
    // All three numbers are checked before anything is written, so a vertex is entered in every
    // table or in none.
    if (vertex < 0 || !localInUse(posFirstUse, p) || !localInUse(normFirstUse, n) ||
        !localInUse(texFirstUse, t) || posUses.count < posFirstUse.count ||
        normUses.count < normFirstUse.count || texUses.count < texFirstUse.count)
        return;
    if (!triples) triples = new FXTripleIndex();
    // Record refuses a vertex that is already recorded, and this comes before the use tables
    // change, so no user is listed twice.
    if (!triples->Record(p, n, t, vertex)) return;
    // Read before the new user is added. It is -1 when the position is unused, but then shared is
    // false and the value isn't needed.
    int earlier = posFirstUse.GetInt(p);
    bool shared = localAddUse(posFirstUse, posUses, p, vertex);
    localAddUse(normFirstUse, normUses, n, vertex);
    localAddUse(texFirstUse, texUses, t, vertex);
    // Positions with a single user stay out of the triple hash. At the second user the earlier
    // triple is inserted first, and Insert keeps the first of equal triples: if vertices 4 and 6
    // both use (2, 5, 1), GetUsed gives 4.
    if (shared) {
        // A position with several users is looked up by triple from now on.
        if (static_cast<FXArray*>(posUses.items[p])->count == 2)
            triples->Insert(triples->vp[earlier], triples->vn[earlier], triples->vt[earlier], earlier);
        triples->Insert(p, n, t, vertex);
    }
}

// Each vertex is pushed once, so "k uses normal n and texture coordinate t" is k's own triple.
int FXVectorMap::GetUsed1(int vertex, int n, int t) const
{
    return triples && triples->Uses(vertex, n, t) ? vertex : -1;
}

// The first user of position p (in push order) whose triple is (p, n, t).
int FXVectorMap::GetUsed(int p, int n, int t) const
{
    if (!triples || !localInUse(posFirstUse, p) || posUses.count <= p) return -1;
    // A list exists only from the second user on, which is also when the position's triples enter
    // the hash. With one user, comparing that vertex's own triple is enough.
    if (posUses.items[p]) return triples->Find(p, n, t);
    int k = posFirstUse.GetInt(p);
    if (k == -1) return -1;
    return GetUsed1(k, n, t);
}

// The order matters: FitUsed keeps tables that already fit, so their old entries must have been
// reset before.
void FXVectorMap::ClearUsed()
{
    ResetUsed();
    FitUsed();
}

// Resets the entries the pushed vertices touched; every other entry is still -1 and null.
void FXVectorMap::ResetUsed()
{
    if (!triples) return;
    // Walks the recorded vertices rather than the tables, so the cost follows the number of
    // pushes, not the number of stored values.
    for (int i = 0; i < triples->pushedCount; i++) {
        int k = triples->pushed[i];
        int nums[3] = {triples->vp[k], triples->vn[k], triples->vt[k]};
        FXArray* first[] = {&posFirstUse, &normFirstUse, &texFirstUse};
        FXArray* uses[] = {&posUses, &normUses, &texUses};
        for (int j = 0; j < 3; j++) {
            int e = nums[j];
            if (e < 0 || e >= first[j]->count) continue;
            first[j]->SetInt(e, -1);
            // Several vertices can name the same entry. Clearing the pointer after the delete
            // keeps the next of them from freeing the list again.
            if (e < uses[j]->count && uses[j]->items[e]) {
                delete static_cast<FXArray*>(uses[j]->items[e]);
                uses[j]->items[e] = nullptr;
            }
        }
    }
    // Comes last, because the loop above reads the recorded vertices and their triples.
    triples->Clear();
}

// ---- difference transform ----------------------------------------------------------------

static void localMangle(const localVecKind& k, bool forward)
{
    // Forward runs two passes: each value minus the next value, then each float minus the next
    // float. At 2 floats per value, (5, 3), (4, 1) becomes 1, 2, 4, 1 and then -1, -2, 3, 1. The
    // last float stays as it was and anchors the way back.
    int count = localCount(k);
    if (count < 1) return;
    float* t = k.table->items;
    int dims = k.dims;
    long long floats = static_cast<long long>(count) * dims;
    if (forward) {
        // Ascending order is essential: the value subtracted must still be the original one, not
        // yet a difference.
        for (int i = 0; i + 1 < count; i++)
            for (int d = 0; d < dims; d++) t[i * dims + d] = t[i * dims + d] - t[(i + 1) * dims + d];
        for (long long j = 0; j + 1 < floats; j++) t[j] = t[j] - t[j + 1];
    } else {
        // Undoes the passes in reverse order and from the end, so the right neighbour is already
        // restored when it is added. From -1, -2, 3, 1 this pass gives 1, 2, 4, 1, and the next
        // gives back (5, 3), (4, 1).
        for (long long j = floats - 2; j >= 0; j--)
            t[j] = static_cast<float>(static_cast<double>(t[j]) + static_cast<double>(t[j + 1]));
        for (int i = count - 2; i >= 0; i--)
            for (int d = 0; d < dims; d++)
                t[i * dims + d] = static_cast<float>(static_cast<double>(t[i * dims + d]) +
                                                     static_cast<double>(t[(i + 1) * dims + d]));
    }
    // The stored floats have changed, so hashes taken from the old ones no longer find anything.
    if (*k.index) (*k.index)->Drop();
}

void FXVectorMap::ManglePos(bool forward)
{
    localMangle(FX_KIND_POS(this), forward);
}
void FXVectorMap::MangleNorm(bool forward)
{
    localMangle(FX_KIND_NORM(this), forward);
}
void FXVectorMap::MangleTex(bool forward)
{
    localMangle(FX_KIND_TEX(this), forward);
}
