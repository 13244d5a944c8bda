// Starting and ending the library for the process and for each further thread.
#include <cstdio>
#include <cstdlib>

#include "vantra/vruntime.h"
#include "vantra/vstatus.h"
#include "zksess/call_boundary.h"
#include "zksess/session.h"
#include "zksess/unit_hooks.h"

namespace {

constexpr const char *kVersionText = "Vantra Zelkon C API 4.51 (Internal)";

bool versionAccepted(uint32_t version) {
    return version == ZKI_INTERFACE_VERSION ||
           (version >= ZKI_OLDEST_CALLER_VERSION && version <= ZKI_NEWEST_CALLER_VERSION);
}

// A platform status crosses the 32-bit interface zero-extended.
uint32_t platformStatus(VSTATUS status) {
    return status;
}

uint32_t initThread(uint32_t version, uint32_t flags) {
    SESSPOOL *pool = pgSessPool;
    if (pool == nullptr || pool->mainSession == nullptr) return ZKFAIL_NOT_INIT;
    const bool platformThread = (flags & ZKINITF_NO_KVAPI) == 0;
    if (platformThread) {
        const VSTATUS status = VantraInitThread();
        if (status != VNOERROR) return platformStatus(status);
    }
    SESSION *session = nullptr;
    uint32_t status = ZKISessionCreate(&session, version);
    if (status == ZKSUCCESS) {
        session->initCount = 1;
        status = ZKISessPoolAddSession(pool, session);
        if (status != ZKSUCCESS) {
            ZKISessionDestroy(&session);
        } else {
            status = ZKIHookOpenProxyCache(session);
            if (status != ZKSUCCESS) ZKISessPoolRemoveSession(pool, session);
        }
    }
    // A failed initialisation leaves neither a session nor a started platform thread behind.
    if (status != ZKSUCCESS && platformThread) VantraTermThread();
    return status;
}

uint32_t startPlatform(int argc, char **argv) {
    // The platform wants a program name even from a caller without an argument vector. The
    // count passes unchanged, except that it never claims more entries than the vector has.
    char emptyName[1] = {'\0'};
    char *defaultVector[2] = {emptyName, nullptr};
    if (argc == 0 || argv == nullptr) {
        if (argv == nullptr && argc > 1) argc = 1;
        argv = defaultVector;
    }
    const VSTATUS status = VantraInitExtended(argc, argv);
    if (status == VNOERROR) return ZKSUCCESS;
    if (VERR(status) == VERR_NO_INI) return ZKFAIL_NO_VANTRAINI;
    return platformStatus(status);
}

void freePool() {
    ZKISessPoolClose(pgSessPool);
    std::free(pgSessPool);
    pgSessPool = nullptr;
}

uint32_t initProcess(uint32_t version, uint32_t flags, int argc, char **argv) {
    // Another thread's process initialisation must not replace a pool that holds sessions.
    if (pgSessPool != nullptr) {
        if (pgSessPool->mainSession != nullptr) return ZKFAIL_PROGRAM;
        freePool();
    }
    SESSPOOL *pool = static_cast<SESSPOOL *>(std::calloc(1, sizeof(SESSPOOL)));
    if (pool == nullptr) return ZKFAIL_OUT_OF_MEMORY;
    uint32_t status = ZKISessPoolInit(pool);
    if (status != ZKSUCCESS) {
        std::free(pool);
        return status;
    }
    pgSessPool = pool;

    bool platformStarted = false;
    if ((flags & ZKINITF_NO_KVAPI) == 0) {
        status = startPlatform(argc, argv);
        platformStarted = status == ZKSUCCESS;
    }
    SESSION *session = nullptr;
    if (status == ZKSUCCESS) status = ZKISessionCreate(&session, version);
    if (status == ZKSUCCESS) {
        ZKISessPoolSetMain(pool, session);
        status = ZKIHookOpenProxyCache(session);
        if (status == ZKSUCCESS) {
            session->initCount = 1;
            return ZKSUCCESS;
        }
        pool->mainSession = nullptr;
        ZKISessionDestroy(&session);
    }
    // Nothing of a failed initialisation stays: later calls find the library uninitialised.
    if (platformStarted) VantraTerm();
    freePool();
    return status;
}

uint32_t termThread(SESSPOOL *pool, SESSION *session, uint32_t flags) {
    // The main session has no slot; ending it as a thread would corrupt the pool.
    if (session->sessionNumber == 0) return ZKError(ZKFAIL_PROGRAM);
    if (--session->initCount > 0) return ZKSUCCESS;
    const uint32_t status = ZKISessPoolRemoveSession(pool, session);
    if (status != ZKSUCCESS) return status;
    if ((flags & ZKTERMF_NO_KVAPI) == 0) VantraTermThread();
    // The last touch of the pool: a process termination waiting for the threads may free it
    // once this has signalled.
    ZKISessPoolSignalNoThread(pool);
    return ZKSUCCESS;
}

uint32_t termProcess(SESSPOOL *pool, SESSION *session, uint32_t flags) {
    if (session != pool->mainSession) return ZKError(ZKFAIL_NOT_TERM);
    if ((flags & ZKTERMF_ON_LAST_THREAD) != 0) {
#if defined(_WIN32)
        ZKISleep(100);
#else
        ZKIThreadYield();
#endif
        ZKISessPoolWaitForThreads(pool, ZKI_WAIT_FOREVER);
        // The last thread signals under the guard; taking it once more means that thread has
        // let go of the pool before the pool goes.
        ZKIRWGuardWaitToWrite(&pool->guard, ZKI_WAIT_FOREVER);
        ZKIRWGuardDoneWriting(&pool->guard);
    }
    if (--session->initCount > 0) return ZKSUCCESS;
    session->termFlags = flags;
    // Closed while still the main session, so that closing can find it; freed afterwards.
    ZKISessionCloseAll(session);
    pool->mainSession = nullptr;
    ZKISessionFree(&session);
    if ((flags & ZKTERMF_NO_KVAPI) == 0) VantraTerm();
    freePool();
    return ZKSUCCESS;
}

}  // namespace

extern "C" {

uint32_t ZKGetAPILibraryVersion(char *text) {
    return ZKIQuietValueBoundary([&]() -> uint32_t {
        if (text != nullptr) std::snprintf(text, ZKMAXLEN_VERSION, "%s", kVersionText);
        return ZKI_INTERFACE_VERSION;
    });
}

uint32_t _ZKInit(uint32_t version, uint32_t flags, int argc, char **argv) {
    return ZKIQuietBoundary([&]() -> uint32_t {
        // Without a session the thread is simply not initialised yet.
        SESSION *session = nullptr;
        ZKISessPoolGetCurrentSess(pgSessPool, &session);
        if (!versionAccepted(version)) return ZKFAIL_ZELKON_VERSION;
        if (session != nullptr) {
            ++session->initCount;
            return ZKSUCCESS;
        }
        if ((flags & ZKINITF_THREAD) != 0) return initThread(version, flags);
        return initProcess(version, flags, argc, argv);
    });
}

uint32_t ZKTerm(uint32_t flags) {
    return ZKIQuietBoundary([&]() -> uint32_t {
        SESSPOOL *pool = pgSessPool;
        SESSION *session = nullptr;
        const uint32_t status = ZKISessPoolGetCurrentSess(pool, &session);
        if (status != ZKSUCCESS) return status;
        session->lastError = 0;
        ZKIHookCollectProxies();
        if ((flags & ZKTERMF_THREAD) != 0) return termThread(pool, session, flags);
        return termProcess(pool, session, flags);
    });
}

}  // extern "C"
