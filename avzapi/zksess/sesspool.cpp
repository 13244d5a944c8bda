// The pool of sessions: the main session and a growable table of thread sessions. Lookups take
// the guard for reading; adding and emptying slots take it for writing.
#include <cstdlib>
#include <cstring>

#include "zksess/session.h"

namespace {

// Adds ZKI_POOL_GROWTH empty slots. Called under the write guard.
uint32_t growSlots(SESSPOOL *pool) {
    const uint32_t capacity = pool->capacity + ZKI_POOL_GROWTH;
    void *grown = std::realloc(pool->threadSessions, capacity * sizeof(SESSION *));
    if (grown == nullptr) return ZKFAIL_OUT_OF_MEMORY;
    pool->threadSessions = static_cast<SESSION **>(grown);
    std::memset(pool->threadSessions + pool->capacity, 0, ZKI_POOL_GROWTH * sizeof(SESSION *));
    pool->capacity = capacity;
    return ZKSUCCESS;
}

// The lowest empty slot at or after `from`, or the capacity.
uint32_t nextFreeSlot(const SESSPOOL *pool, uint32_t from) {
    uint32_t slot = from;
    while (slot < pool->capacity && pool->threadSessions[slot] != nullptr) ++slot;
    return slot;
}

// The calling thread's session; called under the read guard.
SESSION *findCallersSession(const SESSPOOL *pool, uint32_t thread) {
    if (pool->mainSession->owningThread == thread) return pool->mainSession;
    uint32_t seen = 0;
    for (uint32_t slot = 0; slot < pool->capacity && seen < pool->count; ++slot) {
        SESSION *session = pool->threadSessions[slot];
        if (session == nullptr) continue;
        ++seen;
        if (session->owningThread == thread) return session;
    }
    return nullptr;
}

}  // namespace

extern "C" {

SESSPOOL *pgSessPool = nullptr;

uint32_t ZKISessPoolInit(SESSPOOL *pool) {
    pool->threadSessions = static_cast<SESSION **>(std::calloc(ZKI_POOL_GROWTH, sizeof(SESSION *)));
    if (pool->threadSessions == nullptr) return ZKFAIL_OUT_OF_MEMORY;
    pool->capacity = ZKI_POOL_GROWTH;
    pool->count = 0;
    pool->lowestFree = 0;
    uint32_t status = ZKIEventInit(&pool->noThreadEvent);
    if (status == ZKSUCCESS) {
        status = ZKIRWGuardInit(&pool->guard);
        if (status != ZKSUCCESS) ZKIEventDestroy(&pool->noThreadEvent);
    }
    if (status != ZKSUCCESS) {
        std::free(pool->threadSessions);
        pool->threadSessions = nullptr;
        pool->capacity = 0;
    }
    return status;
}

uint32_t ZKISessPoolSetMain(SESSPOOL *pool, SESSION *session) {
    session->owningThread = ZKIThreadGetID();
    session->sessionNumber = 0;
    pool->mainSession = session;
    return ZKSUCCESS;
}

uint32_t ZKISessPoolAddSession(SESSPOOL *pool, SESSION *session) {
    ZKIRWGuardWaitToWrite(&pool->guard, ZKI_WAIT_FOREVER);
    uint32_t status = ZKSUCCESS;
    if (pool->lowestFree >= ZKI_MAX_THREAD_SESSIONS)
        status = ZKFAIL_OUT_OF_MEMORY;
    else if (pool->lowestFree == pool->capacity)
        status = growSlots(pool);
    if (status == ZKSUCCESS) {
        if (pool->count == 0) ZKIEventReset(pool->noThreadEvent);
        const uint32_t slot = pool->lowestFree;
        session->owningThread = ZKIThreadGetID();
        session->sessionNumber = static_cast<uint16_t>(slot + 1);
        pool->threadSessions[slot] = session;
        ++pool->count;
        pool->lowestFree = nextFreeSlot(pool, slot + 1);
    }
    ZKIRWGuardDoneWriting(&pool->guard);
    return status;
}

uint32_t ZKISessPoolRemoveSession(SESSPOOL *pool, SESSION *session) {
    if (session == nullptr || session->sessionNumber == 0) return ZKFAIL_PROGRAM;
    const uint32_t slot = session->sessionNumber - 1u;
    if (slot >= pool->capacity || pool->threadSessions[slot] != session) return ZKFAIL_PROGRAM;

    // The objects are closed while the session is still registered (closing goes through the
    // lookups); the record is freed only after its slot is empty, so no other thread's scan of
    // the slots can meet a freed session.
    ZKISessionCloseAll(session);
    ZKIRWGuardWaitToWrite(&pool->guard, ZKI_WAIT_FOREVER);
    pool->threadSessions[slot] = nullptr;
    --pool->count;
    if (slot < pool->lowestFree) pool->lowestFree = slot;
    ZKIRWGuardDoneWriting(&pool->guard);
    ZKISessionFree(&session);
    return ZKSUCCESS;
}

uint32_t ZKISessPoolGetCurrentSess(SESSPOOL *pool, SESSION **session) {
    *session = nullptr;
    if (pool == nullptr || pool->mainSession == nullptr) return ZKFAIL_NOT_INIT;
    const uint32_t thread = ZKIThreadGetID();
    ZKIRWGuardWaitToRead(&pool->guard, ZKI_WAIT_FOREVER);
    *session = findCallersSession(pool, thread);
    ZKIRWGuardDoneReading(&pool->guard);
    return *session != nullptr ? ZKSUCCESS : ZKFAIL_THREAD_NOT_INIT;
}

SESSION *ZKISessPoolSessionOfHandle(const SESSPOOL *pool, ZKHANDLE handle) {
    const uint32_t number = (handle >> ZKI_HANDLE_SESSION_SHIFT) & 0x3FFu;
    if (number == 0) return pool->mainSession;
    if (pool->count > 0 && number - 1 < pool->capacity) return pool->threadSessions[number - 1];
    return nullptr;
}

uint32_t ZKISessPoolGetSessByHandle(SESSPOOL *pool, ZKHANDLE handle, uint32_t checkThread,
                                    SESSION **session) {
    *session = nullptr;
    if (pool == nullptr || pool->mainSession == nullptr) return ZKFAIL_NOT_INIT;
    const uint32_t thread = ZKIThreadGetID();

    ZKIRWGuardWaitToRead(&pool->guard, ZKI_WAIT_FOREVER);
    SESSION *found = ZKISessPoolSessionOfHandle(pool, handle);
    uint32_t status = ZKSUCCESS;
    if (found == nullptr)
        status = (checkThread && findCallersSession(pool, thread) != nullptr)
                     ? ZKFAIL_INVALID_HANDLE
                     : ZKFAIL_THREAD_NOT_INIT;
    else if (checkThread && found->owningThread != thread)
        status = ZKFAIL_INVALID_HANDLE;
    ZKIRWGuardDoneReading(&pool->guard);

    if (status == ZKSUCCESS) *session = found;
    return status;
}

uint32_t ZKISessPoolWaitForThreads(SESSPOOL *pool, uint32_t timeout) {
    return ZKIEventWait(pool->noThreadEvent, timeout);
}

uint32_t ZKISessPoolSignalNoThread(SESSPOOL *pool) {
    // Under the write guard, so that a thread session added meanwhile cannot be missed, and so
    // that a process termination waiting for this signal can take the guard once to know that
    // this thread is done with the pool.
    ZKIRWGuardWaitToWrite(&pool->guard, ZKI_WAIT_FOREVER);
    if (pool->count == 0) ZKIEventSignal(pool->noThreadEvent);
    ZKIRWGuardDoneWriting(&pool->guard);
    return ZKSUCCESS;
}

uint32_t ZKISessPoolClose(SESSPOOL *pool) {
    std::free(pool->threadSessions);
    pool->threadSessions = nullptr;
    pool->capacity = pool->count = pool->lowestFree = 0;
    ZKIEventDestroy(&pool->noThreadEvent);
    ZKIRWGuardClose(&pool->guard);
    return ZKSUCCESS;
}

}  // extern "C"
