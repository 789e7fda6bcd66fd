// Fixed-capacity value string, heap strings, narrow/wide converters.
#include "base/strings.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "base/fileio.h"
#include "base/paths.h"

static bool localSpace(int c) { return c >= 0 && c < 128 && std::isspace(c); }

static int localLower(int c) { return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c; }

int localTrimSpaces(char* s, int len)
{
    if (len <= 0 || !s) return 0;
    int k = 0;
    while (k < len && localSpace(static_cast<unsigned char>(s[k]))) k++;
    if (k > 0) {
        std::memmove(s, s + k, static_cast<size_t>(len - k) + 1);
        len -= k;
        if (len == 0) return 0;
    }
    int m = 0;
    while (m < len && localSpace(static_cast<unsigned char>(s[len - 1 - m]))) m++;
    if (m > 0) {
        len -= m;
        s[len] = 0;
    }
    return len;
}

int localTrimSpacesW(wchar_t* s, int len)
{
    if (len <= 0 || !s) return 0;
    int k = 0;
    while (k < len && localSpace(static_cast<int>(s[k]))) k++;
    if (k > 0) {
        std::memmove(s, s + k, (static_cast<size_t>(len - k) + 1) * sizeof(wchar_t));
        len -= k;
        if (len == 0) return 0;
    }
    int m = 0;
    while (m < len && localSpace(static_cast<int>(s[len - 1 - m]))) m++;
    if (m > 0) {
        len -= m;
        s[len] = 0;
    }
    return len;
}

// ---- FXStr ------------------------------------------------------------------------------

FXStr::FXStr() : len(0) { str[0] = 0; }

FXStr::FXStr(const char* s) : len(0)
{
    str[0] = 0;
    Set(s);
}

void FXStr::Clear()
{
    len = 0;
    str[0] = 0;
}

void FXStr::Set(const char* s)
{
    if (!s || !s[0]) {
        Clear();
        return;
    }
    if (s == str) return;
    size_t n = strnlen(s, FXSTR_CAPACITY);
    std::memmove(str, s, n);
    str[n] = 0;
    len = static_cast<int>(n);
}

void FXStr::Append(const char* s)
{
    if (!s || !s[0]) return;
    size_t room = static_cast<size_t>(FXSTR_CAPACITY - len);
    size_t n = strnlen(s, room);
    std::memmove(str + len, s, n);
    len += static_cast<int>(n);
    str[len] = 0;
}

void FXStr::AppendChar(char c)
{
    if (len >= FXSTR_CAPACITY) return;
    str[len] = c;
    str[len + 1] = 0;
    len = static_cast<int>(std::strlen(str));
}

void FXStr::InsertChar(char c)
{
    if (len >= FXSTR_CAPACITY) return;
    std::memmove(str + 1, str, static_cast<size_t>(len) + 1);
    str[0] = c;
    len = static_cast<int>(std::strlen(str));
}

void FXStr::RemoveLast()
{
    if (len < 1) return;
    len--;
    str[len] = 0;
}

int FXStr::Format(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    int n = FormatV(fmt, args);
    va_end(args);
    return n;
}

// Output beyond 1023 characters is cut; the length (and the result) is then 1023. A
// formatting error leaves the string empty and returns 0. The length is always the text's.
int FXStr::FormatV(const char* fmt, va_list args)
{
    Clear();
    if (!fmt) return 0;
    int n = std::vsnprintf(str, sizeof(str), fmt, args);
    if (n < 0) {
        Clear();
        return 0;
    }
    len = n > FXSTR_CAPACITY ? FXSTR_CAPACITY : n;
    str[len] = 0;
    len = static_cast<int>(std::strlen(str));  // a formatted zero character ends the text
    return len;
}

void FXStr::TrimSpaces() { len = localTrimSpaces(str, len); }

void FXStr::ToLower()
{
    for (int i = 0; i < len; i++) str[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(str[i])));
}

void FXStr::ToUpper()
{
    for (int i = 0; i < len; i++) str[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(str[i])));
}

void FXStr::ExchangeChars(char from, char to)
{
    for (int i = 0; i < len; i++)
        if (str[i] == from) str[i] = to;
}

bool FXStr::Compare(const char* s) const
{
    if (!s || !s[0]) return len == 0;
    if (len == 0) return false;
    return std::strncmp(str, s, FXSTR_CAPACITY) == 0;
}

bool FXStr::nCompare(const char* s, int n) const
{
    if (!s || !s[0]) return len == 0;
    if (len == 0) return false;
    if (n <= 0) return true;
    if (n > FXSTR_CAPACITY) n = FXSTR_CAPACITY;
    return std::strncmp(str, s, static_cast<size_t>(n)) == 0;
}

static bool localEqualNoCase(const char* a, const char* b, int max)
{
    for (int i = 0; i < max; i++) {
        int ca = localLower(static_cast<unsigned char>(a[i]));
        int cb = localLower(static_cast<unsigned char>(b[i]));
        if (ca != cb) return false;
        if (!ca) return true;
    }
    return true;
}

bool FXStr::iCompare(const char* s) const
{
    if (!s) return len == 0;
    if (len == 0) return false;
    return localEqualNoCase(str, s, FXSTR_CAPACITY);
}

static void localSaveText(FILE* f, const char* s, int n)
{
    if (!f) return;
    if (!s || n < 0) n = 0;
    fxWriteInt32(f, n);
    if (n > 0) std::fwrite(s, 1, static_cast<size_t>(n), f);
}

void FXStr::Save(FILE* f) const { localSaveText(f, str, len); }

// A negative length, or one the file can't hold, leaves the string empty, the position
// behind the length word and returns false. A length beyond 1023 keeps the first 1023
// characters, skips the rest of the record and returns false. A zero byte inside the
// stored text ends the text (the whole record is still consumed).
bool FXStr::Load(FILE* f)
{
    Clear();
    int n = 0;
    if (!fxReadInt32(f, &n)) return false;
    if (n == 0) return true;
    if (n < 0 || !fxFileMayHold(f, n)) return false;
    int keep = n > FXSTR_CAPACITY ? FXSTR_CAPACITY : n;
    size_t got = std::fread(str, 1, static_cast<size_t>(keep), f);
    if (got != static_cast<size_t>(keep)) {
        Clear();
        std::fseek(f, -static_cast<long>(got), SEEK_CUR);  // back behind the length word
        return false;
    }
    str[keep] = 0;
    len = static_cast<int>(strnlen(str, static_cast<size_t>(keep)));  // text ends at a stored zero byte
    if (keep == n) return true;
    long skip = n - keep;
    if (std::fseek(f, skip, SEEK_CUR) != 0) {
        for (long i = 0; i < skip && std::fgetc(f) != EOF; i++) {
        }
    }
    return false;
}

void FXStr::SaveShortPath(FILE* f, const char* baseDir) const
{
    if (len == 0) {
        localSaveText(f, "", 0);
        return;
    }
    const char* rel = baseDir ? fxBuildRelativePath(baseDir, false, str, true) : str;
    if (!rel) rel = str;
    size_t n = strnlen(rel, FXSTR_CAPACITY);
    localSaveText(f, rel, static_cast<int>(n));
}

// ---- FXLongStr --------------------------------------------------------------------------

FXLongStr::FXLongStr() : str(nullptr), len(0), capacity(0) {}

FXLongStr::FXLongStr(const char* s) : str(nullptr), len(0), capacity(0) { Set(s); }

FXLongStr::~FXLongStr() { Clear(); }

void FXLongStr::Clear()
{
    std::free(str);
    str = nullptr;
    len = 0;
    capacity = 0;
}

void FXLongStr::ClearBuf()
{
    std::free(str);
    str = nullptr;
    capacity = 0;
}

void FXLongStr::Set(const char* s)
{
    if (!s || !s[0]) {
        len = 0;
        if (str) str[0] = 0;
        return;
    }
    if (s == str) return;
    int n = static_cast<int>(std::strlen(s));
    if (n + 1 > capacity) {
        char* buf = static_cast<char*>(std::malloc(static_cast<size_t>(n) + 1));
        if (!buf) return;
        std::free(str);
        str = buf;
        capacity = n + 1;
    }
    std::memmove(str, s, static_cast<size_t>(n) + 1);
    len = n;
}

void FXLongStr::Append(const char* s)
{
    if (!s || !s[0]) return;
    int n = static_cast<int>(std::strlen(s));
    int need = len + n + 1;
    if (need > capacity) {
        char* buf = static_cast<char*>(std::malloc(static_cast<size_t>(need)));
        if (!buf) return;
        if (str && len > 0) std::memcpy(buf, str, static_cast<size_t>(len));
        std::memcpy(buf + len, s, static_cast<size_t>(n) + 1);  // s may live in the old buffer
        std::free(str);
        str = buf;
        capacity = need;
    } else {
        std::memmove(str + len, s, static_cast<size_t>(n) + 1);
    }
    len += n;
}

void FXLongStr::TrimSpaces()
{
    if (str) len = localTrimSpaces(str, len);
}

void FXLongStr::ToLower()
{
    for (int i = 0; i < len; i++) str[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(str[i])));
}

bool FXLongStr::Compare(const char* s) const
{
    if (!s || !s[0]) return len == 0;
    if (len == 0) return false;
    return std::strcmp(str, s) == 0;
}

bool FXLongStr::iCompare(const char* s) const
{
    if (!s || !s[0]) return len == 0;
    if (len == 0) return false;
    return localEqualNoCase(str, s, len + 1);
}

// ---- FXLongStrW -------------------------------------------------------------------------

static int localLowerW(wchar_t c) { return (c >= L'A' && c <= L'Z') ? c - L'A' + L'a' : c; }

FXLongStrW::FXLongStrW() : str(nullptr), len(0), capacity(0) {}

FXLongStrW::FXLongStrW(const wchar_t* s) : str(nullptr), len(0), capacity(0) { Set(s); }

FXLongStrW::~FXLongStrW() { Clear(); }

void FXLongStrW::Clear()
{
    std::free(str);
    str = nullptr;
    len = 0;
    capacity = 0;
}

void FXLongStrW::ClearBuf()
{
    std::free(str);
    str = nullptr;
    capacity = 0;
}

static wchar_t* localAllocW(int n) { return static_cast<wchar_t*>(std::malloc(static_cast<size_t>(n) * sizeof(wchar_t))); }

void FXLongStrW::Set(const wchar_t* s)
{
    if (!s || !s[0]) {
        len = 0;
        if (str) str[0] = 0;
        return;
    }
    if (s == str) return;
    int n = static_cast<int>(std::wcslen(s));
    if (n + 1 > capacity) {
        wchar_t* buf = localAllocW(n + 1);
        if (!buf) return;
        std::free(str);
        str = buf;
        capacity = n + 1;
    }
    std::memmove(str, s, (static_cast<size_t>(n) + 1) * sizeof(wchar_t));
    len = n;
}

void FXLongStrW::Append(const wchar_t* s)
{
    if (!s || !s[0]) return;
    int n = static_cast<int>(std::wcslen(s));
    int need = len + n + 1;
    if (need > capacity) {
        wchar_t* buf = localAllocW(need);
        if (!buf) return;
        if (str && len > 0) std::memcpy(buf, str, static_cast<size_t>(len) * sizeof(wchar_t));
        std::memcpy(buf + len, s, (static_cast<size_t>(n) + 1) * sizeof(wchar_t));
        std::free(str);
        str = buf;
        capacity = need;
    } else {
        std::memmove(str + len, s, (static_cast<size_t>(n) + 1) * sizeof(wchar_t));
    }
    len += n;
}

void FXLongStrW::AppendChar(wchar_t c)
{
    if (len + 2 > capacity) {
        wchar_t* buf = localAllocW(len + 2);
        if (!buf) return;
        if (str && len > 0) std::memcpy(buf, str, static_cast<size_t>(len) * sizeof(wchar_t));
        std::free(str);
        str = buf;
        capacity = len + 2;
    }
    str[len] = c;
    str[len + 1] = 0;
    len++;
}

void FXLongStrW::RemoveLast()
{
    if (len < 1) return;
    len--;
    str[len] = 0;
}

void FXLongStrW::TrimSpaces()
{
    if (str) len = localTrimSpacesW(str, len);
}

void FXLongStrW::ToLower()
{
    for (int i = 0; i < len; i++) str[i] = static_cast<wchar_t>(localLowerW(str[i]));
}

bool FXLongStrW::Compare(const wchar_t* s) const
{
    if (!s || !s[0]) return len == 0;
    if (len == 0) return false;
    return std::wcscmp(str, s) == 0;
}

bool FXLongStrW::iCompare(const wchar_t* s) const
{
    if (!s || !s[0]) return len == 0;
    if (len < 1) return false;
    for (int i = 0;; i++) {
        int a = localLowerW(str[i]), b = localLowerW(s[i]);
        if (a != b) return false;
        if (!a) return true;
    }
}

// ---- converters -------------------------------------------------------------------------

FXConvertW::FXConvertW(const char* src) : str(nullptr), len(0) { Convert(src); }

FXConvertW::~FXConvertW() { std::free(str); }

wchar_t* FXConvertW::Convert(const char* src)
{
    std::free(str);
    str = nullptr;
    len = 0;
    if (!src) return str;
    size_t need = std::mbstowcs(nullptr, src, 0);
    if (need == static_cast<size_t>(-1) || need == 0 || need > 0x3fffffff) return str;
    wchar_t* buf = static_cast<wchar_t*>(std::malloc((need + 1) * sizeof(wchar_t)));
    if (!buf) return str;
    size_t got = std::mbstowcs(buf, src, need + 1);
    if (got == static_cast<size_t>(-1) || got == 0 || got > need) {
        std::free(buf);
        return str;
    }
    buf[got] = 0;
    str = buf;
    len = static_cast<int>(got);
    return str;
}

FXConvertC::FXConvertC(const wchar_t* src) : str(nullptr), len(0) { Convert(src); }

FXConvertC::~FXConvertC() { std::free(str); }

char* FXConvertC::Convert(const wchar_t* src)
{
    std::free(str);
    str = nullptr;
    len = 0;
    if (!src) return str;
    size_t need = std::wcstombs(nullptr, src, 0);
    if (need == static_cast<size_t>(-1) || need == 0 || need > 0x3fffffff) return str;
    char* buf = static_cast<char*>(std::malloc(need + 1));
    if (!buf) return str;
    size_t got = std::wcstombs(buf, src, need + 1);
    if (got == static_cast<size_t>(-1) || got == 0 || got > need) {
        std::free(buf);
        return str;
    }
    buf[got] = 0;
    str = buf;
    len = static_cast<int>(got);
    return str;
}

bool fxParseInt(const char* text, int* out)
{
    if (!text || !out) return false;
    const char* p = text;
    while (std::isspace(static_cast<unsigned char>(*p))) p++;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    if (*p < '0' || *p > '9') return false;
    long long v = 0;
    for (; *p >= '0' && *p <= '9'; p++) {
        v = v * 10 + (*p - '0');
        if (v > 2147483648LL) return false;
    }
    if (negative) v = -v;
    if (v > 2147483647LL) return false;
    *out = static_cast<int>(v);
    return true;
}
