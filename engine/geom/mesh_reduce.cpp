// Mesh clean-ups for asset preparation: dropping fully transparent triangles, and removing
// vertices in the middle of straight edges inside flat regions (ReduceVertices).
//
// Every search of the reduction asks for triangles that contain a named vertex, or vertices
// at a named vertex's position. With reduceIndex set, those come from an index (each vertex's
// triangle slots in ascending order, vertices grouped by exact position, the free slots in
// order), so the result and its order are those of the plain scans at near-linear cost;
// ReduceVerticesPlain runs the plain scans.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "base/trace.h"
#include "geom/material.h"
#include "geom/mesh.h"
#include "image/canvas.h"
#include "render/env.h"

// Stages call each other along a line of removed vertices; beyond this depth a chain stops
// (only pathological input gets there, and a later ReduceVertices continues it).
#define FX_REDUCE_MAX_DEPTH 4096

// Equality is by float comparison: -0 equals 0, and a key holding a NaN doesn't even equal itself.
// Such a key could never be found again, so callers keep NaN positions out of the table.
struct localReducePosKey {
    float x, y, z;
    bool operator==(const localReducePosKey& o) const { return x == o.x && y == o.y && z == o.z; }
};

struct localReducePosHash {
    size_t operator()(const localReducePosKey& k) const
    {
        uint32_t b[3];
        float v[3] = {k.x + 0.0f, k.y + 0.0f, k.z + 0.0f};  // -0 and 0 hash alike
        std::memcpy(b, v, sizeof b);
        uint64_t h =
            ((uint64_t)b[0] << 32 | b[1]) * 0x9E3779B97F4A7C15ull ^ (uint64_t)b[2] * 0xC2B2AE3D27D4EB4Full;
        h ^= h >> 29;  // the low bits pick the bucket: mix the high ones down
        h *= 0xBF58476D1CE4E5B9ull;
        return (size_t)(h ^ (h >> 32));
    }
};

// A short list of ints kept inline (the lists of the searches rarely pass a dozen); longer
// ones spill to the heap.
class localReduceList {
public:
    void clear() { n = 0; }
    void push_back(int v)
    {
        // The first 16 values go to inl. The 17th push (n == 16) grows heap to 17, copies the 16
        // inline values over and stores v at heap[16]; from then on every read goes to heap. A
        // push can therefore move the data, so pointers from begin() don't outlive it.
        if (n < (int)sizeof(inl) / (int)sizeof(int))
            inl[n] = v;
        else {
            if (heap.size() < (size_t)n + 1) heap.resize((size_t)n + 1);
            if (n == (int)(sizeof(inl) / sizeof(int))) std::copy(inl, inl + n, heap.begin());
            heap[(size_t)n] = v;
        }
        n++;
    }
    int size() const { return n; }
    // n, not i, picks the store: element 3 is read from inl while n is 16 and from heap once n is
    // 17.
    int operator[](int i) const { return n <= (int)(sizeof(inl) / sizeof(int)) ? inl[i] : heap[(size_t)i]; }
    const int* begin() const { return n <= (int)(sizeof(inl) / sizeof(int)) ? inl : heap.data(); }
    const int* end() const { return begin() + n; }

private:
    int inl[16];
    int n = 0;
    std::vector<int> heap;
};

// Vertices by exact position: an open-addressing table from a position to the smallest vertex
// there, and for every vertex the next one at its position (ascending chains).
class localReducePosTable {
public:
    void Reset(int vertices)
    {
        // The size is a power of two because the probes wrap with size - 1 as a mask, and at least
        // twice the vertex count: 100 vertices give 256 slots.
        size_t n = 16;
        while (n < (size_t)vertices * 2) n *= 2;
        slots.assign(n, Slot{0, 0, 0, localEmpty});
        next.assign((size_t)vertices, -1);
        used = dead = 0;
    }
    // The first vertex at the position, or -1.
    int Head(const localReducePosKey& k) const
    {
        size_t i = Find(k);
        return i == npos ? -1 : slots[i].head;
    }
    int Next(int v) const { return next[(size_t)v]; }
    // v must be below the count given to Reset and must not be linked at another position, since
    // each vertex has just one next link. Inserting a vertex already in the chain changes nothing.
    void Insert(const localReducePosKey& k, int v)
    {
        size_t i = Find(k);
        if (i != npos) {  // into the chain, keeping it ascending
            // link points at whichever int leads to the current vertex, the slot's head or a next
            // entry, so putting v in front needs no special case. With chain 2, 7 and v = 5 it
            // stops at next[2]: next[5] becomes 7 and next[2] becomes 5.
            int* link = &slots[i].head;
            while (*link >= 0 && *link < v) link = &next[(size_t)*link];
            if (*link == v) return;
            next[(size_t)v] = *link;
            *link = v;
            return;
        }
        // Dead slots count as well, since only an empty slot ends an unsuccessful Find. Keeping at
        // least half of the slots empty ensures that every probe ends.
        if ((used + dead + 1) * 2 > slots.size()) Rehash();
        // Find has already shown that the position is absent, so the first slot without a live
        // head will do, dead ones included.
        size_t j = localReducePosHash()(k) & (slots.size() - 1);
        while (slots[j].head >= 0) j = (j + 1) & (slots.size() - 1);
        if (slots[j].head == localDead) dead--;
        slots[j] = Slot{k.x, k.y, k.z, v};
        next[(size_t)v] = -1;
        used++;
    }
    // Takes the whole chain at the position out; gives its first vertex (-1 when none).
    int Remove(const localReducePosKey& k)
    {
        size_t i = Find(k);
        if (i == npos) return -1;
        int head = slots[i].head;
        // The slot turns dead and not empty: an empty one would end the probes for other positions
        // that were pushed past it. The next links stay as they were, and Insert overwrites a
        // vertex's link when it comes back.
        slots[i].head = localDead;
        used--;
        dead++;
        return head;
    }

private:
    struct Slot {
        float x, y, z;
        int head;
    };
    // Both marks are negative, so head >= 0 alone tells a live slot.
    static const int localEmpty = -1, localDead = -2;
    static const size_t npos = (size_t)-1;
    std::vector<Slot> slots;
    std::vector<int> next;
    size_t used = 0, dead = 0;

    // Linear probing from the hashed slot. Dead slots are stepped over; an empty one proves that
    // the position isn't stored.
    size_t Find(const localReducePosKey& k) const
    {
        const size_t mask = slots.size() - 1;
        for (size_t i = localReducePosHash()(k) & mask;; i = (i + 1) & mask) {
            const Slot& s = slots[i];
            if (s.head == localEmpty) return npos;
            if (s.head >= 0 && s.x == k.x && s.y == k.y && s.z == k.z) return i;
        }
    }
    void Rehash()
    {
        std::vector<Slot> old;
        old.swap(slots);
        // The table doubles only when the live entries need it; otherwise it is rebuilt at the
        // same size to shed dead slots. With 16 slots, 3 used and 5 dead, (3 + 1) * 2 fits and 16
        // stays; with 8 used, 18 is too many and it becomes 32.
        size_t n = old.size();
        while ((used + 1) * 2 > n) n *= 2;
        slots.assign(n, Slot{0, 0, 0, localEmpty});
        dead = 0;
        for (const Slot& s : old) {
            if (s.head < 0) continue;
            size_t j = localReducePosHash()(localReducePosKey{s.x, s.y, s.z}) & (n - 1);
            while (slots[j].head >= 0) j = (j + 1) & (n - 1);
            // Moving the head is enough: the rest of the chain lives in next, which is indexed by
            // vertex and not by slot.
            slots[j] = s;
        }
    }
};

// Lives on ReduceRun's stack while the mesh points to it through reduceIndex. Whoever changes a
// triangle's corners or a vertex's position during the run has to update it in the same step, or
// the indexed searches part from the plain ones.
struct FXReduceIndex {
    std::vector<std::vector<int>> slotsOf;  // vertex -> ascending slots of valid triangles
    localReducePosTable atPos;              // vertices without NaN coordinates
    std::vector<int> freeSlots;             // a min-heap: CreateTrianglesGroup takes the lowest first
};

static localReducePosKey localKey(const tagFXVertex& v)
{
    return {v.pos[0], v.pos[1], v.pos[2]};
}

// Only NaN fails a comparison with itself, so infinite coordinates pass here and are indexed like
// others.
static bool localFinitePos(const tagFXVertex& v)
{
    return v.pos[0] == v.pos[0] && v.pos[1] == v.pos[1] && v.pos[2] == v.pos[2];
}

// The same exact comparison as the key's operator==, which makes the plain scan and the position
// table group vertices alike.
static bool localSamePos(const tagFXVertex& a, const tagFXVertex& b)
{
    return a.pos[0] == b.pos[0] && a.pos[1] == b.pos[1] && a.pos[2] == b.pos[2];
}

static int* localTri(FXMesh* m, int t)
{
    return m->indices + 3 * t;
}

// A triangle with one or two corners at -1 is neither valid nor discarded: the searches skip it,
// its slot isn't reused, and DiscardProceed keeps it.
static bool localValid(const int* t)
{
    return t[0] != -1 && t[1] != -1 && t[2] != -1;
}

static bool localDiscarded(const int* t)
{
    return t[0] == -1 && t[1] == -1 && t[2] == -1;
}

static bool localDegenerate(const int* t)
{
    return t[0] == t[1] || t[1] == t[2] || t[0] == t[2];
}

static bool localHas(const int* t, int v)
{
    return t[0] == v || t[1] == v || t[2] == v;
}

// The first corner that is neither u nor v; 0 when there is none.
static int localThird(const int* t, int u, int v)
{
    for (int i = 0; i < 3; i++)
        if (t[i] != u && t[i] != v) return t[i];
    return 0;
}

// ---- the index -----------------------------------------------------------------------------

static void localSlotAdd(std::vector<int>* list, int slot)
{
    auto it = list->begin();
    while (it != list->end() && *it < slot) ++it;
    if (it == list->end() || *it != slot) list->insert(it, slot);
}

static void localSlotRemove(std::vector<int>* list, int slot)
{
    for (auto it = list->begin(); it != list->end(); ++it)
        if (*it == slot) {
            list->erase(it);
            return;
        }
}

// Reads the corners from the mesh itself, so a removal has to come before they are cleared and an
// addition after they are written. Without an index it does nothing.
static void localIndexTriangle(FXMesh* m, int t, bool add)
{
    FXReduceIndex* ix = m->reduceIndex;
    if (!ix) return;
    const int* c = localTri(m, t);
    if (!localValid(c)) return;
    for (int i = 0; i < 3; i++) {
        // A repeated corner is handled once: (5, 5, 8) touches the lists of 5 and 8 one time each.
        if ((i > 0 && c[i] == c[0]) || (i > 1 && c[i] == c[1])) continue;
        if (add)
            localSlotAdd(&ix->slotsOf[c[i]], t);
        else
            localSlotRemove(&ix->slotsOf[c[i]], t);
    }
}

static void localBuildIndex(FXMesh* m, FXReduceIndex* ix)
{
    const int tris = m->indexCount / 3;
    ix->slotsOf.assign((size_t)m->vertexCount, std::vector<int>());
    ix->atPos.Reset(m->vertexCount);
    ix->freeSlots.clear();  // filled in ascending order: already a heap
    // Set before the loop because localIndexTriangle finds the index through the mesh and would
    // otherwise do nothing.
    m->reduceIndex = ix;
    for (int t = 0; t < tris; t++) {
        if (localDiscarded(localTri(m, t))) ix->freeSlots.push_back(t);
        localIndexTriangle(m, t, true);
    }
    for (int v = 0; v < m->vertexCount; v++)
        if (localFinitePos(m->vertices[v])) ix->atPos.Insert(localKey(m->vertices[v]), v);
}

// The triangle slots worth looking at for triangles containing v, in ascending order: the
// vertex's own list, or every slot.
class localReduceSlots {
public:
    localReduceSlots(FXMesh* m, int v)
    {
        if (m->reduceIndex && v >= 0 && v < m->vertexCount) {
            // Slots of the list may have been refilled by the time they are read, and without an
            // index the slots are simply all of them. Callers therefore test each triangle again
            // for validity and for holding v.
            for (int t : m->reduceIndex->slotsOf[v]) list.push_back(t);  // a copy: the mesh may change
            count = list.size();
        } else {
            count = m->indexCount / 3;
            all = true;
        }
    }
    int size() const { return count; }
    int operator[](int i) const { return all ? i : list[i]; }

private:
    localReduceList list;
    int count = 0;
    bool all = false;
};

// Vertices at vertex i's position (i included): fills out and gives their number.
static void localAtPosition(FXMesh* m, int i, localReduceList* out)
{
    out->clear();
    const tagFXVertex& p = m->vertices[i];
    if (m->reduceIndex && localFinitePos(p)) {
        const localReducePosTable& at = m->reduceIndex->atPos;
        for (int v = at.Head(localKey(p)); v >= 0; v = at.Next(v)) out->push_back(v);
        return;
    }
    if (m->reduceIndex) {  // a NaN position matches only itself
        out->push_back(i);
        return;
    }
    for (int v = 0; v < m->vertexCount; v++)
        if (v == i || localSamePos(m->vertices[v], p)) out->push_back(v);
}

// ---- planes and tests ----------------------------------------------------------------------

static void localPlane(float* p, double nx, double ny, double nz, const float* at)
{
    double len = std::sqrt(nx * nx + ny * ny + nz * nz);
    // The negated comparison also catches a NaN length. The NaN plane fails each later test by
    // itself, so callers need no check for degenerate triangles or edges.
    if (!(len > 0.0)) {  // degenerate: a plane that no test accepts
        p[0] = p[1] = p[2] = p[3] = NAN;
        return;
    }
    nx /= len;
    ny /= len;
    nz /= len;
    p[0] = (float)nx;
    p[1] = (float)ny;
    p[2] = (float)nz;
    // Computed from the rounded floats and not from the doubles, so that the stored plane itself
    // passes as closely as possible through at.
    p[3] = (float)-((double)p[0] * at[0] + (double)p[1] * at[1] + (double)p[2] * at[2]);
}

// The normal is (i - k) x (i - j), so swapping j and k flips it. For i (0,0,0), j (1,0,0) and k
// (0,1,0) it is (0, 0, -1). Collinear or coincident points give the NaN plane.
void FXMesh::ComputeFormula(float* p, int i, int j, int k)
{
    const float* pi = vertices[i].pos;
    const float* pj = vertices[j].pos;
    const float* pk = vertices[k].pos;
    double e1[3] = {(double)pi[0] - pk[0], (double)pi[1] - pk[1], (double)pi[2] - pk[2]};
    double e2[3] = {(double)pi[0] - pj[0], (double)pi[1] - pj[1], (double)pi[2] - pj[2]};
    localPlane(p, e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0],
               pi);
}

// The plane through the edge i-j perpendicular to q, with normal q x (i - j). Within plane q it
// acts as the line i-j with two sides. With q normal (0, 0, -1), i (0,0,0) and j (1,0,0) the
// normal is (0, 1, 0), and a point at y = 1 gets +1.
void FXMesh::ComputeFormula1(float* p, const float* q, int i, int j)
{
    const float* pi = vertices[i].pos;
    const float* pj = vertices[j].pos;
    double d[3] = {(double)pi[0] - pj[0], (double)pi[1] - pj[1], (double)pi[2] - pj[2]};
    localPlane(p, (double)q[1] * d[2] - (double)q[2] * d[1], (double)q[2] * d[0] - (double)q[0] * d[2],
               (double)q[0] * d[1] - (double)q[1] * d[0], pi);
}

float FXMesh::MultiVertexFormula(const float* p, int i)
{
    const float* v = vertices[i].pos;
    return (float)((double)p[0] * v[0] + (double)p[1] * v[1] + (double)p[2] * v[2] + (double)p[3]);
}

// Measures the angle at which the line from i to j leaves the plane, with i taken to lie on it, so
// the tolerance is an angle and not a distance. A height of 0.1 over a distance of 10 gives about
// 0.57: accepted at tolerance 1, refused at 0.5.
bool FXMesh::TestVertexOnFormula(const float* p, int i, int j)
{
    float s = MultiVertexFormula(p, j);
    // Has to come before the division: for j at i's position on the plane, 0 / 0 would give NaN
    // and be refused.
    if (s == 0.0f) return true;
    const float* a = vertices[i].pos;
    const float* b = vertices[j].pos;
    float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    float dist = std::sqrt(dx * dx + dy * dy + dz * dz);
    double angle = std::asin((double)(std::fabs(s) / dist)) * -57.29747;
    // NaN arises from a degenerate plane, from coincident points off the plane, or from a height
    // greater than the distance, which asin can't take. All of them count as not on the plane.
    if (angle != angle) return false;
    return reduceTolerance >= std::fabs(angle);
}

// Tells whether j to k runs on in the direction of i to j, looking only at the axis where i to j
// is longest. It doesn't test straightness; callers check that with TestVertexOnFormula first. A
// zero step on that axis fails.
bool FXMesh::TestVerticesDirection(int i, int j, int k)
{
    const float* pi = vertices[i].pos;
    const float* pj = vertices[j].pos;
    const float* pk = vertices[k].pos;
    float d1[3] = {pj[0] - pi[0], pj[1] - pi[1], pj[2] - pi[2]};
    float d2[3] = {pk[0] - pj[0], pk[1] - pj[1], pk[2] - pj[2]};
    int axis = 0;
    if (std::fabs(d1[1]) > std::fabs(d1[axis])) axis = 1;
    if (std::fabs(d1[2]) > std::fabs(d1[axis])) axis = 2;
    return (d1[axis] > 0 && d2[axis] > 0) || (d1[axis] < 0 && d2[axis] < 0);
}

// Needs edgePlane and apexSide as ReduceStage1 sets them. A vertex exactly on the edge plane is on
// neither side and fails.
bool FXMesh::TestVertexSide(int i)
{
    float s = MultiVertexFormula(edgePlane, i);
    return (s > 0 && apexSide > 0) || (s < 0 && apexSide < 0);
}

// Projects the vertex onto the plane along its normal, together with every vertex at the same
// position, so that no gap opens between split vertices. For plane (0, 0, 1, -3) and z = 5 the
// distance is 2, s is -2 and z becomes 3.
void FXMesh::PlaceVertexFormula(int i, const float* p)
{
    float s = -MultiVertexFormula(p, i);
    if (s == 0.0f || !std::isfinite(s)) return;  // a degenerate plane moves nothing
    localReduceList group;
    localAtPosition(this, i, &group);
    FXReduceIndex* ix = reduceIndex;
    // The table is looked up by the current coordinates, so the chain has to come out before they
    // change. The group was gathered first, since it can't be found by the old position
    // afterwards.
    if (ix && localFinitePos(vertices[i])) ix->atPos.Remove(localKey(vertices[i]));
    for (int v : group)
        for (int k = 0; k < 3; k++) vertices[v].pos[k] += s * p[k];
    if (ix) {
        // The group stays together (equal positions move alike) and may join vertices
        // already at its new place; each list stays in ascending order.
        for (int v : group) {
            if (localFinitePos(vertices[v])) ix->atPos.Insert(localKey(vertices[v]), v);
        }
    }
}

// Marks the whole group at the position, so a later test of any of the split vertices sees the
// mark.
void FXMesh::SetVerticeMask(int i, int bits)
{
    localReduceList group;
    localAtPosition(this, i, &group);
    for (int v : group)
        if ((vertices[v].mark & bits) != bits) vertices[v].mark |= bits;
}

void FXMesh::SetVerticesMask(int n, const int* list, int bits)
{
    for (int k = 0; k < n; k++) SetVerticeMask(list[k], bits);
}

bool FXMesh::TestVertices1Mask(int i)
{
    return vertices[i].mark == 0;
}

bool FXMesh::TestVertices2Mask(int i, int j)
{
    return vertices[i].mark == 0 && vertices[j].mark == 0;
}

bool FXMesh::TestVertices3Mask(int i, int j, int k)
{
    return vertices[i].mark == 0 && vertices[j].mark == 0 && vertices[k].mark == 0;
}

// ---- triangle slots ------------------------------------------------------------------------

void FXMesh::DiscardTrianglesGroup(int n, const int* list)
{
    auto listed = [n, list](int v) {
        for (int k = 0; k < n; k++)
            if (list[k] == v) return true;
        return false;
    };
    // The slots are collected first because localIndexTriangle edits the very lists they come
    // from.
    std::vector<int> hits;
    if (reduceIndex) {
        for (int k = 0; k < n; k++)
            for (int t : reduceIndex->slotsOf[list[k]]) hits.push_back(t);
    } else {
        for (int t = 0; t < indexCount / 3; t++) hits.push_back(t);
    }
    for (int t : hits) {
        int* c = localTri(this, t);
        // A slot can appear in hits once for each of its corners. After the first visit it is no
        // longer valid, so it goes to the free slots only once.
        if (!localValid(c) || !listed(c[0]) || !listed(c[1]) || !listed(c[2])) continue;
        localIndexTriangle(this, t, false);
        c[0] = c[1] = c[2] = -1;
        if (reduceIndex) {
            reduceIndex->freeSlots.push_back(t);
            std::push_heap(reduceIndex->freeSlots.begin(), reduceIndex->freeSlots.end(), std::greater<int>());
        }
    }
}

// Fills the lowest free slot first, with or without the index, and never grows the index array.
// Callers discard the old triangles beforehand to make room.
void FXMesh::CreateTrianglesGroup(int n, const int* list)
{
    // Kept across the triples: slots before it are in use or just filled, and nothing is freed
    // during the call.
    int next = 0;  // plain scan position
    for (int k = 0; k + 2 < n; k += 3) {
        int slot = -1;
        if (reduceIndex) {
            std::vector<int>& heap = reduceIndex->freeSlots;
            if (!heap.empty()) {
                std::pop_heap(heap.begin(), heap.end(), std::greater<int>());
                slot = heap.back();
                heap.pop_back();
            }
        } else {
            for (; next < indexCount / 3; next++)
                if (localDiscarded(localTri(this, next))) {
                    slot = next++;
                    break;
                }
        }
        if (slot < 0) return;  // no free slot: the remaining triangles are dropped
        int* c = localTri(this, slot);
        c[0] = list[k];
        c[1] = list[k + 1];
        c[2] = list[k + 2];
        localIndexTriangle(this, slot, true);
    }
}

// Closes the gaps in place; kept never passes the read position, so nothing unread is overwritten.
// With 14 indices and one discarded triangle, 9 corners and the 2 tail indices remain: 11. Slot
// numbers change here, so the index's triangle lists no longer hold afterwards.
void FXMesh::DiscardProceed()
{
    const int tris = indexCount / 3;
    int kept = 0;
    for (int t = 0; t < tris; t++) {
        const int* c = localTri(this, t);
        if (localDiscarded(c)) continue;
        for (int i = 0; i < 3; i++) indices[kept++] = c[i];
    }
    if (kept == tris * 3) return;
    for (int i = tris * 3; i < indexCount; i++) indices[kept++] = indices[i];  // a partial tail
    indexCount = kept;
    indexCapacity = kept;  // the block keeps its size; only the count of usable slots shrinks
}

// Entry p of one list belongs to entry p of the other, so the two must be pushed together.
void FXMesh::PushReducDepend(int v, int on)
{
    // Both lists grow geometrically (their own step would copy them on every few pushes).
    if (dependVertex.count >= dependVertex.capacity) dependVertex.Realloc(dependVertex.capacity * 2 + 64);
    if (dependOn.count >= dependOn.capacity) dependOn.Realloc(dependOn.capacity * 2 + 64);
    dependVertex.PushInt(v);
    dependOn.PushInt(on);
}

int FXMesh::FindOtherVertex(int i)
{
    localReduceList group;
    localAtPosition(this, i, &group);
    int best = -1;
    for (int v : group)
        if (v != i && vertices[v].mark != -1 && (best < 0 || v < best)) best = v;
    return best;
}

// Uses mark for three things in turn: first -1 for unreferenced and 0 for referenced, then the
// vertex's new number, and at the end 1 for vertices named in dependVertex and 0 for the rest. The
// reduction's own marks are lost at the start.
void FXMesh::DiscardReducedVertices()
{
    if (vertexCount < 1 || !vertices) return;
    for (int v = 0; v < vertexCount; v++) vertices[v].mark = -1;
    for (int i = 0; i < indexCount; i++)
        if (indices[i] >= 0) vertices[indices[i]].mark = 0;
    const int pairs = dependVertex.count < dependOn.count ? dependVertex.count : dependOn.count;
    for (int p = 0; p < pairs; p++) {
        if (dependVertex.GetInt(p) == -1) continue;
        int on = dependOn.GetInt(p);
        if (on >= 0 && vertices[on].mark != -1) continue;
        // A pair whose dependOn vertex is gone moves to another referenced vertex at the same
        // position, or is blanked. This has to happen before renumbering, while mark still means
        // referenced and the position index still uses the old numbers.
        int other = on >= 0 ? FindOtherVertex(on) : -1;
        if (other >= 0) {
            dependOn.SetInt(p, other);
        } else {
            dependVertex.SetInt(p, -1);
            dependOn.SetInt(p, -1);
        }
    }
    int kept = 0;
    for (int v = 0; v < vertexCount; v++)
        if (vertices[v].mark == 0) vertices[v].mark = kept++;
    // Gives -1 both for -1 and for a vertex that isn't kept, so a pair can end with one side
    // blank.
    auto renumber = [this](int v) { return v >= 0 ? vertices[v].mark : -1; };
    for (int p = 0; p < pairs; p++) {
        if (dependVertex.GetInt(p) != -1) dependVertex.SetInt(p, renumber(dependVertex.GetInt(p)));
        if (dependOn.GetInt(p) != -1) dependOn.SetInt(p, renumber(dependOn.GetInt(p)));
    }
    for (int i = 0; i < indexCount; i++) indices[i] = renumber(indices[i]);
    tagFXVertex* fresh =
        kept > 0 ? static_cast<tagFXVertex*>(std::calloc((size_t)kept, sizeof(tagFXVertex))) : nullptr;
    if (kept > 0 && !fresh) {
        err("FXMesh::DiscardReducedVertices -> no memory for %d vertices\n", kept);
        return;
    }
    for (int v = 0; v < vertexCount; v++)
        if (vertices[v].mark >= 0) fresh[vertices[v].mark] = vertices[v];
    if (fxglobalEnv) fxglobalEnv->UnprepareMesh(this);
    std::free(vertices);
    vertices = fresh;
    vertexCapacity = vertexCount = kept;
    std::vector<char> depends((size_t)kept, 0);
    for (int p = 0; p < pairs; p++) {
        int v = dependVertex.GetInt(p);
        if (v >= 0 && v < kept) depends[(size_t)v] = 1;
    }
    for (int v = 0; v < kept; v++) vertices[v].mark = depends[(size_t)v] ? 1 : 0;
}

// ---- stages --------------------------------------------------------------------------------

// Moves v onto the line u-w: onto the plane Q through (i, j, k), then onto the plane through
// u and w perpendicular to Q.
static void localOntoLine(FXMesh* m, int v, int i, int j, int k, int u, int w)
{
    float q[4], r[4];
    m->ComputeFormula(q, i, j, k);
    m->ComputeFormula1(r, q, u, w);
    m->PlaceVertexFormula(v, q);
    m->PlaceVertexFormula(v, r);
}

// The common step: b onto the line a-x, in the plane through a, x and k.
static void localOntoLine(FXMesh* m, int b, int a, int x, int k)
{
    localOntoLine(m, b, a, x, k, a, x);
}

// Looks for a straight continuation of the edge a-b, first beyond b and then beyond a. Needs
// triPlane from ReduceTriangle. It returns at the first success, because the corners it was called
// with may no longer form a triangle after that.
bool FXMesh::ReduceStage1(int a, int b, int c)
{
    ComputeFormula1(edgePlane, triPlane, a, b);
    apexSide = MultiVertexFormula(edgePlane, c);
    for (int round = 0; round < 2; round++) {
        const int from = round == 0 ? a : b;
        const int via = round == 0 ? b : a;
        // FindNextContiguouse(from, via, c): neighbours of via that continue the line from-via
        // beyond via, with the remaining corner on c's side. A failed stage changes nothing,
        // so the walk may go on over the same slots.
        localReduceSlots slots(this, via);
        for (int s = 0; s < slots.size(); s++) {
            const int* t = localTri(this, slots[s]);
            if (!localValid(t) || localDegenerate(t) || !localHas(t, via) || localHas(t, from)) continue;
            int other[2], n = 0;
            // Fills exactly two entries: the triangle holds via and isn't degenerate, so via
            // appears once.
            for (int i = 0; i < 3; i++)
                if (t[i] != via) other[n++] = t[i];
            const int x0 = other[0], y0 = other[1];
            if (!TestVertexOnFormula(triPlane, via, x0) || !TestVertexOnFormula(triPlane, via, y0)) continue;
            // Either corner may be the one that continues the line, so both are tried as x, with
            // the other as y.
            for (int swap = 0; swap < 2; swap++) {
                const int x = swap ? y0 : x0, y = swap ? x0 : y0;
                if (TestVertexOnFormula(edgePlane, via, x) && TestVerticesDirection(from, via, x) &&
                    TestVertexSide(y) && ReduceStage2(from, via, x, c, y))
                    return true;
            }
        }
    }
    return false;
}

// Only b, which is to leave, and the apexes c and y must be unmarked. The line's ends a and x may
// carry marks from earlier steps.
bool FXMesh::ReduceStage2(int a, int b, int x, int c, int y)
{
    return TestVertices3Mask(b, c, y) && ReduceStage22(a, b, x, c, y);
}

// Picks the case by the apexes of the triangles at a-b and b-x. One shared apex means two
// triangles (a, b, c) and (b, x, c) that can become one; different apexes need a third triangle
// between them. The depth counter bounds the recursion through ReduceStage2a and ReduceStage2aa.
bool FXMesh::ReduceStage22(int a, int b, int x, int c, int y)
{
    if (reduceDepth >= FX_REDUCE_MAX_DEPTH) return false;
    reduceDepth++;
    bool ok;
    if (c != y)
        ok = ReduceStage4(a, b, x, c, y);
    else
        ok = ReduceStage3(a, b, x, c, y) || ReduceStage3a(a, b, x, c, y);
    reduceDepth--;
    return ok;
}

// b leaves the fan a, b, x: b moves onto the line a-x (in the plane through c), a, b and x are
// marked and recorded, the triangles among {a, b, x, c, y} give way to the n / 3 new ones,
// and the reduction goes on along the line.
static void localRemoveFromLine(FXMesh* m, int a, int b, int x, int c, int y, const int* fresh, int n)
{
    localOntoLine(m, b, a, x, c);
    const int marked[3] = {a, b, x};
    m->SetVerticesMask(3, marked, 1);
    m->PushReducDepend(a, b);
    m->PushReducDepend(b, b);
    m->PushReducDepend(x, b);
    const int group[5] = {a, b, x, c, y};
    // Discarding comes before creating, since the new triangles go into the slots freed here.
    m->DiscardTrianglesGroup(5, group);
    m->CreateTrianglesGroup(n, fresh);
    // The result is ignored: the removal on this side stands whether or not the reduction can go
    // on.
    m->ReduceStage2a(a, b, x, c, y);
}

// The plain case for a shared apex, which always succeeds: (a, b, c) and (b, x, c) become (a, x,
// c).
bool FXMesh::ReduceStage3a(int a, int b, int x, int c, int y)
{
    const int fresh[3] = {a, x, c};
    reduceChanged = true;
    localRemoveFromLine(this, a, b, x, c, y, fresh, 3);
    return true;
}

// Tries to remove c along with b. It looks for a triangle at a-c with far corner f1, then in a
// later slot one at x-c whose far corner f2 continues the line f1-c. Four triangles around b and c
// then become (a, x, f1) and (f1, x, f2). Until both are found nothing is changed, so
// ReduceStage3a can still run.
bool FXMesh::ReduceStage3(int a, int b, int x, int c, int y)
{
    int f1 = -1, f2 = -1, pivot = a;
    float s[4] = {0, 0, 0, 0};
    localReduceSlots slots(this, c);
    for (int k = 0; k < slots.size() && f2 < 0; k++) {
        const int* t = localTri(this, slots[k]);
        if (!localValid(t) || !localHas(t, pivot) || !localHas(t, c)) continue;
        const int o = localThird(t, pivot, c);
        // localThird gives 0 also when there is no third corner, so 0 counts as a vertex only if
        // the triangle really holds it.
        if (o == a || o == b || o == x || (o == 0 && !localHas(t, 0)) || !TestVertexOnFormula(triPlane, c, o))
            continue;
        if (f1 < 0) {
            f1 = o;
            // The line f1-c is fixed now, and the search turns from the triangle at a to the one
            // at x.
            ComputeFormula1(s, triPlane, f1, c);
            pivot = x;
        } else if (o != f1 && TestVertexOnFormula(s, c, o) && TestVerticesDirection(f1, c, o)) {
            f2 = o;
        }
    }
    if (f1 < 0 || f2 < 0) return false;
    localOntoLine(this, b, a, x, f1);
    localOntoLine(this, c, f1, x, f2, f1, f2);
    // y equals c on the path that leads here, so it adds no further vertex to the group.
    const int group[7] = {a, b, x, f1, c, y, f2};
    SetVerticesMask(7, group, 1);
    const int pairs[22] = {a, b, b, b, x, b, c, c, c, y, y, c, y, y, f1, c, f2, c, f1, y, f2, y};
    for (int p = 0; p < 22; p += 2) PushReducDepend(pairs[p], pairs[p + 1]);
    DiscardTrianglesGroup(7, group);
    const int fresh[6] = {a, x, f1, f1, x, f2};
    CreateTrianglesGroup(6, fresh);
    reduceChanged = true;
    ReduceStage2a(a, b, x, c, y);
    return true;
}

// Needs the middle triangle (b, c, y) to exist, so that the fan at b is closed between the apexes.
// The three triangles (a, b, c), (b, c, y) and (b, x, y) become (a, x, c) and (c, x, y), unless
// ReduceStage4a can remove a second vertex too.
bool FXMesh::ReduceStage4(int a, int b, int x, int c, int y)
{
    bool closed = false;
    localReduceSlots slots(this, b);
    for (int k = 0; k < slots.size() && !closed; k++) {
        const int* t = localTri(this, slots[k]);
        closed = localValid(t) && localHas(t, b) && localHas(t, c) && localHas(t, y);
    }
    if (!closed) return false;
    if (ReduceStage4a(a, b, x, c, y)) return true;
    const int fresh[6] = {a, x, c, c, x, y};
    reduceChanged = true;
    localRemoveFromLine(this, a, b, x, c, y, fresh, 6);
    return true;
}

// Checks whether the apex line c-y runs straight on. If it goes beyond y to r, y can leave along
// with b; if it goes beyond c, c can. Only the apex that would leave must be unmarked. The
// arguments are ordered so that the leaving one is always the middle of d, e, f.
bool FXMesh::ReduceStage4a(int a, int b, int x, int c, int y)
{
    ComputeFormula1(linePlane, triPlane, c, y);
    int r = FindNextContiguouse1(c, y, x);
    if (r >= 0 && TestVertices1Mask(y)) return ReduceStage4aa(a, b, x, c, y, r);
    r = FindNextContiguouse1(y, c, a);
    if (r >= 0 && TestVertices1Mask(c)) return ReduceStage4aa(a, b, x, r, c, y);
    return false;
}

// Finds a triangle at the edge v-w, without u, whose third corner continues the line u-v beyond v.
// Needs triPlane and linePlane set; gives the first match in slot order, or -1.
int FXMesh::FindNextContiguouse1(int u, int v, int w)
{
    localReduceSlots slots(this, v);
    for (int k = 0; k < slots.size(); k++) {
        const int* t = localTri(this, slots[k]);
        if (!localValid(t) || localDegenerate(t) || !localHas(t, v) || !localHas(t, w) || localHas(t, u))
            continue;
        const int r = localThird(t, v, w);
        if (TestVertexOnFormula(triPlane, v, r) && TestVertexOnFormula(linePlane, v, r) &&
            TestVerticesDirection(u, v, r))
            return r;
    }
    return -1;
}

// Takes the middles b and e out of two facing lines a-b-x and d-e-f. The strip of four triangles
// between them becomes (a, x, f) and (d, a, f).
bool FXMesh::ReduceStage4aa(int a, int b, int x, int d, int e, int f)
{
    localOntoLine(this, b, a, x, f);
    localOntoLine(this, e, d, x, f, d, f);
    const int group[6] = {a, b, x, d, e, f};
    SetVerticesMask(6, group, 1);
    const int pairs[12] = {a, b, b, b, x, b, d, e, e, e, f, e};
    for (int p = 0; p < 12; p += 2) PushReducDepend(pairs[p], pairs[p + 1]);
    DiscardTrianglesGroup(6, group);
    const int fresh[6] = {a, x, f, d, a, f};
    CreateTrianglesGroup(6, fresh);
    reduceChanged = true;
    // Each line goes on separately on its outer side, with the vertices of the other line excluded
    // so that the strip just rebuilt isn't taken again.
    ReduceStage2aa(a, b, x, d, e, f);
    ReduceStage2aa(d, e, f, a, b, x);
    return true;
}

// The first valid triangle containing u and v and none of the excluded vertices; its corner
// that is neither u nor v (0 when it has none) goes to *other.
static bool localFirstWith(FXMesh* m, int u, int v, const int* excluded, int nExcluded, int* other)
{
    localReduceSlots slots(m, u);
    for (int k = 0; k < slots.size(); k++) {
        const int* t = localTri(m, slots[k]);
        if (!localValid(t) || !localHas(t, u) || !localHas(t, v)) continue;
        bool skip = false;
        for (int e = 0; e < nExcluded && !skip; e++) skip = localHas(t, excluded[e]);
        if (skip) continue;
        *other = localThird(t, u, v);
        return true;
    }
    return false;
}

// Goes on across the line: b may still be used by triangles on the other side, so it looks there
// for (a, b, o1) without c and (b, x, o2) without y. b's own mark isn't tested, since the step
// before has just set it. At a border of the mesh no such triangle exists and the chain ends.
bool FXMesh::ReduceStage2a(int a, int b, int x, int c, int y)
{
    int o1 = 0, o2 = 0;
    if (!localFirstWith(this, a, b, &c, 1, &o1) || !localFirstWith(this, b, x, &y, 1, &o2)) return false;
    if (!TestVertices2Mask(o1, o2)) return false;
    return ReduceStage22(a, b, x, o1, o2);
}

bool FXMesh::ReduceStage2aa(int a, int b, int x, int d, int e, int f)
{
    const int excluded[3] = {d, e, f};
    int o1 = 0, o2 = 0;
    if (!localFirstWith(this, a, b, excluded, 3, &o1) || !localFirstWith(this, b, x, excluded, 3, &o2))
        return false;
    return ReduceStage22(a, b, x, o1, o2);
}

// ---- the operations ------------------------------------------------------------------------

bool FXMesh::ReduceTriangle(int a, int b, int c)
{
    ComputeFormula(triPlane, a, b, c);
    return ReduceStage1(a, b, c) || ReduceStage1(b, c, a) || ReduceStage1(c, a, b);
}

void FXMesh::ReduceRun(float tolerance, bool indexed)
{
    if (indexCount < 1 || !indices || !vertices) return;
    // The stages use indices as subscripts without checks, so one bad index stops the run before
    // anything is changed. -1 is allowed as the mark of a discarded corner.
    for (int i = 0; i < indexCount; i++)
        if (indices[i] < -1 || indices[i] >= vertexCount) {
            err("FXMesh::ReduceVertices -> index out of range in %s\n", materialName.str);
            return;
        }
    for (int v = 0; v < vertexCount; v++) vertices[v].mark = 0;
    dependVertex.RemoveAll();
    dependOn.RemoveAll();
    reduceTolerance = tolerance;
    const int indicesBefore = indexCount, verticesBefore = vertexCount;
    trc("ReduceVertices (indices:%d vertices:%d)\n", indexCount, vertexCount);
    FXReduceIndex ix;
    if (indexed) localBuildIndex(this, &ix);
    reduceChanged = false;
    reduceDepth = 0;
    const int tris = indexCount / 3;
    for (int t = 0; t < tris; t++) {
        const int* c = localTri(this, t);
        // Slots emptied by earlier steps are passed over. New triangles in higher slots still get
        // their turn in this loop; those put into lower ones don't.
        if (!localValid(c)) continue;
        // The corners go by value, because c points into a slot that the stages may clear or
        // refill.
        ReduceTriangle(c[0], c[1], c[2]);
    }
    if (reduceChanged) {
        // Only the position part of the index is still used after this call, and moving triangles
        // doesn't affect it.
        DiscardProceed();
        DiscardReducedVertices();  // finds coincident vertices through the position index
    }
    // ix ends with this function, so the mesh must not keep the pointer.
    reduceIndex = nullptr;
    trc("reduced (indices:%d vertices:%d)\n", indicesBefore - indexCount, verticesBefore - vertexCount);
}

void FXMesh::ReduceVertices(float tolerance)
{
    ReduceRun(tolerance, true);
}

void FXMesh::ReduceVerticesPlain(float tolerance)
{
    ReduceRun(tolerance, false);
}

// Samples the texture only at the three corners: a triangle is kept when at least one of them has
// alpha above alphaMin, and alpha equal to alphaMin counts as transparent. Texels inside the
// triangle play no part.
void FXMesh::DiscardTrianglesTransp(int mode, float alphaMin)
{
    (void)mode;
    if (indexCount < 1 || !indices || !material || !material->hasTexture || !material->texCanvas) return;
    // The corners are used below as vertex subscripts without further checks.
    if (!IndicesValid()) {
        err("FXMesh::DiscardTrianglesTransp -> index out of range in %s\n", materialName.str);
        return;
    }
    FXCanvas* tex = material->texCanvas;
    const int tris = indexCount / 3;
    int kept = 0;
    std::vector<int> fresh;
    fresh.reserve((size_t)tris * 3);
    for (int t = 0; t < tris; t++) {
        const int* c = localTri(this, t);
        bool seen = false;
        for (int i = 0; i < 3 && !seen; i++) {
            float col[4] = {0, 0, 0, 0};
            tex->GetColor(vertices[c[i]].uv[0], vertices[c[i]].uv[1], col);
            seen = col[3] > alphaMin;
        }
        if (!seen) continue;
        fresh.insert(fresh.end(), c, c + 3);
        kept += 3;
    }
    if (kept == tris * 3) {
        trc("DiscardTriangles (no effect) cnt:%d\n", indexCount);
        return;
    }
    trc("DiscardTriangles from:%d  to:%d\n", indexCount, kept);
    const int oldCount = indexCount;
    if (kept > 0) std::memcpy(indices, fresh.data(), (size_t)kept * sizeof(int));
    // The block isn't shrunk, so the old count remains as its capacity.
    indexCapacity = oldCount;
    indexCount = kept;
    DiscardVertices();
}
