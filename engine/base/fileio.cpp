// Little-endian integer words, remaining-size checks, bounded whole-file and block reads, and
// what safe saves do the same on every platform.
#include "base/fileio.h"

#include <climits>
#include <cstdint>
#include <cstdlib>

#include "base/arrays.h"
#include "base/fileio_internal.h"
#include "base/trace.h"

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

bool fxFileMayHold(FILE* f, long long bytes)
{
    if (bytes <= 65536) return bytes >= 0;
    long long left = fxFileRemaining(f);
    return left < 0 || bytes <= left;
}

// Grows out to hold want bytes (and a terminator when asked); false when that fails.
static bool localReserve(FXMemory* out, long long want)
{
    if (want > INT_MAX) return false;
    out->Realloc(static_cast<int>(want));
    return out->capacity >= want;
}

bool fxReadGrowing(FILE* f, long long bytes, FXMemory* out)
{
    if (!out) return false;
    out->DestroyBuf();
    out->itemSize = 1;
    if (!f || bytes < 0 || bytes > INT_MAX) return false;
    if (bytes == 0) return true;
    long long left = fxFileRemaining(f);
    if (left >= 0 && bytes > left) return false;
    // A stream that vouches for the bytes gets one allocation; any other grows with the data.
    long long cap = left >= 0 ? bytes : (bytes < FX_STREAM_BLOCK ? bytes : FX_STREAM_BLOCK);
    while (out->count < bytes) {
        if (!localReserve(out, cap)) break;
        char* at = static_cast<char*>(out->data) + out->count;
        size_t want = static_cast<size_t>(cap - out->count);
        size_t got = std::fread(at, 1, want, f);
        out->count += static_cast<int>(got);
        if (got != want) break;
        cap = cap > bytes / 2 ? bytes : cap * 2;
    }
    if (out->count == bytes) return true;
    out->DestroyBuf();
    return false;
}

bool fxReadFileLimited(const char* path, long long limit, const char* who, FXMemory* out)
{
    if (!out) return false;
    out->DestroyBuf();
    out->itemSize = 1;
    if (!who) who = "file";
    FILE* f = fxOpenRegular(path, who);
    if (!f) return false;
    long long size = fxFileRemaining(f);
    bool ok = size >= 0 && size <= limit && limit < INT_MAX;
    if (!ok) {
        err("%s %s: %lld bytes, more than the %lld bytes taken\n", who, path, size, limit);
    }
    // The file is read to its real end, whatever its size said: a file that shrank gives
    // fewer bytes, one that grows past the limit is refused.
    long long cap = (size < FX_STREAM_BLOCK ? FX_STREAM_BLOCK : size) + 1;
    while (ok) {
        if (cap > limit + 1) cap = limit + 1;
        if (!localReserve(out, cap)) {
            err("%s %s: out of memory\n", who, path);
            ok = false;
            break;
        }
        char* at = static_cast<char*>(out->data) + out->count;
        size_t want = static_cast<size_t>(cap - out->count);
        size_t got = std::fread(at, 1, want, f);
        out->count += static_cast<int>(got);
        if (got < want) {
            if (std::ferror(f)) {
                err("%s %s: read error\n", who, path);
                ok = false;
            }
            break;
        }
        if (out->count > limit) {
            err("%s %s: grew beyond the %lld bytes taken\n", who, path, limit);
            ok = false;
            break;
        }
        cap *= 2;
    }
    std::fclose(f);
    if (ok && localReserve(out, static_cast<long long>(out->count) + 1)) {
        static_cast<char*>(out->data)[out->count] = 0;
        return true;
    }
    out->DestroyBuf();
    return false;
}

// The platform steps (removing the temporary file, syncing the data, putting the file in
// place) are in fileio_posix.cpp and fileio_w32.cpp, with Begin.
FXSafeSave::FXSafeSave() : file(nullptr), target(nullptr), temp(nullptr), who(nullptr), mode(-1) {}

FXSafeSave::~FXSafeSave()
{
    Abort();
}

void FXSafeSave::Abort()
{
    if (file) std::fclose(file);
    file = nullptr;
    if (temp) localRemoveSaveTemp(temp);
    std::free(temp);
    std::free(target);
    std::free(who);
    temp = target = who = nullptr;
    mode = -1;
}

bool FXSafeSave::Commit()
{
    if (!file || !temp || !target) {
        err("%s: nothing to commit\n", who ? who : "save");
        Abort();
        return false;
    }
    const char* w = who ? who : "save";
    bool ok = std::fflush(file) == 0 && !std::ferror(file);
    ok = localSyncSave(file) && ok;
    ok = std::fclose(file) == 0 && ok;
    file = nullptr;
    if (!ok) {
        err("%s %s: writing failed\n", w, target);
        Abort();
        return false;
    }
    if (!localPutSaveInPlace(temp, target, mode, w)) {
        Abort();
        return false;
    }
    std::free(temp);
    temp = nullptr;
    Abort();
    return true;
}
