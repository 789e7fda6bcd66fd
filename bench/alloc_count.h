// A counting allocator for the benchmarks: malloc, calloc, realloc (and so operator new) are
// interposed and counted on the calling thread while counting is switched on, then handed to
// glibc. Include it in exactly one file of a benchmark program.
#pragma once
#include <cstddef>

extern "C" {
void* __libc_malloc(size_t n);
void* __libc_calloc(size_t n, size_t size);
void* __libc_realloc(void* p, size_t n);
void __libc_free(void* p);
}

namespace fxbench {
inline thread_local bool tCounting = false;
inline thread_local long tAllocations = 0;

// Counts the allocations made on this thread while it lives.
class AllocationCount {
public:
    AllocationCount() : start(tAllocations) { tCounting = true; }
    ~AllocationCount() { tCounting = false; }
    long Count() const { return tAllocations - start; }

private:
    long start;
};
}  // namespace fxbench

extern "C" {
void* malloc(size_t n)
{
    if (fxbench::tCounting) fxbench::tAllocations++;
    return __libc_malloc(n);
}
void* calloc(size_t n, size_t size)
{
    if (fxbench::tCounting) fxbench::tAllocations++;
    return __libc_calloc(n, size);
}
void* realloc(void* p, size_t n)
{
    if (fxbench::tCounting) fxbench::tAllocations++;
    return __libc_realloc(p, n);
}
void free(void* p)
{
    __libc_free(p);
}
}
