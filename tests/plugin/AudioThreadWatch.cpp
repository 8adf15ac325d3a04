// Replaced allocation and locking functions for the whole test binary; they
// count only on threads inside an AudioThreadWatch scope.

#include "AudioThreadWatch.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <new>
#include <pthread.h>

// AddressSanitizer and ThreadSanitizer replace the C allocator themselves
// (GCC says so with macros, clang with __has_feature). clang's ThreadSanitizer
// runtime, linked in statically, defines operator new and delete too: there
// the sanitizer's own allocation hooks count, malloc and new alike.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define DRV9_COUNT_MALLOC 0
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define DRV9_SANITIZER_HOOKS 1
#define DRV9_COUNT_MALLOC 0
#elif __has_feature(address_sanitizer)
#define DRV9_COUNT_MALLOC 0
#endif
#endif
#ifndef DRV9_COUNT_MALLOC
#define DRV9_COUNT_MALLOC 1
#endif
#ifndef DRV9_SANITIZER_HOOKS
#define DRV9_SANITIZER_HOOKS 0
#endif
#if DRV9_SANITIZER_HOOKS
#include <sanitizer/allocator_interface.h>
#endif

namespace
{
thread_local bool watched = false;
std::atomic<long> allocations { 0 }, frees { 0 }, mutexLocks { 0 };

inline void countAllocation()
{
    if (watched)
    {
        allocations.fetch_add (1, std::memory_order_relaxed);
        // To find the culprit: run under a debugger with this set.
        if (getenv ("DRV9_TRAP_AUDIO_ALLOCATION") != nullptr)
            __builtin_trap();
    }
}

inline void countFree (const void* p)
{
    if (watched && p != nullptr)
        frees.fetch_add (1, std::memory_order_relaxed);
}

#if ! DRV9_SANITIZER_HOOKS
// operator new/delete are built on malloc/free; while the malloc layer counts,
// the operator layer must not count the same call again.
inline void countOperatorAllocation()
{
    if (! DRV9_COUNT_MALLOC)
        countAllocation();
}

inline void countOperatorFree (const void* p)
{
    if (! DRV9_COUNT_MALLOC)
        countFree (p);
}

void* allocateOrThrow (std::size_t n)
{
    countOperatorAllocation();
    if (void* p = std::malloc (n == 0 ? 1 : n))
        return p;
    throw std::bad_alloc();
}

void* allocateAlignedOrThrow (std::size_t n, std::align_val_t alignment)
{
    countOperatorAllocation();
    void* p = nullptr;
    if (posix_memalign (&p, std::max ((std::size_t) alignment, sizeof (void*)), n == 0 ? 1 : n) == 0)
        return p;
    throw std::bad_alloc();
}
#endif
} // namespace

#if DRV9_SANITIZER_HOOKS
namespace
{
void onSanitizerMalloc (const volatile void*, std::size_t)
{
    countAllocation();
}
void onSanitizerFree (const volatile void* p)
{
    countFree (const_cast<const void*> (p));
}
[[maybe_unused]] const int sanitizerHooksInstalled =
    __sanitizer_install_malloc_and_free_hooks (onSanitizerMalloc, onSanitizerFree);
} // namespace
#else
void* operator new (std::size_t n) { return allocateOrThrow (n); }
void* operator new[] (std::size_t n) { return allocateOrThrow (n); }
void* operator new (std::size_t n, const std::nothrow_t&) noexcept
{
    countOperatorAllocation();
    return std::malloc (n == 0 ? 1 : n);
}
void* operator new[] (std::size_t n, const std::nothrow_t&) noexcept
{
    countOperatorAllocation();
    return std::malloc (n == 0 ? 1 : n);
}
void* operator new (std::size_t n, std::align_val_t a) { return allocateAlignedOrThrow (n, a); }
void* operator new[] (std::size_t n, std::align_val_t a) { return allocateAlignedOrThrow (n, a); }

void operator delete (void* p) noexcept { countOperatorFree (p); std::free (p); }
void operator delete[] (void* p) noexcept { countOperatorFree (p); std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { countOperatorFree (p); std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { countOperatorFree (p); std::free (p); }
// The sized forms are replaced too, also where this compiler has sized
// deallocation off (clang): a library built with it on (GoogleTest) calls
// them on blocks the operator new above took from malloc. <new> declares them
// only where the compiler has it on.
#ifndef __cpp_sized_deallocation
void operator delete (void* p, std::size_t) noexcept;
void operator delete[] (void* p, std::size_t) noexcept;
void operator delete (void* p, std::size_t, std::align_val_t) noexcept;
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept;
#endif
void operator delete (void* p, std::size_t) noexcept { countOperatorFree (p); std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { countOperatorFree (p); std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { countOperatorFree (p); std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { countOperatorFree (p); std::free (p); }
#endif

#if DRV9_COUNT_MALLOC
// The C allocator, found behind this binary with dlsym. dlsym may itself ask
// for memory before the real functions are known: a small static arena
// serves those calls, and free ignores its blocks.
namespace
{
using MallocFn = void* (*) (std::size_t);
using CallocFn = void* (*) (std::size_t, std::size_t);
using ReallocFn = void* (*) (void*, std::size_t);
using FreeFn = void (*) (void*);
using MemalignFn = int (*) (void**, std::size_t, std::size_t);
using AlignedAllocFn = void* (*) (std::size_t, std::size_t);

MallocFn realMalloc = nullptr;
CallocFn realCalloc = nullptr;
ReallocFn realRealloc = nullptr;
FreeFn realFree = nullptr;
MemalignFn realPosixMemalign = nullptr;
AlignedAllocFn realAlignedAlloc = nullptr;

alignas (16) char arena[16384];
std::size_t arenaUsed = 0;
bool resolving = false;

bool inArena (const void* p)
{
    return p >= arena && p < arena + sizeof (arena);
}

void* arenaAllocate (std::size_t n)
{
    n = (n + 15) & ~(std::size_t) 15;
    if (arenaUsed + n > sizeof (arena))
        return nullptr;
    void* p = arena + arenaUsed;
    arenaUsed += n;
    return p;
}

void resolve()
{
    if (realMalloc != nullptr || resolving)
        return;
    resolving = true;
    realCalloc = (CallocFn) dlsym (RTLD_NEXT, "calloc");
    realMalloc = (MallocFn) dlsym (RTLD_NEXT, "malloc");
    realRealloc = (ReallocFn) dlsym (RTLD_NEXT, "realloc");
    realFree = (FreeFn) dlsym (RTLD_NEXT, "free");
    realPosixMemalign = (MemalignFn) dlsym (RTLD_NEXT, "posix_memalign");
    realAlignedAlloc = (AlignedAllocFn) dlsym (RTLD_NEXT, "aligned_alloc");
    resolving = false;
}
} // namespace

extern "C"
{
void* malloc (std::size_t n)
{
    resolve();
    if (realMalloc == nullptr)
        return arenaAllocate (n);
    countAllocation();
    return realMalloc (n);
}

void* calloc (std::size_t count, std::size_t size)
{
    resolve();
    if (realCalloc == nullptr)
        return arenaAllocate (count * size); // static storage is zeroed
    countAllocation();
    return realCalloc (count, size);
}

void* realloc (void* p, std::size_t n)
{
    resolve();
    if (inArena (p) || realRealloc == nullptr)
    {
        void* q = malloc (n);
        if (q != nullptr && p != nullptr)
            std::memcpy (q, p, std::min (n, (std::size_t) (arena + sizeof (arena) - (char*) p)));
        return q;
    }
    countAllocation();
    return realRealloc (p, n);
}

void free (void* p)
{
    if (p == nullptr || inArena (p))
        return;
    resolve();
    countFree (p);
    realFree (p);
}

int posix_memalign (void** out, std::size_t alignment, std::size_t n)
{
    resolve();
    countAllocation();
    return realPosixMemalign (out, alignment, n);
}

void* aligned_alloc (std::size_t alignment, std::size_t n)
{
    resolve();
    countAllocation();
    return realAlignedAlloc (alignment, n);
}
}
#endif

// Resolved without a function-local static: its guard may itself take a mutex.
namespace
{
using LockFn = int (*) (pthread_mutex_t*);
std::atomic<LockFn> realLock { nullptr }, realTryLock { nullptr };

#if DRV9_SANITIZER_HOOKS
} // namespace
// clang's ThreadSanitizer runtime is part of this binary: its interceptors,
// which must see every lock, are the next functions, not the C library's.
extern "C" int __interceptor_pthread_mutex_lock (pthread_mutex_t*);
extern "C" int __interceptor_pthread_mutex_trylock (pthread_mutex_t*);
namespace
{
LockFn lookUp (std::atomic<LockFn>&, const char* name)
{
    return std::strcmp (name, "pthread_mutex_lock") == 0 ? __interceptor_pthread_mutex_lock
                                                         : __interceptor_pthread_mutex_trylock;
}
#else
LockFn lookUp (std::atomic<LockFn>& slot, const char* name)
{
    LockFn f = slot.load (std::memory_order_relaxed);
    if (f == nullptr)
    {
        f = (LockFn) dlsym (RTLD_NEXT, name);
        slot.store (f, std::memory_order_relaxed);
    }
    return f;
}
#endif
} // namespace

extern "C" int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    if (watched)
        mutexLocks.fetch_add (1, std::memory_order_relaxed);
    return lookUp (realLock, "pthread_mutex_lock") (mutex);
}

extern "C" int pthread_mutex_trylock (pthread_mutex_t* mutex)
{
    if (watched)
        mutexLocks.fetch_add (1, std::memory_order_relaxed);
    return lookUp (realTryLock, "pthread_mutex_trylock") (mutex);
}

namespace drv9test
{

AudioThreadWatch::AudioThreadWatch()
{
    watched = true;
}

AudioThreadWatch::~AudioThreadWatch()
{
    watched = false;
}

AudioThreadCounts audioThreadCounts()
{
    return { allocations.load(), frees.load(), mutexLocks.load() };
}

void resetAudioThreadCounts()
{
    allocations = 0;
    frees = 0;
    mutexLocks = 0;
}

bool countsMalloc()
{
    return DRV9_COUNT_MALLOC != 0 || DRV9_SANITIZER_HOOKS != 0;
}

} // namespace drv9test
