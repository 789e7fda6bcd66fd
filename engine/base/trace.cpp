// The program-wide trace log, and the last error text of each thread.
#include "base/trace.h"

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/fileio.h"
#include "base/other.h"
#include "base/thread.h"

#define LOCAL_TEXT 4096

static std::atomic<bool> localOn{false};
static FILE* localFile = nullptr;
static char localPath[1100];       // the open log's path, for messages about it
static bool localWriteFailed = false;  // a write failed and standard error was told
// Created with the first open and kept for the life of the process: a writer that saw the
// log open may still be waiting for the lock while another thread closes it.
static std::atomic<FXMUTEX> localMutex{nullptr};
static char localText[LOCAL_TEXT + 1];
static char localMessageText[LOCAL_TEXT + 1];
static int localTextSize = 0;
static char localTimeStr[1024];
static int localTimeStrSize = 0;
static char localThreadStr[1024];
static int localThreadStrSize = 0;
// The text of the last err or errmsg on this thread, whether or not a log is open.
static thread_local char localLastError[LOCAL_TEXT + 1];
static char localLine[8 + sizeof(localThreadStr) + sizeof(localTimeStr) + LOCAL_TEXT + 1];

static int localFormat(char* buf, const char* format, va_list args)
{
    int n = std::vsnprintf(buf, LOCAL_TEXT + 1, format ? format : "", args);
    if (n < 0) {
        buf[0] = 0;
        return 0;
    }
    return n > LOCAL_TEXT ? LOCAL_TEXT : n;
}

static void localPrefixes()
{
    localThreadStrSize =
        std::snprintf(localThreadStr, sizeof(localThreadStr), "%08x: ", fxGetCurrentThreadId());
    localTimeStrSize = std::snprintf(localTimeStr, sizeof(localTimeStr), "[%.3f] ",
                                     static_cast<double>(static_cast<float>(fxGetTime())));
    if (localThreadStrSize < 0) localThreadStrSize = 0;
    if (localTimeStrSize < 0) localTimeStrSize = 0;
}

// Writes the pieces as one block and flushes. Called with the lock held.
static void localWriteLine(bool error, bool prefixes, const char* text, int size)
{
    int n = 0;
    if (error) {
        std::memcpy(localLine, "#ERROR: ", 8);
        n = 8;
    }
    if (prefixes) {
        localPrefixes();
        std::memcpy(localLine + n, localThreadStr, localThreadStrSize);
        n += localThreadStrSize;
        std::memcpy(localLine + n, localTimeStr, localTimeStrSize);
        n += localTimeStrSize;
    }
    std::memcpy(localLine + n, text, size);
    n += size;
    std::fwrite(localLine, 1, n, localFile);
    std::fflush(localFile);
    if (std::ferror(localFile)) {
        // A full file system, mostly: said once on standard error; later lines are tried again.
        if (!localWriteFailed)
            std::fprintf(stderr, "Error: trace log %s: can't write (%s); lines are missing from it from here on\n",
                         localPath, std::strerror(errno));
        localWriteFailed = true;
        std::clearerr(localFile);
    }
}

static void localWriteRaw(const char* text)
{
    std::fputs(text, localFile);
}

#define LOCAL_DASHES "------------------------------------------------\n"

bool fxOpenTraces(const char* path)
{
    if (localOn.load()) {
        FXMUTEX m = localMutex.load();
        fxLock(m);
        if (localOn.load() && localFile) {
            localWriteRaw(LOCAL_DASHES);
            localWriteRaw("fxOpenTraces - attempt to open another traces\n");
            std::fprintf(localFile, "               (filename:%s)\n", path ? path : "");
            localWriteRaw(LOCAL_DASHES "\n");
            std::fflush(localFile);
        }
        fxUnlock(m);
        return false;
    }
    if (!path || !path[0]) return false;  // no place for a log: none
    if (!localMutex.load()) {
        FXMUTEX m = fxCreateMutex();
        if (!m) return false;
        localMutex.store(m);
    }
    // Never through a link, never into another user's file: a log in a shared directory
    // could otherwise be aimed at any file of the user's. No log is better than that.
    FILE* f = fxOpenOwnFileForWriting(path, "trace log");
    if (!f) {
        errmsg("%s; no trace log this run\n", fxLastError());
        return false;
    }
    FXMUTEX m = localMutex.load();
    fxLock(m);
    localFile = f;
    std::snprintf(localPath, sizeof(localPath), "%s", path);
    localWriteFailed = false;
    localWriteRaw(LOCAL_DASHES);
    std::fprintf(localFile, " fxOpenTraces (filename:%s)\n", path);
    localWriteRaw(LOCAL_DASHES "\n");
    std::fflush(localFile);
    if (std::ferror(localFile)) {
        int e = errno;
        std::fclose(localFile);
        localFile = nullptr;
        fxUnlock(m);
        errmsg("trace log %s: can't write (%s)%s; no trace log this run\n", path, std::strerror(e),
               e == ENOSPC ? ": its file system is full" : "");
        return false;
    }
    localOn.store(true);
    fxUnlock(m);
    return true;
}

bool fxTracesOpened()
{
    return localOn.load();
}

void fxCloseTraces()
{
    if (!localOn.load()) return;
    FXMUTEX m = localMutex.load();
    fxLock(m);
    if (!localOn.load()) {  // closed by another thread meanwhile
        fxUnlock(m);
        return;
    }
    localOn.store(false);
    if (localFile) {
        localWriteRaw("\n" LOCAL_DASHES " end of traces\n" LOCAL_DASHES "\n");
        std::fclose(localFile);
        localFile = nullptr;
    }
    fxUnlock(m);
}

static void localTrace(bool prefixes, const char* format, va_list args)
{
    FXMUTEX m = localMutex.load();
    if (!localOn.load() || !m) return;
    fxLock(m);
    if (localOn.load() && localFile) {
        localTextSize = localFormat(localText, format, args);
        localWriteLine(false, prefixes, localText, localTextSize);
    }
    fxUnlock(m);
}

void trc(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    localTrace(true, format, args);
    va_end(args);
}

void trc1(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    localTrace(false, format, args);
    va_end(args);
}

// Keeps the message as the thread's last error, without its line ends.
static void localKeepError(const char* text, int size)
{
    while (size > 0 && (text[size - 1] == '\n' || text[size - 1] == '\r')) size--;
    std::memcpy(localLastError, text, size);
    localLastError[size] = 0;
}

const char* fxLastError()
{
    return localLastError;
}

void fxClearLastError()
{
    localLastError[0] = 0;
}

void err(const char* format, ...)
{
    char text[LOCAL_TEXT + 1];
    va_list args;
    va_start(args, format);
    int n = localFormat(text, format, args);
    va_end(args);
    localKeepError(text, n);
    FXMUTEX m = localMutex.load();
    if (!localOn.load() || !m) return;
    fxLock(m);
    if (localOn.load() && localFile) localWriteLine(true, true, text, n);
    fxUnlock(m);
}

// There is no message box here: the message goes to standard error as "Error: <message>",
// with a line end added when the message has none. Returns 1, the box's OK answer.
int errmsg(const char* format, ...)
{
    FXMUTEX m = localMutex.load();
    fxLock(m);  // the shared buffer; no lock exists before the first open
    va_list args;
    va_start(args, format);
    int n = localFormat(localMessageText, format, args);
    va_end(args);
    localKeepError(localMessageText, n);
    if (localOn.load() && localFile) localWriteLine(true, true, localMessageText, n);
    std::fprintf(stderr, "Error: %s%s", localMessageText,
                 (n > 0 && localMessageText[n - 1] == '\n') ? "" : "\n");
    std::fflush(stderr);
    fxUnlock(m);
    return 1;
}
