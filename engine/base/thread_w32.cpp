// Recursive locks (critical sections) and threads on Win32.
#include "base/thread.h"

#include <windows.h>

#include <cstdlib>
#include <new>

#include "base/trace.h"

// ---- locks ------------------------------------------------------------------------------

struct fxMutexRec {
    CRITICAL_SECTION section;  // recursive by nature
};

FXMUTEX fxCreateMutex()
{
    fxMutexRec* m = new (std::nothrow) fxMutexRec;
    if (!m) return nullptr;
    InitializeCriticalSection(&m->section);
    return m;
}

void fxDestroyMutex(FXMUTEX m)
{
    if (!m) return;
    DeleteCriticalSection(&m->section);
    delete m;
}

bool fxTryLock(FXMUTEX m)
{
    return m && TryEnterCriticalSection(&m->section) != 0;
}

void fxLock(FXMUTEX m)
{
    if (m) EnterCriticalSection(&m->section);
}

void fxUnlock(FXMUTEX m)
{
    if (m) LeaveCriticalSection(&m->section);
}

// ---- threads ----------------------------------------------------------------------------
// The thread's own start block (entry and argument) is freed by the thread itself, so a thread
// that outlives its record touches nothing of the record.

struct fxThreadRec {
    FXThreadEntry entry;
    void* argument;
    HANDLE handle;    // null after the thread was ended and closed
    unsigned int id;  // 0 after the thread was ended and closed
};

struct localThreadStart {
    FXThreadEntry entry;
    void* argument;
};

unsigned int fxGetCurrentThreadId()
{
    return static_cast<unsigned int>(GetCurrentThreadId());
}

static DWORD WINAPI localThreadBody(LPVOID p)
{
    localThreadStart start = *static_cast<localThreadStart*>(p);
    std::free(p);
    if (start.entry) start.entry(start.argument);
    return 0;
}

FXTHREAD fxCreateThread(FXThreadEntry entry, void* argument)
{
    fxThreadRec* t = static_cast<fxThreadRec*>(std::calloc(1, sizeof(fxThreadRec)));
    if (!t) return nullptr;
    localThreadStart* start = static_cast<localThreadStart*>(std::malloc(sizeof(localThreadStart)));
    if (!start) {
        std::free(t);
        return nullptr;
    }
    t->entry = start->entry = entry;
    t->argument = start->argument = argument;
    DWORD id = 0;
    t->handle = CreateThread(nullptr, 0, localThreadBody, start, 0, &id);
    if (!t->handle) {
        std::free(start);
        std::free(t);
        return nullptr;
    }
    t->id = static_cast<unsigned int>(id);
    return t;
}

bool fxWaitThread(FXTHREAD t, double seconds)
{
    if (!t || !t->handle || t->id == 0) return true;
    DWORD ms = INFINITE;
    if (seconds < 100000.0) ms = fxWaitMilliseconds(seconds);
    return WaitForSingleObject(t->handle, ms) == WAIT_OBJECT_0;
}

// TerminateThread would leave the locks the thread holds (the environment's, the trace log's)
// taken for ever and its stack never freed. As on POSIX, a thread that still runs is let go
// (its handle closed) with an error line; the program only gets here after an unbounded wait.
void fxTerminateThread(FXTHREAD t)
{
    if (!t || !t->handle || t->id == 0) return;
    if (!fxWaitThread(t, 0.0)) err("fxTerminateThread: thread %08x still runs; detached and left running\n", t->id);
    CloseHandle(t->handle);
    t->handle = nullptr;
    t->id = 0;
}

void fxDestroyThread(FXTHREAD t)
{
    if (!t) return;
    fxTerminateThread(t);
    std::free(t);
}

// Normal, time-critical and lowest.
void fxSetThreadPriority(FXTHREAD t, int level)
{
    if (!t || !t->handle || t->id == 0) return;
    int p = level > 0 ? THREAD_PRIORITY_TIME_CRITICAL : (level < 0 ? THREAD_PRIORITY_LOWEST : THREAD_PRIORITY_NORMAL);
    if (!SetThreadPriority(t->handle, p)) trc("fxSetThreadPriority(%d): not granted (%lu)\n", level, GetLastError());
}
