// Fuzzes the string and array readers over one stream, and the path helpers over its text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/arrays.h"
#include "base/paths.h"
#include "base/strings.h"

namespace {

// Drives the readers and the path helpers with the same bytes and traps when a result breaks its
// size rules. The first half treats the input as a stream of selector bytes, each followed by
// whatever its reader consumes; the second cuts it into two strings. Values read go into this
// volatile sum, so the compiler can't drop the reads that a memory checker should see.
volatile unsigned sink;

void CheckStr(const FXStr& s)
{
    // The order matters: the range test keeps str[len] inside the buffer, and the terminator test
    // keeps strlen from running past it.
    if (s.len < 0 || s.len > FXSTR_CAPACITY || s.str[s.len] != 0 ||
        std::strlen(s.str) != static_cast<size_t>(s.len))
        __builtin_trap();
}

template <class A>
void CheckCounts(const A& a)
{
    if (a.count < 0 || a.count > a.capacity || (a.capacity > 0 && !a.items)) __builtin_trap();
}

void Readers(const uint8_t* data, size_t size)
{
    FILE* f = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (!f) return;
    FXStr s;
    FXArray a;
    FXStrArray sa;
    FXFloatArray fa;
    for (int step = 0; step < 64; step++) {
        int which = std::fgetc(f);
        if (which == EOF) break;
        // The low two bits pick the reader, so byte 6 loads a string array. The objects outlive
        // the step, so a later load meets one that is already filled.
        switch (which & 3) {
            case 0:
                s.Load(f);
                CheckStr(s);
                break;
            case 1:
                a.Load(f);
                CheckCounts(a);
                for (int i = 0; i < a.count; i++) sink = sink + static_cast<unsigned>(a.GetInt(i));
                break;
            case 2:
                sa.Load(f);
                CheckCounts(sa);
                for (int i = 0; i < sa.count; i++)
                    if (sa.items[i]) sink = sink + static_cast<unsigned>(std::strlen(sa.items[i]));
                break;
            case 3:
                fa.Load(f);
                CheckCounts(fa);
                // Adds the result of a comparison because converting a float outside the range of
                // unsigned is undefined.
                for (int i = 0; i < fa.count; i++) sink = sink + static_cast<unsigned>(fa.items[i] != 0.0f);
                break;
        }
    }
    std::fclose(f);
}

void Paths(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    size_t cut = text.find('\0');
    // The bytes "ab", 0, "cd", 0, "ef" give a = "ab" and b = "cd". Without a zero byte a takes
    // everything and b is empty.
    std::string a = text.substr(0, cut);
    std::string b = cut == std::string::npos ? std::string() : text.substr(cut + 1);
    b = b.substr(0, b.find('\0'));
    const char* r;
    r = fxCombinePaths(a.c_str(), b.c_str());
    if (r && std::strlen(r) > FX_PATH_CHARS) __builtin_trap();
    r = fxBuildRelativePath(a.c_str(), size & 1, b.c_str(), size & 2);
    // The function may hand back b's own pointer, whose length follows the input, so the limit
    // applies only to other results.
    if (r != b.c_str() && std::strlen(r) > FX_PATH_CHARS) __builtin_trap();
    r = fxChangeExt(a.c_str(), b.c_str());
    if (std::strlen(r) >= FX_PATH_BUF) __builtin_trap();
    r = fxAppenfFname(a.c_str(), b.c_str());
    if (std::strlen(r) >= FX_PATH_BUF) __builtin_trap();
    sink = sink + static_cast<unsigned>(std::strlen(fxGetFilename(a.c_str())));
    fxSetTypePath(1, a.c_str());
    if (std::strlen(fxGetTypePath(1)) > FX_PATH_CHARS + 1) __builtin_trap();
    FXStr s(a.c_str());
    s.Append(b.c_str());
    s.TrimSpaces();
    CheckStr(s);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Readers(data, size);
    Paths(data, size);
    return 0;
}
