// The program-wide trace log.
#include "base/trace.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/other.h"
#include "base/thread.h"

#define TRC_TEXT 4096

static std::atomic<bool> trcOn{false};
static FILE* trcFile = nullptr;
// Created with the first open and kept for the life of the process: a writer that saw the
// log open may still be waiting for the lock while another thread closes it.
static std::atomic<FXMUTEX> trcMutex{nullptr};
static char trcTrcText[TRC_TEXT + 1];
static char trcDynamicError[TRC_TEXT + 1];
static int trcTrcTextSize = 0;
static char trcTimeStr[1024];
static int trcTimeStrSize = 0;
static char trcThreadStr[1024];
static int trcThreadStrSize = 0;
static char trcLine[8 + sizeof(trcThreadStr) + sizeof(trcTimeStr) + TRC_TEXT + 1];

static int localFormat(char* buf, const char* format, va_list args)
{
    int n = std::vsnprintf(buf, TRC_TEXT + 1, format ? format : "", args);
    if (n < 0) {
        buf[0] = 0;
        return 0;
    }
    return n > TRC_TEXT ? TRC_TEXT : n;
}

static void localPrefixes()
{
    trcThreadStrSize = std::snprintf(trcThreadStr, sizeof(trcThreadStr), "%08x: ", fxGetCurrentThreadId());
    trcTimeStrSize = std::snprintf(trcTimeStr, sizeof(trcTimeStr), "[%.3f] ",
                                   static_cast<double>(static_cast<float>(fxGetTime())));
    if (trcThreadStrSize < 0) trcThreadStrSize = 0;
    if (trcTimeStrSize < 0) trcTimeStrSize = 0;
}

// Writes the pieces as one block and flushes. Called with the lock held.
static void localWriteLine(bool error, bool prefixes, const char* text, int size)
{
    int n = 0;
    if (error) {
        std::memcpy(trcLine, "#ERROR: ", 8);
        n = 8;
    }
    if (prefixes) {
        localPrefixes();
        std::memcpy(trcLine + n, trcThreadStr, trcThreadStrSize);
        n += trcThreadStrSize;
        std::memcpy(trcLine + n, trcTimeStr, trcTimeStrSize);
        n += trcTimeStrSize;
    }
    std::memcpy(trcLine + n, text, size);
    n += size;
    std::fwrite(trcLine, 1, n, trcFile);
    std::fflush(trcFile);
}

static void localWriteRaw(const char* text)
{
    std::fputs(text, trcFile);
}

#define TRC_DASHES "------------------------------------------------\n"

bool fxOpenTraces(const char* path)
{
    if (trcOn.load()) {
        FXMUTEX m = trcMutex.load();
        fxLock(m);
        if (trcOn.load() && trcFile) {
            localWriteRaw(TRC_DASHES);
            localWriteRaw("fxOpenTraces - attempt to open another traces\n");
            std::fprintf(trcFile, "               (filename:%s)\n", path ? path : "");
            localWriteRaw(TRC_DASHES "\n");
            std::fflush(trcFile);
        }
        fxUnlock(m);
        return false;
    }
    if (!path) return false;
    if (!trcMutex.load()) {
        FXMUTEX m = fxCreateMutex();
        if (!m) return false;
        trcMutex.store(m);
    }
    FILE* f = std::fopen(path, "w");
    if (!f) return false;
    FXMUTEX m = trcMutex.load();
    fxLock(m);
    trcFile = f;
    localWriteRaw(TRC_DASHES);
    std::fprintf(trcFile, " fxOpenTraces (filename:%s)\n", path);
    localWriteRaw(TRC_DASHES "\n");
    std::fflush(trcFile);
    trcOn.store(true);
    fxUnlock(m);
    return true;
}

bool fxTracesOpened()
{
    return trcOn.load();
}

void fxCloseTraces()
{
    if (!trcOn.load()) return;
    FXMUTEX m = trcMutex.load();
    fxLock(m);
    if (!trcOn.load()) {  // closed by another thread meanwhile
        fxUnlock(m);
        return;
    }
    trcOn.store(false);
    if (trcFile) {
        localWriteRaw("\n" TRC_DASHES " end of traces\n" TRC_DASHES "\n");
        std::fclose(trcFile);
        trcFile = nullptr;
    }
    fxUnlock(m);
}

static void localTrace(bool error, bool prefixes, const char* format, va_list args)
{
    FXMUTEX m = trcMutex.load();
    if (!trcOn.load() || !m) return;
    fxLock(m);
    if (trcOn.load() && trcFile) {
        trcTrcTextSize = localFormat(trcTrcText, format, args);
        localWriteLine(error, prefixes, trcTrcText, trcTrcTextSize);
    }
    fxUnlock(m);
}

void trc(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    localTrace(false, true, format, args);
    va_end(args);
}

void trc1(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    localTrace(false, false, format, args);
    va_end(args);
}

void err(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    localTrace(true, true, format, args);
    va_end(args);
}

// There is no message box here: the message goes to standard error as "Error: <message>",
// with a line end added when the message has none. Returns 1, the box's OK answer.
int errmsg(const char* format, ...)
{
    FXMUTEX m = trcMutex.load();
    fxLock(m);  // the shared buffer; no lock exists before the first open
    va_list args;
    va_start(args, format);
    int n = localFormat(trcDynamicError, format, args);
    va_end(args);
    if (trcOn.load() && trcFile) localWriteLine(true, true, trcDynamicError, n);
    std::fprintf(stderr, "Error: %s%s", trcDynamicError,
                 (n > 0 && trcDynamicError[n - 1] == '\n') ? "" : "\n");
    std::fflush(stderr);
    fxUnlock(m);
    return 1;
}
