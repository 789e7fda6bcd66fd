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

static const int localReadBlock = 65536;

// ---- FXArray ----------------------------------------------------------------------------

FXArray::FXArray() : items(nullptr), count(0), capacity(0), step(1) {}
FXArray::FXArray(int growStep) : items(nullptr), count(0), capacity(0), step(growStep) {}
FXArray::~FXArray() { DestroyBuf(); }

void FXArray::Realloc(int n)
{
    void* d = items;
    localGrow(&d, &capacity, count, n, sizeof(void*));
    items = static_cast<void**>(d);
}

// A growth step below 1 would let Push write past a full array: such arrays grow by one slot.
static int localStep(int step) { return step > 0 ? step : 1; }

void FXArray::Push(void* v)
{
    if (count >= capacity) Realloc(capacity + localStep(step));
    if (count >= capacity) return;
    items[count++] = v;
}

void FXArray::PushVoid()
{
    if (count >= capacity) Realloc(capacity + localStep(step));
    if (count >= capacity) return;
    count++;
}

void* FXArray::Pop()
{
    if (count < 1) return nullptr;
    return items[--count];
}

void FXArray::Insert(int pos, void* v)
{
    if (pos == -1 || pos > count) {
        Push(v);
        return;
    }
    if (pos < -1) return;
    if (count >= capacity) Realloc(count + 1);
    if (count >= capacity) return;
    std::memmove(items + pos + 1, items + pos, static_cast<size_t>(count - pos) * sizeof(void*));
    items[pos] = v;
    count++;
}

void* FXArray::First() const { return count > 0 ? items[0] : nullptr; }
void* FXArray::Last() const { return count > 0 ? items[count - 1] : nullptr; }

int FXArray::Findpos(void* v) const
{
    for (int i = 0; i < count; i++)
        if (items[i] == v) return i;
    return -1;
}

void FXArray::MovePos(int i, int dir)
{
    int j;
    if (dir > 0 && i >= 0 && i < count - 1) j = i + 1;
    else if (dir < 0 && i >= 1 && i < count) j = i - 1;
    else return;
    void* t = items[i];
    items[i] = items[j];
    items[j] = t;
}

void FXArray::Remove(void* v) { RemovePos(Findpos(v)); }

void FXArray::RemovePos(int i)
{
    if (i < 0 || i >= count) return;
    std::memmove(items + i, items + i + 1, static_cast<size_t>(count - i - 1) * sizeof(void*));
    count--;
}

void FXArray::DestroyBuf()
{
    std::free(items);
    items = nullptr;
    count = 0;
    capacity = 0;
}

void FXArray::Save(FILE* f) const
{
    int n = (items && count > 0) ? count : 0;
    fxWriteInt32(f, n);
    for (int i = 0; i < n; i++) fxWriteInt32(f, GetInt(i));
}

// Items arrive in blocks: all at once when the file has vouched for the count, otherwise at
// most localReadBlock at a time, so a count an unseekable stream can't back never
// allocates far beyond what really arrives.
static int localBlock(FILE* f, int n)
{
    if (n <= localReadBlock) return n;
    return fxFileRemaining(f) >= 0 ? n : localReadBlock;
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

// A negative count, or one the file can't hold, or a file that ends inside the items:
// the array ends up empty (storage kept) and Load returns false.
bool FXArray::Load(FILE* f)
{
    count = 0;
    int n = 0;
    if (!fxReadInt32(f, &n)) return false;
    if (n == 0) return true;
    if (n < 0 || !fxFileMayHold(f, 4ll * n)) return false;
    int block = localBlock(f, n);
    if (block == n) Realloc(n);                          // one allocation for a vouched count
    if (block > localReadBlock) block = localReadBlock;  // the staging buffer's size
    uint32_t* words = static_cast<uint32_t*>(std::malloc(static_cast<size_t>(block) * 4));
    if (!words) return false;
    while (count < n) {
        int want = n - count < block ? n - count : block;
        Realloc(count + want);
        if (capacity < count + want || !localReadWords(f, words, want)) {
            count = 0;
            std::free(words);
            return false;
        }
        for (int k = 0; k < want; k++) SetInt(count++, static_cast<int32_t>(words[k]));
    }
    std::free(words);
    return true;
}

// ---- FXStrArray -------------------------------------------------------------------------

FXStrArray::FXStrArray() : items(nullptr), count(0), capacity(0), step(1) {}
FXStrArray::FXStrArray(int growStep) : items(nullptr), count(0), capacity(0), step(growStep) {}
FXStrArray::~FXStrArray() { DestroyBuf(); }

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
    void* d = items;
    localGrow(&d, &capacity, count, n, sizeof(char*));
    items = static_cast<char**>(d);
}

void FXStrArray::Push(const char* s)
{
    if (count >= capacity) Realloc(capacity + localStep(step));
    if (count >= capacity) return;
    items[count++] = localDup(s);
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
    if (pos == -1 || pos > count) {
        Push(s);
        return;
    }
    if (pos < -1) return;
    if (count >= capacity) Realloc(count + 1);
    if (count >= capacity) return;
    std::memmove(items + pos + 1, items + pos, static_cast<size_t>(count - pos) * sizeof(char*));
    items[pos] = localDup(s);
    count++;
}

const char* FXStrArray::First() const { return count > 0 ? items[0] : nullptr; }
const char* FXStrArray::Last() const { return count > 0 ? items[count - 1] : nullptr; }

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
    int j;
    if (dir > 0 && i >= 0 && i < count - 1) j = i + 1;
    else if (dir < 0 && i >= 1 && i < count) j = i - 1;
    else return;
    char* t = items[i];
    items[i] = items[j];
    items[j] = t;
}

void FXStrArray::Remove(const char* s) { RemovePos(Findpos(s)); }

void FXStrArray::RemovePos(int i)
{
    if (i < 0 || i >= count) return;
    std::free(items[i]);
    std::memmove(items + i, items + i + 1, static_cast<size_t>(count - i - 1) * sizeof(char*));
    count--;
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
    std::free(items);
    items = nullptr;
    count = 0;
    capacity = 0;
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
    int n = (items && count > 0) ? count : 0;
    fxWriteInt32(f, n);
    for (int i = 0; i < n; i++) {
        const char* s = items[i];
        int len = s ? static_cast<int>(std::strlen(s)) : 0;
        fxWriteInt32(f, len);
        if (len > 0) std::fwrite(s, 1, static_cast<size_t>(len), f);
    }
}

void FXStrArray::SaveShortPaths(FILE* f, const char* baseDir) const
{
    int n = (items && count > 0) ? count : 0;
    fxWriteInt32(f, n);
    for (int i = 0; i < n; i++) {
        FXStr s(items[i]);
        s.SaveShortPath(f, baseDir);
    }
}

// A negative count, a count or a string length the file can't hold, or a file that ends
// early: every string read so far is released, the array ends up empty and Load returns
// false. Strings are never cut.
bool FXStrArray::Load(FILE* f)
{
    RemoveAll();
    int n = 0;
    if (!fxReadInt32(f, &n)) return false;
    if (n == 0) return true;
    if (n < 0 || !fxFileMayHold(f, 4ll * n)) return false;
    int block = localBlock(f, n);
    while (count < n) {
        int want = n - count < block ? n - count : block;
        Realloc(count + want);
        if (capacity < count + want) break;
        int k = 0;
        for (; k < want; k++) {
            int len = 0;
            if (!fxReadInt32(f, &len)) break;
            if (len <= 0) {
                items[count++] = nullptr;
                continue;
            }
            if (!fxFileMayHold(f, len)) break;
            char* p = static_cast<char*>(std::malloc(static_cast<size_t>(len) + 1));
            if (!p) break;
            if (std::fread(p, 1, static_cast<size_t>(len), f) != static_cast<size_t>(len)) {
                std::free(p);
                break;
            }
            p[len] = 0;
            items[count++] = p;
        }
        if (k < want) break;
    }
    if (count == n) return true;
    RemoveAll();
    return false;
}

// ---- FXFloatArray -----------------------------------------------------------------------

FXFloatArray::FXFloatArray() : items(nullptr), count(0), capacity(0), step(1) {}
FXFloatArray::FXFloatArray(int growStep) : items(nullptr), count(0), capacity(0), step(growStep) {}
FXFloatArray::~FXFloatArray() { DestroyBuf(); }

void FXFloatArray::Realloc(int n)
{
    void* d = items;
    localGrow(&d, &capacity, count, n, sizeof(float));
    items = static_cast<float*>(d);
}

void FXFloatArray::Push(float v)
{
    if (count >= capacity) Realloc(capacity + localStep(step));
    if (count >= capacity) return;
    items[count++] = v;
}

float FXFloatArray::Pop()
{
    if (count < 1) return 0.0f;
    return items[--count];
}

void FXFloatArray::Insert(int pos, float v)
{
    if (pos == -1 || pos > count) {
        Push(v);
        return;
    }
    if (pos < -1) return;
    if (count >= capacity) Realloc(count + 1);
    if (count >= capacity) return;
    std::memmove(items + pos + 1, items + pos, static_cast<size_t>(count - pos) * sizeof(float));
    items[pos] = v;
    count++;
}

float FXFloatArray::First() const { return count > 0 ? items[0] : 0.0f; }
float FXFloatArray::Last() const { return count > 0 ? items[count - 1] : 0.0f; }

void FXFloatArray::MovePos(int i, int dir)
{
    int j;
    if (dir > 0 && i >= 0 && i < count - 1) j = i + 1;
    else if (dir < 0 && i >= 1 && i < count) j = i - 1;
    else return;
    float t = items[i];
    items[i] = items[j];
    items[j] = t;
}

void FXFloatArray::RemovePos(int i)
{
    if (i < 0 || i >= count) return;
    std::memmove(items + i, items + i + 1, static_cast<size_t>(count - i - 1) * sizeof(float));
    count--;
}

void FXFloatArray::DestroyBuf()
{
    std::free(items);
    items = nullptr;
    count = 0;
    capacity = 0;
}

static_assert(sizeof(float) == 4, "floats are stored as IEEE 754 singles");

void FXFloatArray::Save(FILE* f) const
{
    int n = (items && count > 0) ? count : 0;
    fxWriteInt32(f, n);
    for (int i = 0; i < n; i++) {
        int bits;
        std::memcpy(&bits, &items[i], 4);
        fxWriteInt32(f, bits);
    }
}

// Bad counts and short files as for FXArray: empty array, false.
bool FXFloatArray::Load(FILE* f)
{
    count = 0;
    int n = 0;
    if (!fxReadInt32(f, &n)) return false;
    if (n == 0) return true;
    if (n < 0 || !fxFileMayHold(f, 4ll * n)) return false;
    int block = localBlock(f, n);
    while (count < n) {
        int want = n - count < block ? n - count : block;
        Realloc(count + want);
        if (capacity < count + want || !localReadWords(f, items + count, want)) {
            count = 0;
            return false;
        }
        count += want;
    }
    return true;
}

// ---- FXMemory ---------------------------------------------------------------------------

FXMemory::FXMemory() : data(nullptr), count(0), capacity(0), itemSize(1) {}
FXMemory::~FXMemory() { DestroyBuf(); }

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
    std::free(data);
    data = nullptr;
    count = 0;
    capacity = 0;
}
