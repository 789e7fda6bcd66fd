// Recursive locks and threads behind opaque handles.
#pragma once

typedef struct fxMutexRec* FXMUTEX;    // null: no lock
typedef struct fxThreadRec* FXTHREAD;  // null: no thread
typedef void (*FXThreadEntry)(void* argument);

FXMUTEX fxCreateMutex();
void fxDestroyMutex(FXMUTEX m);
bool fxTryLock(FXMUTEX m);
void fxLock(FXMUTEX m);
void fxUnlock(FXMUTEX m);

FXTHREAD fxCreateThread(FXThreadEntry entry, void* argument);
bool fxWaitThread(FXTHREAD t, double seconds);  // true: ended; seconds >= 100000 waits forever
// The whole milliseconds a bounded fxWaitThread waits: truncated, not rounded; 0 for negative
// or NaN times (only for seconds below 100000).
unsigned int fxWaitMilliseconds(double seconds);
void fxTerminateThread(FXTHREAD t);             // a thread that still runs is detached, not killed
void fxDestroyThread(FXTHREAD t);
void fxSetThreadPriority(FXTHREAD t, int level);  // 0 normal, > 0 raised, < 0 lowered (nice 0, -10, 10)

unsigned int fxGetCurrentThreadId();  // the kernel's id of the calling thread
