// Thread primitives of the library: mutex, event, reader/writer guard, the calling thread's id
// and a sleep. The UNIX build runs on POSIX threads; the Windows build on critical sections and
// event objects. Every operation returns a library status (0 on success).
#pragma once

#include <cstdint>

#include "zkconst.h"

// A mutex in its own allocation; null before ZKIMutexInit.
struct ZKIOSMUTEX;
typedef ZKIOSMUTEX *ZKIMUTEX;

// An event, signalled or reset; created signalled. The UNIX build polls an atomic flag (1 =
// signalled); the Windows build holds a manual-reset event object.
struct ZKIOSEVENT;
typedef ZKIOSEVENT *ZKIEVENT;

// The timeout that waits without limit: 0 on UNIX, the system's infinite wait on Windows.
#if defined(_WIN32)
inline constexpr uint32_t ZKI_WAIT_FOREVER = 0xFFFFFFFFu;
#else
inline constexpr uint32_t ZKI_WAIT_FOREVER = 0;
#endif

// Many readers or one writer. The event is signalled whenever no reader is registered; a writer
// holds the mutex from ZKIRWGuardWaitToWrite to ZKIRWGuardDoneWriting, which keeps new readers
// (they need the mutex to register) and other writers out.
struct RWGUARD {
    ZKIMUTEX mutex;
    uint32_t readers;
    ZKIEVENT noReaders;
};

extern "C" {

uint32_t ZKIMutexInit(ZKIMUTEX *mutex);
uint32_t ZKIMutexWait(ZKIMUTEX mutex);
uint32_t ZKIMutexRelease(ZKIMUTEX mutex);
// Destroys and frees the mutex and nulls the caller's variable.
uint32_t ZKIMutexDestroy(ZKIMUTEX *mutex);

uint32_t ZKIEventInit(ZKIEVENT *event);
uint32_t ZKIEventSignal(ZKIEVENT event);
uint32_t ZKIEventReset(ZKIEVENT event);
// UNIX: 0 once signalled, ZKFAIL_PROGRAM when the timeout passes first. Windows: a timeout
// returns 0 as well; only a failed wait gives ZKFAIL_PROGRAM.
uint32_t ZKIEventWait(ZKIEVENT event, uint32_t timeout);
// Frees the event and nulls the caller's variable.
uint32_t ZKIEventDestroy(ZKIEVENT *event);

// A 32-bit id of the calling thread, never 0.
uint32_t ZKIThreadGetID(void);
void ZKISleep(uint32_t milliseconds);
// Lets other threads run once.
void ZKIThreadYield(void);

uint32_t ZKIRWGuardInit(RWGUARD *guard);
uint32_t ZKIRWGuardWaitToRead(RWGUARD *guard, uint32_t timeout);
uint32_t ZKIRWGuardDoneReading(RWGUARD *guard);
uint32_t ZKIRWGuardWaitToWrite(RWGUARD *guard, uint32_t timeout);
uint32_t ZKIRWGuardDoneWriting(RWGUARD *guard);
uint32_t ZKIRWGuardClose(RWGUARD *guard);

}  // extern "C"
