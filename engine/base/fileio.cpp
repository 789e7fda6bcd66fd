// Little-endian integer words and remaining-size checks.
#include "base/fileio.h"

#include <cstdint>

bool fxReadInt32(FILE* f, int* v)
{
    unsigned char b[4];
    if (!f || std::fread(b, 1, 4, f) != 4) {
        if (v) *v = 0;
        return false;
    }
    uint32_t u = static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
                 (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
    if (v) *v = static_cast<int32_t>(u);
    return true;
}

bool fxWriteInt32(FILE* f, int v)
{
    if (!f) return false;
    uint32_t u = static_cast<uint32_t>(v);
    unsigned char b[4] = {static_cast<unsigned char>(u), static_cast<unsigned char>(u >> 8),
                          static_cast<unsigned char>(u >> 16), static_cast<unsigned char>(u >> 24)};
    return std::fwrite(b, 1, 4, f) == 4;
}

long long fxFileRemaining(FILE* f)
{
    if (!f) return -1;
    long pos = std::ftell(f);
    if (pos < 0) return -1;
    if (std::fseek(f, 0, SEEK_END) != 0) return -1;
    long end = std::ftell(f);
    std::fseek(f, pos, SEEK_SET);
    if (end < pos) return -1;
    return static_cast<long long>(end) - pos;
}

bool fxFileMayHold(FILE* f, long long bytes)
{
    if (bytes <= 65536) return bytes >= 0;
    long long left = fxFileRemaining(f);
    return left < 0 || bytes <= left;
}
