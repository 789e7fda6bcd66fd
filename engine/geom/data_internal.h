// Lookup structures behind FXVectorMap: a hash index of stored float tuples that lists equal
// values in storage order, and the per-vertex record of the rebuild's triple index.
#pragma once

// Chains of equal values over a table of tuples of `dims` floats. Values that hold a NaN are
// never chained (they equal nothing). The index covers the first `indexed` values of the table;
// Sync adds the ones appended since, Drop forgets everything (the next Sync rebuilds).
class FXValueIndex {
public:
    explicit FXValueIndex(int dims);
    ~FXValueIndex();
    FXValueIndex(const FXValueIndex&) = delete;
    FXValueIndex& operator=(const FXValueIndex&) = delete;

    void Drop();
    bool Sync(const float* table, int count);  // false when memory runs out (index dropped)
    // The first value in storage order equal to v, or -1; Next gives the following equal one.
    int First(const float* table, const float* v) const;
    int Next(int slot) const { return next[slot]; }
    void Prefetch(const float* v) const;  // loads the bucket v would be looked up in

private:
    struct Bucket {
        unsigned hash;
        int first;  // -1: empty bucket
    };
    int dims;
    int indexed;
    Bucket* buckets;
    unsigned mask;  // bucket count - 1 (a power of two), 0 without buckets
    int used;
    int* next;  // per value: the next equal value, or -1
    int* last;  // per first value of a chain: the chain's last value
    int nextCapacity;

    bool Key(const float* v, unsigned* hash) const;
    bool Equal(const float* a, const float* b) const;
    bool Grow(int minBuckets);
    bool Add(const float* table, int slot);
};

// What the rebuild pushed: per vertex number its (p, n, t) triple (p -1: not pushed), the
// pushed numbers in order, and a hash of the triples of vertices whose position has more than
// one user (so a much shared position is not walked vertex by vertex).
class FXTripleIndex {
public:
    FXTripleIndex();
    ~FXTripleIndex();
    FXTripleIndex(const FXTripleIndex&) = delete;
    FXTripleIndex& operator=(const FXTripleIndex&) = delete;

    void Clear();  // forgets every vertex (the caller resets the map tables first)
    // Records vertex k's triple; false when k was pushed before or memory runs out.
    bool Record(int p, int n, int t, int k);
    bool Has(int k) const { return k >= 0 && k < capacity && vp[k] >= 0; }
    bool Uses(int k, int n, int t) const { return Has(k) && vn[k] == n && vt[k] == t; }
    // Shared-position hash: the first vertex inserted with the triple, or -1.
    bool Insert(int p, int n, int t, int k);
    int Find(int p, int n, int t) const;

    int* vp;
    int* vn;
    int* vt;
    int capacity;
    int* pushed;
    int pushedCount;
    int pushedCapacity;

private:
    struct Slot {
        int p, n, t, k;  // k -1: empty
    };
    Slot* slots;
    unsigned mask;
    int used;
    bool GrowSlots();
};

// Grows a malloc'd int array to at least n items (doubling), filling new items with fill.
bool fxGrowInts(int** items, int* capacity, int n, int fill);
// Appends v, growing the array by its step the first time and by doubling after; false when
// memory runs out.
class FXArray;
bool fxPushIntGrowing(FXArray* a, int v);
