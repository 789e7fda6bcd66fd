// The bounds-checked record cursor: typed little-endian readers and writers over bytes it
// does not own. Every reader compares what it needs with what remains before touching memory.
#include <climits>
#include <cstring>

#include "package/package.h"

// An array count larger than the bytes left could hold is still honoured (missing items read
// as zeros or empty strings) up to this many items beyond what could be there; a larger count
// cannot come from a real record: the array stays empty and the cursor moves to the end of the
// record, so that nothing behind the broken count is misread.
static const int localShortItemsAllowed = 65536;

FXPackageData::FXPackageData() : start(nullptr), size(0), cur(nullptr), remaining(0) {}

void FXPackageData::InitData(void* p, int n)
{
    if (!p || n < 0) n = 0;
    start = static_cast<unsigned char*>(p);
    size = n;
    cur = start;
    remaining = n;
}

void FXPackageData::Reseek()
{
    cur = start;
    remaining = size;
}

void* FXPackageData::ReadCopyBlc(void* dst, int n)
{
    if (n < 0 || remaining < n) return nullptr;
    void* at = cur;
    if (n > 0) {
        memcpy(dst, cur, static_cast<size_t>(n));
        cur += n;
        remaining -= n;
    }
    return at;
}

void* FXPackageData::ReadBlc(int n)
{
    if (n < 0 || remaining < n) return nullptr;
    void* at = cur;
    cur += n;
    remaining -= n;
    return at;
}

bool FXPackageData::ReadBool()
{
    if (remaining < 1) return false;
    bool v = cur[0] == 1;
    cur += 1;
    remaining -= 1;
    return v;
}

int FXPackageData::ReadInt()
{
    int v = 0;
    if (!ReadCopyBlc(&v, 4)) return 0;
    return v;
}

float FXPackageData::ReadFloat()
{
    float v = 0.0f;
    if (!ReadCopyBlc(&v, 4)) return 0.0f;
    return v;
}

double FXPackageData::ReadDouble()
{
    double v = 0.0;
    if (!ReadCopyBlc(&v, 8)) return 0.0;
    return v;
}

void FXPackageData::ReadFloat4(float* out)
{
    ReadCopyBlc(out, 16);
}

// A length above 1023 keeps the first 1023 characters and skips the rest of the text, so that
// the fields behind it stay in place; a zero byte inside the text ends it (as FXStr::Load). A length above
// the bytes left cannot be real: the string stays empty and the cursor moves to the end of the record.
void FXPackageData::ReadString(FXStr* s)
{
    s->Clear();
    if (remaining < 4) return;
    int n = ReadInt();
    if (n <= 0) return;
    if (n > remaining) {
        cur += remaining;
        remaining = 0;
        return;
    }
    int keep = n < FXSTR_CAPACITY ? n : FXSTR_CAPACITY;
    memcpy(s->str, cur, static_cast<size_t>(keep));
    s->str[keep] = 0;
    const void* zero = memchr(s->str, 0, static_cast<size_t>(keep));
    s->len = zero ? static_cast<int>(static_cast<const char*>(zero) - s->str) : keep;
    cur += n;
    remaining -= n;
}

// Reads an array count; false when the count is absurd (see localShortItemsAllowed), after
// moving the cursor to the end. itemBytes is the smallest encoded size of one item.
static bool localReadCount(FXPackageData* d, int itemBytes, int* count)
{
    int n = d->ReadInt();
    *count = n > 0 ? n : 0;
    if (n <= 0) return true;
    if (n - d->remaining / itemBytes > localShortItemsAllowed) {
        d->cur += d->remaining;
        d->remaining = 0;
        *count = 0;
        return false;
    }
    return true;
}

void FXPackageData::ReadStringArray(FXStrArray* a)
{
    a->DestroyBuf();
    if (remaining < 4) return;
    int n;
    if (!localReadCount(this, 4, &n) || n == 0) return;
    a->Realloc(n);
    FXStr s;
    for (int i = 0; i < n; i++) {
        ReadString(&s);
        a->Push(s.str);
    }
}

void FXPackageData::ReadArray(FXArray* a)
{
    a->DestroyBuf();
    if (remaining < 4) return;
    int n;
    if (!localReadCount(this, 4, &n) || n == 0) return;
    a->Realloc(n);
    for (int i = 0; i < n; i++) a->PushInt(ReadInt());
}

bool FXPackageData::ReadArrayHeld(FXArray* a)
{
    a->DestroyBuf();
    if (remaining < 4) return false;
    int n;
    memcpy(&n, cur, 4);
    if (n < 0 || n > (remaining - 4) / 4) return false;
    ReadArray(a);
    return a->count == n;
}

void FXPackageData::ReadFloatArray(FXFloatArray* a)
{
    a->DestroyBuf();
    if (remaining < 4) return;
    int n;
    if (!localReadCount(this, 4, &n) || n == 0) return;
    a->Realloc(n);
    for (int i = 0; i < n; i++) a->Push(ReadFloat());
}

void FXPackageData::WriteInt(int v)
{
    if (remaining < 4) return;
    memcpy(cur, &v, 4);
    cur += 4;
    remaining -= 4;
}

void FXPackageData::WriteArray(FXArray* a)
{
    if (remaining < 4) return;
    int n = (a->items && a->count > 0) ? a->count : 0;
    WriteInt(n);
    for (int i = 0; i < n; i++) WriteInt(a->GetInt(i));
}
