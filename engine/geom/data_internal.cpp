// Hash index of stored float tuples and the rebuild's per-vertex triple record.
#include "geom/data_internal.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

bool fxGrowInts(int** items, int* capacity, int n, int fill)
{
    // On failure neither the pointer nor the capacity changes, so the caller keeps its old array.
    if (n <= *capacity) return true;
    // Doubles from 16 at the start: a request for 40 items gives 64.
    long long cap = *capacity > 0 ? *capacity : 16;
    while (cap < n) cap *= 2;
    if (cap > INT_MAX / 4) cap = n;
    int* p = static_cast<int*>(realloc(*items, static_cast<size_t>(cap) * sizeof(int)));
    if (!p) return false;
    // Only the added items get the fill value; existing ones keep their contents.
    for (long long i = *capacity; i < cap; i++) p[i] = fill;
    *items = p;
    *capacity = static_cast<int>(cap);
    return true;
}

static unsigned localMix(uint64_t h)
{
    // The tables pick a bucket from the low bits of the hash, so the shifts and multiplications
    // carry the influence of the high bits down before the upper half is cut off.
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 33;
    return static_cast<unsigned>(h);
}

// ---- FXValueIndex ------------------------------------------------------------------------

FXValueIndex::FXValueIndex(int d)
    : dims(d), indexed(0), buckets(nullptr), mask(0), used(0), next(nullptr), last(nullptr), nextCapacity(0)
{
}

FXValueIndex::~FXValueIndex()
{
    free(buckets);
    free(next);
    free(last);
}

// The chain arrays and their capacity are kept for the next fill; Add rewrites each entry before
// it is used. Without buckets, Sync starts again from value 0.
void FXValueIndex::Drop()
{
    free(buckets);
    buckets = nullptr;
    mask = 0;
    used = 0;
    indexed = 0;
}

// Equal values (0 and -0 included) give equal keys: each component's bits with -0 made 0.
bool FXValueIndex::Key(const float* v, unsigned* hash) const
{
    uint64_t h = 0x9e3779b97f4a7c15ULL;
    for (int d = 0; d < dims; d++) {
        float c = v[d];
        // True only for a NaN. It equals nothing, so it gets no key and is neither stored in a
        // bucket nor searched for.
        if (c != c) return false;
        // Looks like a no-op but turns -0 into 0, whose bits differ although the two compare
        // equal.
        if (c == 0.0f) c = 0.0f;
        uint32_t bits;
        memcpy(&bits, &c, 4);
        h = (h ^ bits) * 0x100000001b3ULL;
        h ^= h >> 29;
    }
    *hash = localMix(h);
    return true;
}

bool FXValueIndex::Equal(const float* a, const float* b) const
{
    for (int d = 0; d < dims; d++)
        if (!(a[d] == b[d])) return false;
    return true;
}

bool FXValueIndex::Grow(int minBuckets)
{
    // The size must be a power of two, because mask is used to wrap bucket numbers. A request for
    // 1500 gives 2048.
    unsigned n = 1024;
    while (n < static_cast<unsigned>(minBuckets) && n < (1u << 30)) n *= 2;
    if (buckets && n <= mask + 1) return true;
    Bucket* fresh = static_cast<Bucket*>(malloc(static_cast<size_t>(n) * sizeof(Bucket)));
    if (!fresh) return false;
    for (unsigned i = 0; i < n; i++) fresh[i].first = -1;
    for (unsigned i = 0; buckets && i <= mask; i++) {
        if (buckets[i].first < 0) continue;
        // The hash kept in each bucket makes the move possible without the float table. Buckets
        // hold distinct values, so no comparison is needed either.
        unsigned j = buckets[i].hash & (n - 1);
        while (fresh[j].first >= 0) j = (j + 1) & (n - 1);
        fresh[j] = buckets[i];
    }
    free(buckets);
    buckets = fresh;
    mask = n - 1;
    return true;
}

// The bucket table is kept at most three quarters full.
static bool localCrowded(long long used, unsigned mask)
{
    // With 1024 buckets, 768 may be used and the 769th calls for growth. The free buckets are what
    // ends the probe loops.
    return used * 4 > (static_cast<long long>(mask) + 1) * 3;
}

bool FXValueIndex::Add(const float* table, int slot)
{
    // The shared capacity is raised only after both arrays have grown, so it never promises more
    // than either one holds.
    if (slot >= nextCapacity) {
        int c = nextCapacity;
        if (!fxGrowInts(&next, &c, slot + 1, -1)) return false;
        int c2 = nextCapacity;
        if (!fxGrowInts(&last, &c2, c, -1)) return false;
        nextCapacity = c;
    }
    next[slot] = -1;
    const float* v = table + static_cast<size_t>(slot) * dims;
    unsigned h;
    // A value with a NaN counts as indexed but can't be found.
    if (!Key(v, &h)) return true;
    // Growth replaces the bucket array and mask, so it has to happen before the starting bucket is
    // computed.
    if (localCrowded(used + 1, mask) && !Grow((used + 1) * 2)) return false;
    unsigned j = h & mask;
    while (buckets[j].first >= 0) {
        Bucket& b = buckets[j];
        if (b.hash == h && Equal(table + static_cast<size_t>(b.first) * dims, v)) {
            // Appends at the chain's tail, which is stored under its first slot. For equal values
            // 2, 5 and 9 the bucket holds 2, next leads 2 to 5 to 9, and last[2] is 9. Slots
            // arrive in ascending order, so chains ascend too.
            next[last[b.first]] = slot;
            last[b.first] = slot;
            return true;
        }
        j = (j + 1) & mask;
    }
    buckets[j].hash = h;
    buckets[j].first = slot;
    last[slot] = slot;
    used++;
    return true;
}

bool FXValueIndex::Sync(const float* table, int count)
{
    // A table that got shorter forces a rebuild. Values changed in place aren't noticed here;
    // whoever changes them must call Drop.
    if (indexed > count) Drop();
    if (!buckets && !Grow(count + count / 2)) return false;
    for (; indexed < count; indexed++) {
        if (!Add(table, indexed)) {
            Drop();
            return false;
        }
    }
    return true;
}

int FXValueIndex::First(const float* table, const float* v) const
{
    unsigned h;
    if (!buckets || !Key(v, &h)) return -1;
    // Probing stops at the first empty bucket, because insertion would have used it. The result is
    // the lowest slot with an equal value; Next leads on to the others.
    for (unsigned j = h & mask; buckets[j].first >= 0; j = (j + 1) & mask) {
        const Bucket& b = buckets[j];
        if (b.hash == h && Equal(table + static_cast<size_t>(b.first) * dims, v)) return b.first;
    }
    return -1;
}

void FXValueIndex::Prefetch(const float* v) const
{
    unsigned h;
    if (!buckets || !Key(v, &h)) return;
#if defined(__GNUC__)
    // Loads just the bucket where probing starts; it affects speed, not results.
    __builtin_prefetch(buckets + (h & mask));
#endif
}

// ---- FXTripleIndex -----------------------------------------------------------------------

FXTripleIndex::FXTripleIndex()
    : vp(nullptr),
      vn(nullptr),
      vt(nullptr),
      capacity(0),
      pushed(nullptr),
      pushedCount(0),
      pushedCapacity(0),
      slots(nullptr),
      mask(0),
      used(0)
{
}

FXTripleIndex::~FXTripleIndex()
{
    free(vp);
    free(vn);
    free(vt);
    free(pushed);
    free(slots);
}

void FXTripleIndex::Clear()
{
    // Resets only the recorded vertices, so the cost follows their number. The arrays keep their
    // capacity for the next rebuild.
    for (int i = 0; i < pushedCount; i++) vp[pushed[i]] = -1;
    pushedCount = 0;
    free(slots);
    slots = nullptr;
    mask = 0;
    used = 0;
}

bool FXTripleIndex::Record(int p, int n, int t, int k)
{
    if (k < 0 || Has(k)) return false;
    if (k >= capacity) {
        int c = capacity;
        if (!fxGrowInts(&vp, &c, k + 1, -1)) return false;
        int c2 = capacity, c3 = capacity;
        if (!fxGrowInts(&vn, &c2, c, -1) || !fxGrowInts(&vt, &c3, c, -1)) return false;
        capacity = c;  // all three hold at least c items now
    }
    // All growth is done before the first write, so a failure records nothing.
    if (!fxGrowInts(&pushed, &pushedCapacity, pushedCount + 1, -1)) return false;
    vp[k] = p;
    vn[k] = n;
    vt[k] = t;
    pushed[pushedCount++] = k;
    return true;
}

static unsigned localTripleHash(int p, int n, int t)
{
    // Multiplying between the additions makes the order count, so (1, 2, 3) and (3, 2, 1) are
    // hashed from different sums.
    uint64_t h = static_cast<uint32_t>(p);
    h = h * 0x9e3779b97f4a7c15ULL + static_cast<uint32_t>(n);
    h = h * 0x9e3779b97f4a7c15ULL + static_cast<uint32_t>(t);
    return localMix(h);
}

bool FXTripleIndex::GrowSlots()
{
    unsigned n = slots ? (mask + 1) * 2 : 256;
    if (n > (1u << 30)) return false;
    Slot* fresh = static_cast<Slot*>(malloc(static_cast<size_t>(n) * sizeof(Slot)));
    if (!fresh) return false;
    for (unsigned i = 0; i < n; i++) fresh[i].k = -1;
    for (unsigned i = 0; slots && i <= mask; i++) {
        if (slots[i].k < 0) continue;
        // Slots store the triple but not its hash, so it is computed again for the larger table.
        unsigned j = localTripleHash(slots[i].p, slots[i].n, slots[i].t) & (n - 1);
        while (fresh[j].k >= 0) j = (j + 1) & (n - 1);
        fresh[j] = slots[i];
    }
    free(slots);
    slots = fresh;
    mask = n - 1;
    return true;
}

bool FXTripleIndex::Insert(int p, int n, int t, int k)
{
    // The table stays at most half full: 256 slots take 128 triples, and the next insertion
    // doubles them first. Find relies on the empty slots to stop.
    if ((!slots || static_cast<long long>(used + 1) * 2 > static_cast<long long>(mask) + 1) && !GrowSlots())
        return false;
    unsigned j = localTripleHash(p, n, t) & mask;
    for (; slots[j].k >= 0; j = (j + 1) & mask)
        if (slots[j].p == p && slots[j].n == n && slots[j].t == t) return true;  // the first stays
    slots[j] = Slot{p, n, t, k};
    used++;
    return true;
}

int FXTripleIndex::Find(int p, int n, int t) const
{
    if (!slots) return -1;
    for (unsigned j = localTripleHash(p, n, t) & mask; slots[j].k >= 0; j = (j + 1) & mask)
        if (slots[j].p == p && slots[j].n == n && slots[j].t == t) return slots[j].k;
    return -1;
}
