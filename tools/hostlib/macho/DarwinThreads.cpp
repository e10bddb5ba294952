// Darwin's pthread objects over glibc's. Darwin's mutex, condition, once and read-write lock
// are at least as large as glibc's, so glibc's object lives in the image's memory; but Darwin's
// static initialisers write a signature word where glibc expects zeros, which would read as a
// locked mutex. The first call on such an object swaps the signature for zeros, glibc's own
// initial state. Type constants and error numbers the two spell differently are translated.
#include "DarwinShims.h"

#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace hostlib::macho::darwin {

namespace {

// Darwin's static initialiser signatures (the first eight bytes of the object).
constexpr uint64_t kMutexInitialiser = 0x32AAABA7;
constexpr uint64_t kOtherMutexInitialisers[] = {0x32AAABA1, 0x32AAABA2, 0x32AAABA3};  // error check, recursive, first fit
constexpr uint64_t kConditionInitialiser = 0x3CB0B1BB;
constexpr uint64_t kOnceInitialiser = 0x30B1BCBA;
constexpr uint64_t kReadWriteLockInitialiser = 0x2DA8B3B4;

// Darwin's mutex types: normal 0, error check 1, recursive 2 (glibc: 0, 2, 1).
constexpr int kDarwinErrorCheck = 1;
constexpr int kDarwinRecursive = 2;

void adopt(void* object, uint64_t signature)
{
    auto* word = static_cast<std::atomic<uint64_t>*>(object);
    uint64_t expected = signature;
    word->compare_exchange_strong(expected, 0);
}

void adoptMutex(pthread_mutex_t* mutex)
{
    const uint64_t word = static_cast<std::atomic<uint64_t>*>(static_cast<void*>(mutex))->load();
    for (uint64_t other : kOtherMutexInitialisers)
        if (word == other) {
            std::fprintf(stderr, "Mach-O loader: a statically initialised recursive or error-checking mutex\n");
            std::abort();
        }
    adopt(mutex, kMutexInitialiser);
}

// Error numbers up to 34 are the same on both systems; the pthread functions answer a few above.
int darwinError(int code)
{
    switch (code) {
    case EAGAIN:
        return 35;
    case EDEADLK:
        return 11;
    case ETIMEDOUT:
        return 60;
    case ENOTSUP:
        return 45;
    default:
        return code;
    }
}

int mutexInit(pthread_mutex_t* mutex, const pthread_mutexattr_t* attributes)
{
    return darwinError(pthread_mutex_init(mutex, attributes));
}
int mutexLock(pthread_mutex_t* mutex)
{
    adoptMutex(mutex);
    return darwinError(pthread_mutex_lock(mutex));
}
int mutexTryLock(pthread_mutex_t* mutex)
{
    adoptMutex(mutex);
    return darwinError(pthread_mutex_trylock(mutex));
}
int mutexUnlock(pthread_mutex_t* mutex)
{
    adoptMutex(mutex);
    return darwinError(pthread_mutex_unlock(mutex));
}
int mutexDestroy(pthread_mutex_t* mutex)
{
    adoptMutex(mutex);
    return darwinError(pthread_mutex_destroy(mutex));
}
int mutexAttributesSetType(pthread_mutexattr_t* attributes, int type)
{
    const int glibcType = type == kDarwinRecursive ? PTHREAD_MUTEX_RECURSIVE
        : type == kDarwinErrorCheck                ? PTHREAD_MUTEX_ERRORCHECK
                                                   : type;
    return darwinError(pthread_mutexattr_settype(attributes, glibcType));
}

int conditionWait(pthread_cond_t* condition, pthread_mutex_t* mutex)
{
    adopt(condition, kConditionInitialiser);
    adoptMutex(mutex);
    return darwinError(pthread_cond_wait(condition, mutex));
}
int conditionTimedWait(pthread_cond_t* condition, pthread_mutex_t* mutex, const timespec* until)
{
    adopt(condition, kConditionInitialiser);
    adoptMutex(mutex);
    return darwinError(pthread_cond_timedwait(condition, mutex, until));
}
int conditionSignal(pthread_cond_t* condition)
{
    adopt(condition, kConditionInitialiser);
    return darwinError(pthread_cond_signal(condition));
}
int conditionBroadcast(pthread_cond_t* condition)
{
    adopt(condition, kConditionInitialiser);
    return darwinError(pthread_cond_broadcast(condition));
}
int conditionDestroy(pthread_cond_t* condition)
{
    adopt(condition, kConditionInitialiser);
    return darwinError(pthread_cond_destroy(condition));
}

int once(pthread_once_t* control, void (*routine)())
{
    adopt(control, kOnceInitialiser);
    return darwinError(pthread_once(control, routine));
}

int readWriteLock(pthread_rwlock_t* lock, int (*operation)(pthread_rwlock_t*))
{
    adopt(lock, kReadWriteLockInitialiser);
    return darwinError(operation(lock));
}
int readLock(pthread_rwlock_t* lock) { return readWriteLock(lock, pthread_rwlock_rdlock); }
int writeLock(pthread_rwlock_t* lock) { return readWriteLock(lock, pthread_rwlock_wrlock); }
int readWriteUnlock(pthread_rwlock_t* lock) { return readWriteLock(lock, pthread_rwlock_unlock); }
int readWriteDestroy(pthread_rwlock_t* lock) { return readWriteLock(lock, pthread_rwlock_destroy); }

// Darwin's key is an unsigned long, glibc's an unsigned int: written whole here. The keys are
// remembered, since their destructors are the image's code.
std::mutex keysMutex;
std::vector<pthread_key_t> imageKeys;

int keyCreate(unsigned long* key, void (*destructor)(void*))
{
    pthread_key_t created;
    const int result = pthread_key_create(&created, destructor);
    if (result == 0) {
        *key = created;
        std::lock_guard<std::mutex> lock(keysMutex);
        imageKeys.push_back(created);
    }
    return darwinError(result);
}

// Darwin's kernel thread port, which libc++ uses only to tell threads apart: here a number made
// from the thread's handle, equal for one thread and different between live threads.
unsigned threadPort(pthread_t thread)
{
    const auto handle = reinterpret_cast<uintptr_t>(thread);
    return static_cast<unsigned>(handle >> 12) ^ static_cast<unsigned>(handle >> 44);
}

template <typename Function> void* address(Function* function) { return reinterpret_cast<void*>(function); }

}  // namespace

void deleteImageThreadKeys()
{
    std::lock_guard<std::mutex> lock(keysMutex);
    for (pthread_key_t key : imageKeys)
        pthread_key_delete(key);
    imageKeys.clear();
}

void addThreadShims(SymbolTable& table)
{
    table["_pthread_mutex_init"] = address(mutexInit);
    table["_pthread_mutex_lock"] = address(mutexLock);
    table["_pthread_mutex_trylock"] = address(mutexTryLock);
    table["_pthread_mutex_unlock"] = address(mutexUnlock);
    table["_pthread_mutex_destroy"] = address(mutexDestroy);
    table["_pthread_mutexattr_init"] = address(pthread_mutexattr_init);
    table["_pthread_mutexattr_destroy"] = address(pthread_mutexattr_destroy);
    table["_pthread_mutexattr_settype"] = address(mutexAttributesSetType);
    table["_pthread_cond_init"] = address(pthread_cond_init);
    table["_pthread_cond_wait"] = address(conditionWait);
    table["_pthread_cond_timedwait"] = address(conditionTimedWait);
    table["_pthread_cond_signal"] = address(conditionSignal);
    table["_pthread_cond_broadcast"] = address(conditionBroadcast);
    table["_pthread_cond_destroy"] = address(conditionDestroy);
    table["_pthread_once"] = address(once);
    table["_pthread_rwlock_rdlock"] = address(readLock);
    table["_pthread_rwlock_wrlock"] = address(writeLock);
    table["_pthread_rwlock_unlock"] = address(readWriteUnlock);
    table["_pthread_rwlock_destroy"] = address(readWriteDestroy);
    table["_pthread_key_create"] = address(keyCreate);
    table["_pthread_mach_thread_np"] = address(threadPort);
}

}  // namespace hostlib::macho::darwin
