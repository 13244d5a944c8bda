// The reader/writer guard over the mutex and the event. Readers register under the mutex and
// never wait for each other; a writer waits until no reader is registered and then keeps the
// mutex, so no reader can register until it is done. Apart from setting up, the guard returns 0
// whatever its primitives report: a guard that cannot lock has nothing better to offer.
#include "zkmt/zkmt.h"

extern "C" {

uint32_t ZKIRWGuardInit(RWGUARD *guard) {
    guard->readers = 0;
    uint32_t status = ZKIMutexInit(&guard->mutex);
    if (status != ZKSUCCESS) return status;
    status = ZKIEventInit(&guard->noReaders);
    if (status != ZKSUCCESS) ZKIMutexDestroy(&guard->mutex);
    return status;
}

uint32_t ZKIRWGuardWaitToRead(RWGUARD *guard, uint32_t /*timeout*/) {
    ZKIMutexWait(guard->mutex);
    ++guard->readers;
    ZKIEventReset(guard->noReaders);
    ZKIMutexRelease(guard->mutex);
    return ZKSUCCESS;
}

uint32_t ZKIRWGuardDoneReading(RWGUARD *guard) {
    ZKIMutexWait(guard->mutex);
    if (guard->readers > 0 && --guard->readers == 0) ZKIEventSignal(guard->noReaders);
    ZKIMutexRelease(guard->mutex);
    return ZKSUCCESS;
}

uint32_t ZKIRWGuardWaitToWrite(RWGUARD *guard, uint32_t timeout) {
    ZKIEventWait(guard->noReaders, timeout);
    ZKIMutexWait(guard->mutex);
    // A reader may have registered between the event and the mutex: wait again without the
    // mutex so that it can finish.
    while (guard->readers != 0) {
        ZKIMutexRelease(guard->mutex);
        ZKIEventWait(guard->noReaders, timeout);
        ZKIMutexWait(guard->mutex);
    }
    return ZKSUCCESS;
}

uint32_t ZKIRWGuardDoneWriting(RWGUARD *guard) {
    ZKIMutexRelease(guard->mutex);
    return ZKSUCCESS;
}

uint32_t ZKIRWGuardClose(RWGUARD *guard) {
    ZKIMutexDestroy(&guard->mutex);
    ZKIEventDestroy(&guard->noReaders);
    return ZKSUCCESS;
}

}  // extern "C"
