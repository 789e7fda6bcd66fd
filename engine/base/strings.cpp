// Fixed-capacity value string, heap strings, narrow/wide converters.
#include "base/strings.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "base/fileio.h"
#include "base/paths.h"

static bool localSpace(int c)
{
    return c >= 0 && c < 128 && std::isspace(c);
}

static int localLower(int c)
{
    return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c;
}

// Per-character-type pieces of the narrow and wide string code.
template <class C>
struct LocalChars;

template <>
struct LocalChars<char> {
    static int Code(char c) { return static_cast<unsigned char>(c); }
    static size_t Length(const char* s) { return std::strlen(s); }
    static int Order(const char* a, const char* b) { return std::strcmp(a, b); }
    static int Fold(char c) { return localLower(static_cast<unsigned char>(c)); }  // A-Z only, for iCompare
    static char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }
    static size_t ToWide(wchar_t* out, const char* src, size_t n) { return std::mbstowcs(out, src, n); }
};

template <>
struct LocalChars<wchar_t> {
    static int Code(wchar_t c) { return static_cast<int>(c); }
    static size_t Length(const wchar_t* s) { return std::wcslen(s); }
    static int Order(const wchar_t* a, const wchar_t* b) { return std::wcscmp(a, b); }
    static int Fold(wchar_t c) { return (c >= L'A' && c <= L'Z') ? c - L'A' + L'a' : c; }
    static wchar_t Lower(wchar_t c) { return static_cast<wchar_t>(Fold(c)); }  // A-Z only as well
    static size_t ToNarrow(char* out, const wchar_t* src, size_t n) { return std::wcstombs(out, src, n); }
};

// Drops leading and trailing ASCII white space in place; gives the new length.
template <class C>
static int localTrim(C* s, int len)
{
    if (len <= 0 || !s) return 0;
    int k = 0;
    while (k < len && localSpace(LocalChars<C>::Code(s[k]))) k++;
    if (k > 0) {
        std::memmove(s, s + k, (static_cast<size_t>(len - k) + 1) * sizeof(C));
        len -= k;
        if (len == 0) return 0;
    }
    int m = 0;
    while (m < len && localSpace(LocalChars<C>::Code(s[len - 1 - m]))) m++;
    if (m > 0) {
        len -= m;
        s[len] = 0;
    }
    return len;
}

int localTrimSpaces(char* s, int len)
{
    return localTrim(s, len);
}

int localTrimSpacesW(wchar_t* s, int len)
{
    return localTrim(s, len);
}

// Equal up to the common terminator when only A-Z are folded; at most max characters are
// looked at (and agreeing that far counts as equal).
template <class C>
static bool localEqualNoCase(const C* a, const C* b, int max)
{
    for (int i = 0; i < max; i++) {
        int ca = LocalChars<C>::Fold(a[i]);
        int cb = LocalChars<C>::Fold(b[i]);
        if (ca != cb) return false;
        if (!ca) return true;
    }
    return true;
}

template <class C>
static void localToLower(C* str, int len)
{
    for (int i = 0; i < len; i++) str[i] = LocalChars<C>::Lower(str[i]);
}

// ---- FXStr ------------------------------------------------------------------------------

FXStr::FXStr() : len(0)
{
    str[0] = 0;
}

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

void FXStr::TrimSpaces()
{
    len = localTrimSpaces(str, len);
}

void FXStr::ToLower()
{
    localToLower(str, len);
}

void FXStr::ToUpper()
{
    for (int i = 0; i < len; i++)
        str[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(str[i])));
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

void FXStr::Save(FILE* f) const
{
    localSaveText(f, str, len);
}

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

// ---- heap strings ----------------------------------------------------------------------
// FXLongStr and FXLongStrW: str is null until text arrives; capacity counts characters with
// the terminator. Growth is exact-fit: a buffer of exactly the needed size replaces the old one.

template <class C>
static C* localAlloc(int n)
{
    return static_cast<C*>(std::malloc(static_cast<size_t>(n) * sizeof(C)));
}

// Makes room for need characters (terminator included): when they don't fit, a buffer of
// exactly need characters replaces str and takes over its first len characters. Then the
// tailChars characters at tail are copied behind those len characters; tail may live in the
// old buffer (it is read before that buffer goes). False, with nothing changed, when the
// allocation fails.
template <class C>
static bool localFit(C*& str, int len, int& capacity, int need, const C* tail, size_t tailChars)
{
    if (need <= capacity) {
        if (tailChars > 0) std::memmove(str + len, tail, tailChars * sizeof(C));
        return true;
    }
    C* buf = localAlloc<C>(need);
    if (!buf) return false;
    if (str && len > 0) std::memcpy(buf, str, static_cast<size_t>(len) * sizeof(C));
    if (tailChars > 0) std::memcpy(buf + len, tail, tailChars * sizeof(C));
    std::free(str);
    str = buf;
    capacity = need;
    return true;
}

template <class S>
static void localClear(S& t)
{
    std::free(t.str);
    t.str = nullptr;
    t.len = 0;
    t.capacity = 0;
}

// Drops the buffer but keeps len.
template <class S>
static void localClearBuf(S& t)
{
    std::free(t.str);
    t.str = nullptr;
    t.capacity = 0;
}

// A null or empty text empties the string (its buffer stays); its own text is kept as it is.
template <class S, class C>
static void localSet(S& t, const C* s)
{
    if (!s || !s[0]) {
        t.len = 0;
        if (t.str) t.str[0] = 0;
        return;
    }
    if (s == t.str) return;
    int n = static_cast<int>(LocalChars<C>::Length(s));
    if (!localFit(t.str, 0, t.capacity, n + 1, s, static_cast<size_t>(n) + 1)) return;
    t.len = n;
}

template <class S, class C>
static void localAppend(S& t, const C* s)
{
    if (!s || !s[0]) return;
    int n = static_cast<int>(LocalChars<C>::Length(s));
    if (!localFit(t.str, t.len, t.capacity, t.len + n + 1, s, static_cast<size_t>(n) + 1)) return;
    t.len += n;
}

template <class C>
static void localTrimText(C* str, int& len)
{
    if (str) len = localTrim(str, len);
}

// A null or empty text equals only an empty string; an empty string equals nothing else.
template <class C>
static bool localCompare(const C* str, int len, const C* s)
{
    if (!s || !s[0]) return len == 0;
    if (len == 0) return false;
    return LocalChars<C>::Order(str, s) == 0;
}

// ---- FXLongStr --------------------------------------------------------------------------

FXLongStr::FXLongStr() : str(nullptr), len(0), capacity(0) {}

FXLongStr::FXLongStr(const char* s) : FXLongStr()
{
    Set(s);
}

FXLongStr::~FXLongStr()
{
    Clear();
}

void FXLongStr::Clear()
{
    localClear(*this);
}

void FXLongStr::ClearBuf()
{
    localClearBuf(*this);
}

void FXLongStr::Set(const char* s)
{
    localSet(*this, s);
}

void FXLongStr::Append(const char* s)
{
    localAppend(*this, s);
}

void FXLongStr::TrimSpaces()
{
    localTrimText(str, len);
}

// Lowers by tolower in the current locale, not only A-Z.
void FXLongStr::ToLower()
{
    localToLower(str, len);
}

bool FXLongStr::Compare(const char* s) const
{
    return localCompare(str, len, s);
}

// Folds A-Z only and looks at no more than len + 1 characters.
bool FXLongStr::iCompare(const char* s) const
{
    if (!s || !s[0]) return len == 0;
    if (len == 0) return false;
    return localEqualNoCase(str, s, len + 1);
}

// ---- FXLongStrW -------------------------------------------------------------------------

FXLongStrW::FXLongStrW() : str(nullptr), len(0), capacity(0) {}

FXLongStrW::FXLongStrW(const wchar_t* s) : FXLongStrW()
{
    Set(s);
}

FXLongStrW::~FXLongStrW()
{
    Clear();
}

void FXLongStrW::Clear()
{
    localClear(*this);
}

void FXLongStrW::ClearBuf()
{
    localClearBuf(*this);
}

void FXLongStrW::Set(const wchar_t* s)
{
    localSet(*this, s);
}

void FXLongStrW::Append(const wchar_t* s)
{
    localAppend(*this, s);
}

// Grows by exactly one character (a zero character is appended and counted too).
void FXLongStrW::AppendChar(wchar_t c)
{
    if (!localFit(str, len, capacity, len + 2, static_cast<const wchar_t*>(nullptr), 0)) return;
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
    localTrimText(str, len);
}

void FXLongStrW::ToLower()
{
    localToLower(str, len);
}

bool FXLongStrW::Compare(const wchar_t* s) const
{
    return localCompare(str, len, s);
}

// Unlike the narrow one, a length below 1 (not only 0) gives false, and the characters are
// compared up to the terminators whatever len says.
bool FXLongStrW::iCompare(const wchar_t* s) const
{
    if (!s || !s[0]) return len == 0;
    if (len < 1) return false;
    return localEqualNoCase(str, s, INT_MAX);
}

// ---- converters -------------------------------------------------------------------------

// Converts src with convert(out, src, n) (mbstowcs or wcstombs). An invalid, empty or
// oversized text leaves str null and len 0.
template <class To, class From, class Convert>
static To* localConvert(To*& str, int& len, const From* src, Convert convert)
{
    std::free(str);
    str = nullptr;
    len = 0;
    if (!src) return str;
    size_t need = convert(nullptr, src, 0);
    if (need == static_cast<size_t>(-1) || need == 0 || need > 0x3fffffff) return str;
    To* buf = static_cast<To*>(std::malloc((need + 1) * sizeof(To)));
    if (!buf) return str;
    size_t got = convert(buf, src, need + 1);
    if (got == static_cast<size_t>(-1) || got == 0 || got > need) {
        std::free(buf);
        return str;
    }
    buf[got] = 0;
    str = buf;
    len = static_cast<int>(got);
    return str;
}

FXConvertW::FXConvertW(const char* src) : str(nullptr), len(0)
{
    Convert(src);
}

FXConvertW::~FXConvertW()
{
    std::free(str);
}

wchar_t* FXConvertW::Convert(const char* src)
{
    return localConvert(str, len, src, LocalChars<char>::ToWide);
}

FXConvertC::FXConvertC(const wchar_t* src) : str(nullptr), len(0)
{
    Convert(src);
}

FXConvertC::~FXConvertC()
{
    std::free(str);
}

char* FXConvertC::Convert(const wchar_t* src)
{
    return localConvert(str, len, src, LocalChars<wchar_t>::ToNarrow);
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
