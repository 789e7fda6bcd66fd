// Recursive locks and threads on pthreads.
#include "base/thread.h"

#include <pthread.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <new>

#include "base/trace.h"

// ---- locks ------------------------------------------------------------------------------

struct fxMutexRec {
    pthread_mutex_t mutex;
};

FXMUTEX fxCreateMutex()
{
    fxMutexRec* m = new (std::nothrow) fxMutexRec;
    if (!m) return nullptr;
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    int rc = pthread_mutex_init(&m->mutex, &attr);
    pthread_mutexattr_destroy(&attr);
    if (rc != 0) {
        delete m;
        return nullptr;
    }
    return m;
}

void fxDestroyMutex(FXMUTEX m)
{
    if (!m) return;
    pthread_mutex_destroy(&m->mutex);
    delete m;
}

bool fxTryLock(FXMUTEX m)
{
    return m && pthread_mutex_trylock(&m->mutex) == 0;
}

void fxLock(FXMUTEX m)
{
    if (m) pthread_mutex_lock(&m->mutex);
}

void fxUnlock(FXMUTEX m)
{
    if (m) pthread_mutex_unlock(&m->mutex);
}

// ---- threads ----------------------------------------------------------------------------
// The thread and its record share a small control block: the body publishes its kernel id
// when it starts and signals when entry() has returned, which gives timed waits. Whichever
// of the two lets go last frees the block, so a thread that outlives its record is safe.

struct localThreadCtl {
    pthread_mutex_t mutex;
    pthread_cond_t cond;  // on CLOCK_MONOTONIC
    FXThreadEntry entry;
    void* argument;
    unsigned int tid;
    bool started;
    bool done;
    int refs;
};

struct fxThreadRec {
    FXThreadEntry entry;
    void* argument;
    pthread_t handle;
    bool hasHandle;   // false after the thread was ended and closed
    unsigned int id;  // 0 after the thread was ended and closed
    localThreadCtl* ctl;
};

unsigned int fxGetCurrentThreadId()
{
    return static_cast<unsigned int>(gettid());
}

static void localReleaseCtl(localThreadCtl* c)
{
    pthread_mutex_lock(&c->mutex);
    bool last = --c->refs == 0;
    pthread_mutex_unlock(&c->mutex);
    if (!last) return;
    pthread_cond_destroy(&c->cond);
    pthread_mutex_destroy(&c->mutex);
    std::free(c);
}

static void* localThreadBody(void* p)
{
    localThreadCtl* c = static_cast<localThreadCtl*>(p);
    pthread_mutex_lock(&c->mutex);
    c->tid = fxGetCurrentThreadId();
    c->started = true;
    pthread_cond_broadcast(&c->cond);
    pthread_mutex_unlock(&c->mutex);

    if (c->entry) c->entry(c->argument);

    pthread_mutex_lock(&c->mutex);
    c->done = true;
    pthread_cond_broadcast(&c->cond);
    pthread_mutex_unlock(&c->mutex);
    localReleaseCtl(c);
    return nullptr;
}

FXTHREAD fxCreateThread(FXThreadEntry entry, void* argument)
{
    fxThreadRec* t = static_cast<fxThreadRec*>(std::calloc(1, sizeof(fxThreadRec)));
    if (!t) return nullptr;
    localThreadCtl* c = static_cast<localThreadCtl*>(std::calloc(1, sizeof(localThreadCtl)));
    if (!c) {
        std::free(t);
        return nullptr;
    }
    pthread_condattr_t cattr;
    pthread_condattr_init(&cattr);
    pthread_condattr_setclock(&cattr, CLOCK_MONOTONIC);
    bool ok = pthread_mutex_init(&c->mutex, nullptr) == 0;
    if (ok && pthread_cond_init(&c->cond, &cattr) != 0) {
        pthread_mutex_destroy(&c->mutex);
        ok = false;
    }
    pthread_condattr_destroy(&cattr);
    if (!ok) {
        std::free(c);
        std::free(t);
        return nullptr;
    }
    t->entry = entry;
    t->argument = argument;
    c->entry = entry;
    c->argument = argument;
    c->refs = 2;
    if (pthread_create(&t->handle, nullptr, localThreadBody, c) != 0) {
        pthread_cond_destroy(&c->cond);
        pthread_mutex_destroy(&c->mutex);
        std::free(c);
        std::free(t);
        return nullptr;
    }
    pthread_mutex_lock(&c->mutex);
    while (!c->started) pthread_cond_wait(&c->cond, &c->mutex);
    t->id = c->tid;
    pthread_mutex_unlock(&c->mutex);
    t->hasHandle = true;
    t->ctl = c;
    return t;
}

bool fxWaitThread(FXTHREAD t, double seconds)
{
    if (!t || !t->hasHandle || t->id == 0 || !t->ctl) return true;
    localThreadCtl* c = t->ctl;
    pthread_mutex_lock(&c->mutex);
    if (seconds >= 100000.0) {
        while (!c->done) pthread_cond_wait(&c->cond, &c->mutex);
    } else {
        long long ms = fxWaitMilliseconds(seconds);
        struct timespec deadline;
        clock_gettime(CLOCK_MONOTONIC, &deadline);
        deadline.tv_sec += static_cast<time_t>(ms / 1000);
        deadline.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
        if (deadline.tv_nsec >= 1000000000L) {
            deadline.tv_sec += 1;
            deadline.tv_nsec -= 1000000000L;
        }
        while (!c->done) {
            int rc = pthread_cond_timedwait(&c->cond, &c->mutex, &deadline);
            if (rc == ETIMEDOUT) break;
        }
    }
    bool done = c->done;
    pthread_mutex_unlock(&c->mutex);
    return done;
}

// POSIX offers no safe forced end of a thread: cancelling it could leave the locks it holds
// (the environment's, the trace log's) taken for ever. A thread that still runs is detached
// and left to finish on its own, with an error line; the program only gets here after an
// unbounded wait, so the case does not arise in the show.
void fxTerminateThread(FXTHREAD t)
{
    if (!t || !t->hasHandle || t->id == 0) return;
    if (fxWaitThread(t, 0.0)) {
        pthread_join(t->handle, nullptr);
    } else {
        err("fxTerminateThread: thread %08x still runs; detached and left running\n", t->id);
        pthread_detach(t->handle);
    }
    if (t->ctl) localReleaseCtl(t->ctl);
    t->ctl = nullptr;
    t->hasHandle = false;
    t->id = 0;
}

void fxDestroyThread(FXTHREAD t)
{
    if (!t) return;
    fxTerminateThread(t);
    std::free(t);
}

// Normal 0, time-critical -10, lowest 10 as the thread's nice value. Raising needs
// CAP_SYS_NICE; without it the call fails softly with a trace line.
void fxSetThreadPriority(FXTHREAD t, int level)
{
    if (!t || !t->hasHandle || t->id == 0 || !t->ctl) return;
    int nice = level > 0 ? -10 : (level < 0 ? 10 : 0);
    localThreadCtl* c = t->ctl;
    pthread_mutex_lock(&c->mutex);  // the id stays the thread's own while it has not ended
    int rc = c->done ? 0 : setpriority(PRIO_PROCESS, static_cast<id_t>(t->id), nice);
    pthread_mutex_unlock(&c->mutex);
    if (rc != 0) trc("fxSetThreadPriority(%d): nice %d not granted\n", level, nice);
}
