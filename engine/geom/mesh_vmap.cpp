// Meshes in packed storage: packing into a vector map and index stream, rebuilding from them,
// and writing a mesh's current values back into the slots an earlier packing used.
#include <cstdlib>

#include "base/arrays.h"
#include "base/trace.h"
#include "geom/data.h"
#include "geom/data_internal.h"
#include "geom/mesh.h"

// The field code of number x after prev: 0 when it runs on, else the smallest width.
static int localCode(int x, int prev)
{
    // The run-on test comes first because it is the cheapest form whatever the size: 300 after 299
    // needs no bytes of its own, while 300 after 5 takes a word. A negative x that does not run on
    // fails both range tests and gets the full int.
    if (x == prev + 1) return FX_NUM_NEXT;
    if (x >= 0 && x <= 255) return FX_NUM_BYTE;
    if (x >= 0 && x <= 65535) return FX_NUM_WORD;
    return FX_NUM_INT;
}

// A number that runs on reaches the default case: nothing is stored and the push counts as done,
// since localReadNumber gets the value back as prev + 1.
static bool localPushNumber(FXNumPool* pool, int code, int x)
{
    switch (code) {
        case FX_NUM_BYTE:
            return pool->PushByte(static_cast<unsigned char>(x));
        case FX_NUM_WORD:
            return pool->PushWord(static_cast<unsigned short>(x));
        case FX_NUM_INT:
            return pool->PushInt(x);
        default:
            return true;
    }
}

static bool localPack(FXMesh* m, FXVectorMap* map, FXNumPool* pool, PMeshSaveClb* clb, int mesh,
                      FXArray** redir, int* known);

bool FXMesh::ToVMap(FXVectorMap* map, FXNumPool* pool, PMeshSaveClb* clb, int mesh, FXArray** redir)
{
    if (!map || !pool) return false;
    // Nothing is pushed for a mesh without indices, so its stream stays empty. FromVMap accepts
    // the same case before it reads anything.
    if (indexCount <= 0) return true;
    // localPack uses every index unchecked as an offset into both vertices and known, so bad ones
    // have to be stopped here.
    if (vertexCount <= 0 || !vertices || !IndicesValid()) {
        err("FXMesh::ToVMap -> %s: indices outside its %d vertices\n", materialName.str, vertexCount);
        return false;
    }
    // Must run before the table is sized and filled, because both use vertexCount as it stands
    // after unused vertices are gone. Save_v03 also writes the header after packing, so the count
    // announced there is the compacted one.
    DiscardVertices();
    // A vertex is looked up once; the later slots that use it reuse its numbers. A scan gives
    // them the same numbers anyway, except for a NaN (equal to nothing, itself included) or a
    // callback that refuses to let a vertex share with itself: those would make one vertex
    // several triples, and the rebuild more vertices than the header announces.
    int* known = static_cast<int*>(malloc(static_cast<size_t>(vertexCount) * 3 * sizeof(int)));
    if (!known) {
        err("FXMesh::ToVMap -> %s: no memory for %d vertices\n", materialName.str, vertexCount);
        return false;
    }
    // -1 marks a vertex not looked up yet. The product is taken in 64 bits because three times a
    // large count can pass the int range.
    for (long long j = 0; j < 3LL * vertexCount; j++) known[j] = -1;
    bool ok = localPack(this, map, pool, clb, mesh, redir, known);
    free(known);
    return ok;
}

// Each slot becomes one flag byte followed by those of its position, normal and texture numbers
// that do not run on. A failure leaves the map and the pool partly filled, so the caller has to
// drop both, as Save_v03 does.
static bool localPack(FXMesh* m, FXVectorMap* map, FXNumPool* pool, PMeshSaveClb* clb, int mesh,
                      FXArray** redir, int* known)
{
    const char* name = m->materialName.str;
    // FromVMap starts from the same -1, and the two must agree: a first number 0 is stored as
    // running on.
    int prev[3] = {-1, -1, -1};
    // The index entries of vertices a few slots ahead are loaded while this one is packed.
    const int ahead = 12;
    for (int i = 0; i < m->indexCount; i++) {
        if (i + ahead < m->indexCount) {
            int next = m->indices[i + ahead];
            // Vertices already in known skip the map lookup altogether, so there is nothing to
            // load for them.
            if (known[3 * static_cast<size_t>(next)] < 0) map->Prefetch(m->vertices + next);
        }
        int k = m->indices[i];
        tagFXVertex* v = m->vertices + k;
        int* num = known + 3 * static_cast<size_t>(k);
        // The three numbers of a vertex are filled together, so the first one tells for all of
        // them.
        if (num[0] < 0) {
            num[0] = map->PushVecPos(v, clb, mesh, k);
            num[1] = map->PushVecNorm(v, clb, mesh, k);
            num[2] = map->PushVecTex(v, clb, mesh, k);
        }
        if (num[0] < 0 || num[1] < 0 || num[2] < 0) {
            err("FXMesh::ToVMap -> %s: no memory for the vector map\n", name);
            return false;
        }
        int code[3];
        unsigned flag = 0;
        for (int j = 0; j < 3; j++) {
            // The redirection takes the full number even when the stream stores none, so
            // ApplyRedir can look a slot up directly by its index.
            if (redir && redir[j] && !fxPushIntGrowing(redir[j], num[j])) {
                err("FXMesh::ToVMap -> %s: no memory for the redirection\n", name);
                return false;
            }
            // Each kind runs on from its own predecessor. Slot (1, 0, 1) after (0, 0, 0) has
            // position and texture running on, while the repeated normal 0 needs a byte: two bytes
            // in all with the flag.
            code[j] = localCode(num[j], prev[j]);
            // Two bits for each kind, position lowest; FromVMap takes them apart with the same
            // shifts.
            flag |= static_cast<unsigned>(code[j]) << (2 * j);
        }
        bool ok = pool->PushByte(static_cast<unsigned char>(flag));
        for (int j = 0; j < 3 && ok; j++) ok = localPushNumber(pool, code[j], num[j]);
        if (!ok) {
            err("FXMesh::ToVMap -> %s: no memory for the index stream\n", name);
            return false;
        }
        for (int j = 0; j < 3; j++) prev[j] = num[j];
    }
    return true;
}

static bool localReadNumber(FXNumPool* pool, int code, int prev, int* x)
{
    unsigned char b;
    unsigned short w;
    switch (code) {
        case FX_NUM_NEXT:
            *x = prev + 1;
            return true;
        case FX_NUM_BYTE:
            if (!pool->GetNextByte(&b)) return false;
            *x = b;
            return true;
        case FX_NUM_WORD:
            if (!pool->GetNextWord(&w)) return false;
            *x = w;
            return true;
        default:
            return pool->GetNextInt(x);
    }
}

// Empties the mesh, so a rebuild that stops halfway leaves no indices pointing at vertices that
// were never filled.
static bool localRejectRebuild(FXMesh* m)
{
    m->Destroy();
    return false;
}

static const char* const localKinds[3] = {"position", "normal", "texture-coordinate"};

// Expects the header record to be loaded already, with the counts set and both buffers allocated,
// and turns each distinct number triple of the stream into one vertex.
bool FXMesh::FromVMap(FXVectorMap* map, FXNumPool* pool)
{
    if (!map || !pool) return false;
    if (indexCount <= 0) return true;
    const int announced = vertexCount;
    if (announced <= 0 || !vertices || !indices || vertexCapacity < announced || indexCapacity < indexCount) {
        err("FXMesh::FromVMap -> %s: %d indices without vertices\n", materialName.str, indexCount);
        return localRejectRebuild(this);
    }
    // One map serves all meshes of a model. Triples left from the previous mesh would otherwise
    // answer with vertex numbers of that mesh.
    map->ClearUsed();
    // Values really there: the counts, bounded by the floats stored and the sized triple index.
    int limit[3] = {map->posCount, map->normCount, map->texCount};
    // Whole values only: 10 position floats give 3 positions. The loop below then takes the
    // smallest of the three bounds for each kind.
    const int stored[3] = {map->positions.count / 3, map->normals.count / 3, map->texCoords.count / 2};
    const int used[3] = {map->posFirstUse.count, map->normFirstUse.count, map->texFirstUse.count};
    for (int j = 0; j < 3; j++) {
        if (limit[j] > stored[j]) limit[j] = stored[j];
        if (limit[j] > used[j]) limit[j] = used[j];
    }
    const float* pos = map->positions.items;
    const float* norm = map->normals.items;
    const float* tex = map->texCoords.items;
    // From here on vertexCount counts the vertices rebuilt so far, and announced keeps the
    // ceiling.
    vertexCount = 0;
    int prev[3] = {-1, -1, -1};
    pool->Reseek();
    for (int i = 0; i < indexCount; i++) {
        unsigned char flag;
        int num[3];
        bool ok = pool->GetNextByte(&flag);
        for (int j = 0; j < 3 && ok; j++) ok = localReadNumber(pool, (flag >> (2 * j)) & 3, prev[j], &num[j]);
        if (!ok) {
            err("FXMesh::FromVMap -> %s: index stream ends at slot %d of %d\n", materialName.str, i,
                indexCount);
            return localRejectRebuild(this);
        }
        for (int j = 0; j < 3; j++) {
            // Has to come before GetUsed and the copying below, which use the numbers as offsets.
            // It also catches a run-on number that steps past the end of the map.
            if (num[j] < 0 || num[j] >= limit[j]) {
                err("FXMesh::FromVMap -> %s: %s number %d at slot %d beyond the map's %d\n", materialName.str,
                    localKinds[j], num[j], i, limit[j]);
                return localRejectRebuild(this);
            }
        }
        // -1 means the triple is new to this mesh. Slots (0, 0, 0), (1, 0, 1), (0, 0, 0) give
        // indices 0, 1, 0 and two vertices.
        int k = map->GetUsed(num[0], num[1], num[2]);
        if (k == -1) {
            // The buffers were checked for announced vertices only, so one more would be written
            // past that. Fewer are accepted, and vertexCount then ends lower than the header said.
            if (vertexCount >= announced) {
                err("FXMesh::FromVMap -> %s: more vertices than the %d announced (slot %d)\n",
                    materialName.str, announced, i);
                return localRejectRebuild(this);
            }
            k = vertexCount++;
            map->PushUsed(num[0], num[1], num[2], k);
            tagFXVertex* v = vertices + k;
            const float* p = pos + static_cast<size_t>(num[0]) * 3;
            const float* n = norm + static_cast<size_t>(num[1]) * 3;
            const float* t = tex + static_cast<size_t>(num[2]) * 2;
            v->pos[0] = p[0];
            v->pos[1] = p[1];
            v->pos[2] = p[2];
            v->norm[0] = n[0];
            v->norm[1] = n[1];
            v->norm[2] = n[2];
            v->uv[0] = t[0];
            v->uv[1] = t[1];
            // The map holds neither of these fields, so they start from zero.
            v->normSum[0] = v->normSum[1] = v->normSum[2] = 0.0f;
            v->mark = 0;
        }
        indices[i] = k;
        for (int j = 0; j < 3; j++) prev[j] = num[j];
    }
    return true;
}

// All slots are checked before the first write, so a refused call leaves the map as it was. The
// mesh must still have the index order it was packed with, because slot i of the redirection is
// matched with indices[i].
bool FXMesh::ApplyRedir(FXVectorMap* map, FXArray** redir)
{
    if (!map || !redir || !redir[0] || !redir[1] || !redir[2]) return false;
    if (indexCount <= 0) return true;
    const int counts[3] = {map->posCount, map->normCount, map->texCount};
    bool ok = vertices && IndicesValid();
    for (int j = 0; j < 3 && ok; j++) {
        ok = redir[j]->count >= indexCount && redir[j]->items;
        for (int i = 0; ok && i < indexCount; i++) {
            int slot = redir[j]->GetInt(i);
            ok = slot >= 0 && slot < counts[j];
        }
    }
    if (!ok) {
        err("FXMesh::ApplyRedir -> %s: redirection does not fit the mesh or the map\n", materialName.str);
        return false;
    }
    // A map entry shared by several slots is written once for each of them, so the last slot
    // decides if their vertices now differ.
    for (int i = 0; i < indexCount; i++) {
        tagFXVertex* v = vertices + indices[i];
        map->SetVecPos(v, redir[0]->GetInt(i));
        map->SetVecNorm(v, redir[1]->GetInt(i));
        map->SetVecTex(v, redir[2]->GetInt(i));
    }
    return true;
}
