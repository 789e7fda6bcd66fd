// Fixed-capacity value string, heap strings, narrow/wide converters.
#pragma once
#include <cstdarg>
#include <cstdio>
#include <cwchar>

#define FXSTR_CAPACITY 1023  // characters; the buffer holds one more for the terminator

#if defined(__GNUC__)
#define FXSTR_PRINTF __attribute__((format(printf, 2, 3)))
#else
#define FXSTR_PRINTF
#endif

int localTrimSpaces(char* s, int len);
int localTrimSpacesW(wchar_t* s, int len);

// Reads a decimal int the way "%d" does (leading white space, a sign, digits; what follows is
// ignored). False when there are no digits or the number does not fit an int.
bool fxParseInt(const char* text, int* out);

class FXStr {
public:
    char str[FXSTR_CAPACITY + 1];  // always terminated at str[len]
    int len;

    FXStr();
    FXStr(const char* s);

    void Clear();
    void Set(const char* s);
    void Append(const char* s);
    void AppendChar(char c);
    void InsertChar(char c);
    void RemoveLast();
    int Format(const char* fmt, ...) FXSTR_PRINTF;
    int FormatV(const char* fmt, va_list args);
    void TrimSpaces();
    void ToLower();
    void ToUpper();
    void ExchangeChars(char from, char to);

    bool IsEmpty() const { return len == 0; }
    bool Compare(const char* s) const;
    bool nCompare(const char* s, int n) const;
    bool iCompare(const char* s) const;

    void Save(FILE* f) const;
    bool Load(FILE* f);
    void SaveShortPath(FILE* f, const char* baseDir) const;

    operator const char*() const { return str; }
};

class FXLongStr {
public:
    char* str;
    int len;
    int capacity;  // characters, terminator included; 0 without buffer

    FXLongStr();
    FXLongStr(const char* s);
    ~FXLongStr();
    FXLongStr(const FXLongStr&) = delete;
    FXLongStr& operator=(const FXLongStr&) = delete;

    void Clear();
    void ClearBuf();
    void Set(const char* s);
    void Append(const char* s);
    void TrimSpaces();
    void ToLower();
    bool IsEmpty() const { return len == 0; }
    bool Compare(const char* s) const;
    bool iCompare(const char* s) const;
};

class FXLongStrW {
public:
    wchar_t* str;
    int len;
    int capacity;

    FXLongStrW();
    FXLongStrW(const wchar_t* s);
    ~FXLongStrW();
    FXLongStrW(const FXLongStrW&) = delete;
    FXLongStrW& operator=(const FXLongStrW&) = delete;

    void Clear();
    void ClearBuf();
    void Set(const wchar_t* s);
    void Append(const wchar_t* s);
    void AppendChar(wchar_t c);
    void RemoveLast();
    void TrimSpaces();
    void ToLower();
    bool IsEmpty() const { return len == 0; }
    bool Compare(const wchar_t* s) const;
    bool iCompare(const wchar_t* s) const;
};

class FXConvertW {  // narrow to wide
public:
    wchar_t* str;
    int len;
    FXConvertW() : str(nullptr), len(0) {}
    explicit FXConvertW(const char* src);
    ~FXConvertW();
    FXConvertW(const FXConvertW&) = delete;
    FXConvertW& operator=(const FXConvertW&) = delete;
    wchar_t* Convert(const char* src);
};

class FXConvertC {  // wide to narrow
public:
    char* str;
    int len;
    FXConvertC() : str(nullptr), len(0) {}
    explicit FXConvertC(const wchar_t* src);
    ~FXConvertC();
    FXConvertC(const FXConvertC&) = delete;
    FXConvertC& operator=(const FXConvertC&) = delete;
    char* Convert(const wchar_t* src);
};
