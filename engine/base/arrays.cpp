// Growable arrays and their file encodings.
#include "base/arrays.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "base/fileio.h"
#include "base/strings.h"

// Grows storage to exactly n slots (never shrinks), keeps the first min(count, capacity)
// slots and zero-fills the rest. On allocation failure the storage is left as it was.
static bool localGrow(void** data, int* capacity, int count, int n, size_t itemSize)
{
    if (n <= *capacity) return true;
    if (itemSize == 0) return false;
    void* p = std::calloc(static_cast<size_t>(n), itemSize);
    if (!p) return false;
    int keep = count < *capacity ? count : *capacity;
    if (keep > 0 && *data) std::memcpy(p, *data, static_cast<size_t>(keep) * itemSize);
    std::free(*data);
    *data = p;
    *capacity = n;
    return true;
}

// The typed arrays below share one shape (items, count, capacity, step); these helpers hold
// the logic they have in common.

template <class T>
static void localRealloc(T*& items, int count, int& capacity, int n)
{
    void* d = items;
    localGrow(&d, &capacity, count, n, sizeof(T));
    items = static_cast<T*>(d);
}

// A growth step below 1 would let Push write past a full array: such arrays grow by one slot.
static int localStep(int step)
{
    return step > 0 ? step : 1;
}

// Makes room behind the last item (growing by the array's step) and counts it; gives that
// slot, or null when the array could not grow.
template <class A>
static auto localPushSlot(A& a) -> decltype(a.items)
{
    if (a.count >= a.capacity) a.Realloc(a.capacity + localStep(a.step));
    if (a.count >= a.capacity) return nullptr;
    return a.items + a.count++;
}

// Position -1 or one beyond the end appends as Push does; below -1 nothing happens. Any other
// position is opened by shifting the items behind it up, growing by exactly one slot when full.
// Gives the counted slot, or null.
template <class A>
static auto localInsertSlot(A& a, int pos) -> decltype(a.items)
{
    if (pos == -1 || pos > a.count) return localPushSlot(a);
    if (pos < -1) return nullptr;
    if (a.count >= a.capacity) a.Realloc(a.count + 1);
    if (a.count >= a.capacity) return nullptr;
    std::memmove(a.items + pos + 1, a.items + pos, static_cast<size_t>(a.count - pos) * sizeof(*a.items));
    a.count++;
    return a.items + pos;
}

// Empty arrays give a zero item (null, 0.0f).
template <class T>
static T localFirst(T* items, int count)
{
    return count > 0 ? items[0] : T();
}
template <class T>
static T localLast(T* items, int count)
{
    return count > 0 ? items[count - 1] : T();
}

template <class T>
static T localPop(T* items, int& count)
{
    return count < 1 ? T() : items[--count];
}

// Swaps item i with its neighbour in direction dir; out of range, or without a neighbour,
// nothing changes.
template <class T>
static void localMovePos(T* items, int count, int i, int dir)
{
    int j;
    if (dir > 0 && i >= 0 && i < count - 1)
        j = i + 1;
    else if (dir < 0 && i >= 1 && i < count)
        j = i - 1;
    else
        return;
    T t = items[i];
    items[i] = items[j];
    items[j] = t;
}

// Closes the gap at i by shifting the items behind it down; the removed item goes to
// *removed when asked for. False (nothing changed) when i is out of range.
template <class T>
static bool localShiftDown(T* items, int& count, int i, T* removed = nullptr)
{
    if (i < 0 || i >= count) return false;
    if (removed) *removed = items[i];
    std::memmove(items + i, items + i + 1, static_cast<size_t>(count - i - 1) * sizeof(T));
    count--;
    return true;
}

template <class T>
static void localFreeStorage(T*& items, int& count, int& capacity)
{
    std::free(items);
    items = nullptr;
    count = 0;
    capacity = 0;
}

// Every array record is a 32-bit count followed by the items; a null or broken array writes
// an empty record.
template <class T, class Write>
static void localSave(FILE* f, T* items, int count, Write write)
{
    int n = (items && count > 0) ? count : 0;
    fxWriteInt32(f, n);
    for (int i = 0; i < n; i++) write(items[i]);
}

static const int localReadBlock = 65536;
static const int localStreamItems = 4096;

// Items arrive in blocks: all at once when the file has vouched for the count (or the count
// is small), otherwise in blocks that start at localStreamItems and double with what has
// arrived, so a count an unseekable stream can't back never allocates far beyond the data.
static int localBlock(FILE* f, int n)
{
    if (n <= localStreamItems) return n;
    return fxFileRemaining(f) >= 0 ? n : localStreamItems;
}

// Reads a record's count: 0 for an empty record, -1 when the count word is missing, negative,
// or claims more 32-bit words than the file can hold.
static int localLoadCount(FILE* f)
{
    int n = 0;
    if (!fxReadInt32(f, &n)) return -1;
    if (n == 0) return 0;
    if (n < 0 || !fxFileMayHold(f, 4ll * n)) return -1;
    return n;
}

// Grows the array block by block to n items; read(want) reads the next want items behind
// a.count and counts them. False as soon as growth or a read fails.
template <class A, class Read>
static bool localLoadBlocks(A& a, int n, int block, Read read)
{
    while (a.count < n) {
        int want = n - a.count < block ? n - a.count : block;
        // Storage at most doubles ahead of the items that have arrived.
        if (a.capacity < a.count + want) {
            long long grow = 2LL * a.capacity < n ? 2LL * a.capacity : n;
            a.Realloc(grow > a.count + want ? static_cast<int>(grow) : a.count + want);
        }
        if (a.capacity < a.count + want || !read(want)) return false;
    }
    return true;
}

// Reads n little-endian 32-bit words into out (as host words).
static bool localReadWords(FILE* f, void* out, int n)
{
    unsigned char* p = static_cast<unsigned char*>(out);
    if (std::fread(p, 4, static_cast<size_t>(n), f) != static_cast<size_t>(n)) return false;
    for (int i = 0; i < n; i++, p += 4) {
        uint32_t u = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                     (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
        std::memcpy(p, &u, 4);
    }
    return true;
}

// ---- FXArray ----------------------------------------------------------------------------

FXArray::FXArray() : FXArray(1) {}
FXArray::FXArray(int growStep) : items(nullptr), count(0), capacity(0), step(growStep) {}
FXArray::~FXArray()
{
    DestroyBuf();
}

void FXArray::Realloc(int n)
{
    localRealloc(items, count, capacity, n);
}

void FXArray::Push(void* v)
{
    if (void** slot = localPushSlot(*this)) *slot = v;
}

void FXArray::PushVoid()
{
    localPushSlot(*this);
}

void* FXArray::Pop()
{
    return localPop(items, count);
}

void FXArray::Insert(int pos, void* v)
{
    if (void** slot = localInsertSlot(*this, pos)) *slot = v;
}

void* FXArray::First() const
{
    return localFirst(items, count);
}
void* FXArray::Last() const
{
    return localLast(items, count);
}

int FXArray::Findpos(void* v) const
{
    for (int i = 0; i < count; i++)
        if (items[i] == v) return i;
    return -1;
}

void FXArray::MovePos(int i, int dir)
{
    localMovePos(items, count, i, dir);
}

void FXArray::Remove(void* v)
{
    RemovePos(Findpos(v));
}

void FXArray::RemovePos(int i)
{
    localShiftDown(items, count, i);
}

void FXArray::DestroyBuf()
{
    localFreeStorage(items, count, capacity);
}

void FXArray::Save(FILE* f) const
{
    localSave(f, items, count,
              [f](void* v) { fxWriteInt32(f, static_cast<int>(reinterpret_cast<intptr_t>(v))); });
}

// A negative count, or one the file can't hold, or a file that ends inside the items:
// the array ends up empty (storage kept) and Load returns false.
bool FXArray::Load(FILE* f)
{
    count = 0;
    int n = localLoadCount(f);
    if (n <= 0) return n == 0;
    int block = localBlock(f, n);
    if (block == n) Realloc(n);                          // one allocation for a vouched count
    if (block > localReadBlock) block = localReadBlock;  // the staging buffer's size
    uint32_t* words = static_cast<uint32_t*>(std::malloc(static_cast<size_t>(block) * 4));
    if (!words) return false;
    bool ok = localLoadBlocks(*this, n, block, [&](int want) {
        if (!localReadWords(f, words, want)) return false;
        for (int k = 0; k < want; k++) SetInt(count++, static_cast<int32_t>(words[k]));
        return true;
    });
    if (!ok) count = 0;
    std::free(words);
    return ok;
}

// ---- FXStrArray -------------------------------------------------------------------------

FXStrArray::FXStrArray() : FXStrArray(1) {}
FXStrArray::FXStrArray(int growStep) : items(nullptr), count(0), capacity(0), step(growStep) {}
FXStrArray::~FXStrArray()
{
    DestroyBuf();
}

static char* localDup(const char* s)
{
    if (!s || !s[0]) return nullptr;
    size_t n = std::strlen(s);
    char* p = static_cast<char*>(std::malloc(n + 1));
    if (p) std::memcpy(p, s, n + 1);
    return p;
}

void FXStrArray::Realloc(int n)
{
    localRealloc(items, count, capacity, n);
}

void FXStrArray::Push(const char* s)
{
    if (char** slot = localPushSlot(*this)) *slot = localDup(s);
}

void FXStrArray::Pop()
{
    if (count < 1) return;
    count--;
    std::free(items[count]);
    items[count] = nullptr;
}

void FXStrArray::Insert(int pos, const char* s)
{
    if (char** slot = localInsertSlot(*this, pos)) *slot = localDup(s);
}

const char* FXStrArray::First() const
{
    return localFirst(items, count);
}
const char* FXStrArray::Last() const
{
    return localLast(items, count);
}

int FXStrArray::Findpos(const char* s) const
{
    bool sEmpty = !s || !s[0];
    for (int i = 0; i < count; i++) {
        const char* it = items[i];
        if (it == s) return i;
        bool itEmpty = !it || !it[0];
        if (itEmpty || sEmpty) {
            if (itEmpty && sEmpty) return i;
            continue;
        }
        if (std::strcmp(it, s) == 0) return i;
    }
    return -1;
}

void FXStrArray::MovePos(int i, int dir)
{
    localMovePos(items, count, i, dir);
}

void FXStrArray::Remove(const char* s)
{
    RemovePos(Findpos(s));
}

// The removed string is released and the freed slot behind the last item is nulled.
void FXStrArray::RemovePos(int i)
{
    char* gone = nullptr;
    if (!localShiftDown(items, count, i, &gone)) return;
    std::free(gone);
    items[count] = nullptr;
}

void FXStrArray::RemoveAll()
{
    for (int i = 0; i < count; i++) {
        std::free(items[i]);
        items[i] = nullptr;
    }
    count = 0;
}

void FXStrArray::DestroyBuf()
{
    RemoveAll();
    localFreeStorage(items, count, capacity);
}

// Out-of-range positions and a null text change nothing and give null.
char* FXStrArray::Change(int i, const char* s)
{
    if (i < 0 || i >= count || !s) return nullptr;
    size_t n = std::strlen(s);
    char* p = static_cast<char*>(std::malloc(n + 1));
    if (!p) return nullptr;
    std::memcpy(p, s, n + 1);
    std::free(items[i]);
    items[i] = p;
    return p;
}

void FXStrArray::Save(FILE* f) const
{
    localSave(f, items, count, [f](const char* s) {
        int len = s ? static_cast<int>(std::strlen(s)) : 0;
        fxWriteInt32(f, len);
        if (len > 0) std::fwrite(s, 1, static_cast<size_t>(len), f);
    });
}

void FXStrArray::SaveShortPaths(FILE* f, const char* baseDir) const
{
    localSave(f, items, count, [f, baseDir](const char* s) { FXStr(s).SaveShortPath(f, baseDir); });
}

// Reads one stored string into *out (null for an empty one); false when the length can't be
// read or the file can't hold it or ends inside it.
static bool localReadStr(FILE* f, char** out)
{
    int len = 0;
    if (!fxReadInt32(f, &len)) return false;
    if (len <= 0) {
        *out = nullptr;
        return true;
    }
    if (!fxFileMayHold(f, len)) return false;
    // A long string from a stream that can't tell its size is only believed as it arrives.
    FXMemory grown;
    if (len > FX_STREAM_BLOCK && fxFileRemaining(f) < 0 && !fxReadGrowing(f, len, &grown)) return false;
    char* p = static_cast<char*>(std::malloc(static_cast<size_t>(len) + 1));
    if (!p) return false;
    if (grown.data)
        std::memcpy(p, grown.data, static_cast<size_t>(len));
    else if (std::fread(p, 1, static_cast<size_t>(len), f) != static_cast<size_t>(len)) {
        std::free(p);
        return false;
    }
    p[len] = 0;
    *out = p;
    return true;
}

// A negative count, a count or a string length the file can't hold, or a file that ends
// early: every string read so far is released, the array ends up empty and Load returns
// false. Strings are never cut.
bool FXStrArray::Load(FILE* f)
{
    RemoveAll();
    int n = localLoadCount(f);
    if (n <= 0) return n == 0;
    bool ok = localLoadBlocks(*this, n, localBlock(f, n), [&](int want) {
        for (int k = 0; k < want; k++) {
            if (!localReadStr(f, &items[count])) return false;
            count++;
        }
        return true;
    });
    if (ok) return true;
    RemoveAll();
    return false;
}

// ---- FXFloatArray -----------------------------------------------------------------------

FXFloatArray::FXFloatArray() : FXFloatArray(1) {}
FXFloatArray::FXFloatArray(int growStep) : items(nullptr), count(0), capacity(0), step(growStep) {}
FXFloatArray::~FXFloatArray()
{
    DestroyBuf();
}

void FXFloatArray::Realloc(int n)
{
    localRealloc(items, count, capacity, n);
}

void FXFloatArray::Push(float v)
{
    if (float* slot = localPushSlot(*this)) *slot = v;
}

float FXFloatArray::Pop()
{
    return localPop(items, count);
}

void FXFloatArray::Insert(int pos, float v)
{
    if (float* slot = localInsertSlot(*this, pos)) *slot = v;
}

float FXFloatArray::First() const
{
    return localFirst(items, count);
}
float FXFloatArray::Last() const
{
    return localLast(items, count);
}

void FXFloatArray::MovePos(int i, int dir)
{
    localMovePos(items, count, i, dir);
}

void FXFloatArray::RemovePos(int i)
{
    localShiftDown(items, count, i);
}

void FXFloatArray::DestroyBuf()
{
    localFreeStorage(items, count, capacity);
}

static_assert(sizeof(float) == 4, "floats are stored as IEEE 754 singles");

void FXFloatArray::Save(FILE* f) const
{
    localSave(f, items, count, [f](float v) {
        int bits;
        std::memcpy(&bits, &v, 4);
        fxWriteInt32(f, bits);
    });
}

// Bad counts and short files as for FXArray: empty array, false.
bool FXFloatArray::Load(FILE* f)
{
    count = 0;
    int n = localLoadCount(f);
    if (n <= 0) return n == 0;
    bool ok = localLoadBlocks(*this, n, localBlock(f, n), [&](int want) {
        if (!localReadWords(f, items + count, want)) return false;
        count += want;
        return true;
    });
    if (!ok) count = 0;
    return ok;
}

// ---- FXMemory ---------------------------------------------------------------------------

FXMemory::FXMemory() : data(nullptr), count(0), capacity(0), itemSize(1) {}
FXMemory::~FXMemory()
{
    DestroyBuf();
}

void FXMemory::Realloc(int n)
{
    if (itemSize <= 0) return;
    localGrow(&data, &capacity, count, n, static_cast<size_t>(itemSize));
}

void* FXMemory::GetItemPtr(int i) const
{
    if (!data || i < 0 || i >= count || i >= capacity) return nullptr;
    return static_cast<char*>(data) + static_cast<size_t>(i) * static_cast<size_t>(itemSize);
}

void FXMemory::DestroyBuf()
{
    localFreeStorage(data, count, capacity);
}
