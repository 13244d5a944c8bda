// Thread primitives of the Windows build: critical sections and manual-reset event objects.
#if defined(_WIN32)

#include <windows.h>

#include <cstdlib>

#include "zkmt/zkmt.h"

// The mutex is a zero-filled CRITICAL_SECTION; the event pointer is the event object's handle.
struct ZKIOSMUTEX {
    CRITICAL_SECTION section;
};

extern "C" {

uint32_t ZKIMutexInit(ZKIMUTEX *mutex) {
    ZKIOSMUTEX *created = static_cast<ZKIOSMUTEX *>(std::calloc(1, sizeof(ZKIOSMUTEX)));
    if (created == nullptr) return ZKFAIL_OUT_OF_MEMORY;
    *mutex = created;
    InitializeCriticalSection(&created->section);
    return ZKSUCCESS;
}

// Waits without limit. A critical section belongs to a thread: its owner may enter again without
// blocking, and then has to leave as many times as it entered.
uint32_t ZKIMutexWait(ZKIMUTEX mutex) {
    if (mutex == nullptr) return ZKFAIL_PROGRAM;
    EnterCriticalSection(&mutex->section);
    return ZKSUCCESS;
}

uint32_t ZKIMutexRelease(ZKIMUTEX mutex) {
    if (mutex == nullptr) return ZKFAIL_PROGRAM;
    LeaveCriticalSection(&mutex->section);
    return ZKSUCCESS;
}

uint32_t ZKIMutexDestroy(ZKIMUTEX *mutex) {
    if (mutex == nullptr || *mutex == nullptr) return ZKFAIL_PROGRAM;
    DeleteCriticalSection(&(*mutex)->section);
    std::free(*mutex);
    *mutex = nullptr;
    return ZKSUCCESS;
}

uint32_t ZKIEventInit(ZKIEVENT *event) {
    // Manual reset (first TRUE) keeps the event signalled after a wait, until ZKIEventReset.
    // Signalled at the start (second TRUE) lets a writer pass a new guard that has had no reader
    // yet.
    HANDLE created = CreateEventA(nullptr, TRUE, TRUE, nullptr);
    if (created == nullptr) return ZKFAIL_PROGRAM;
    *event = reinterpret_cast<ZKIEVENT>(created);
    return ZKSUCCESS;
}

uint32_t ZKIEventSignal(ZKIEVENT event) {
    return SetEvent(reinterpret_cast<HANDLE>(event)) ? ZKSUCCESS : ZKFAIL_PROGRAM;
}

uint32_t ZKIEventReset(ZKIEVENT event) {
    return ResetEvent(reinterpret_cast<HANDLE>(event)) ? ZKSUCCESS : ZKFAIL_PROGRAM;
}

uint32_t ZKIEventWait(ZKIEVENT event, uint32_t timeout) {
    // A timeout is not a failure in this build; only a failed wait is.
    DWORD result = WaitForSingleObject(reinterpret_cast<HANDLE>(event), timeout);
    // Since WAIT_TIMEOUT also gives 0, a caller cannot take 0 as proof of the signal and must
    // check its own condition, as ZKIRWGuardWaitToWrite does with the reader count.
    return result == WAIT_FAILED ? ZKFAIL_PROGRAM : ZKSUCCESS;
}

uint32_t ZKIEventDestroy(ZKIEVENT *event) {
    if (event == nullptr || *event == nullptr) return ZKFAIL_PROGRAM;
    // When closing fails, the caller's variable keeps the handle.
    if (!CloseHandle(reinterpret_cast<HANDLE>(*event))) return ZKFAIL_PROGRAM;
    *event = nullptr;
    return ZKSUCCESS;
}

uint32_t ZKIThreadGetID(void) {
    return static_cast<uint32_t>(GetCurrentThreadId());
}

void ZKISleep(uint32_t milliseconds) {
    Sleep(milliseconds);
}

void ZKIThreadYield(void) {
    // The result only tells whether another thread was ready to run, so it is dropped.
    SwitchToThread();
}

}  // extern "C"

#endif
