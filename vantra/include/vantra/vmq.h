/* Named message queues of one server: visible to every process that uses the same data
   directory. A queue lives while the process that created it holds it: until that process closes
   its last handle of the queue or ends, even by a crash. Other processes can open it; their
   handles and closes do not affect it. Names compare without regard to ASCII case. Every call is
   thread-safe. */
#ifndef VANTRA_VMQ_H
#define VANTRA_VMQ_H

#include "vantra/vtypes.h"

VANTRA_EXTERN_C_BEGIN

/* A message-queue handle of this process: 16 bits, 0 = none. */
typedef uint16_t VHMQUEUE;

/* Longest queue name in bytes. */
#define VMQ_MAX_NAME 64

/* Creates the queue `name` (1..VMQ_MAX_NAME bytes, no NUL), held by this process. `quota` is the
   number of messages it may hold (kept for message calls to come); `options` must be 0.
   VERR_MQ_EXISTS when a live process (this one included) holds a queue of that name,
   VERR_MQ_BAD_NAME for an invalid name, VERR_NOT_INITIALIZED before the platform is started. The
   creator gets a handle with MQOpen. */
VANTRA_API VSTATUS MQCreate(const char *name, uint16_t quota, uint32_t options);

/* Opens the queue `name`, created by this process or held by another live one. `options` must
   be 0. VERR_MQ_NOT_FOUND when no live process holds it (*queue is then 0). */
VANTRA_API VSTATUS MQOpen(const char *name, uint32_t options, VHMQUEUE *queue);

/* Closes a handle (`options` must be 0). The creator's close of its last handle ends the queue;
   any other close leaves the queue to its holder. VERR_INVALID_HANDLE for an unknown handle. */
VANTRA_API VSTATUS MQClose(VHMQUEUE queue, uint32_t options);

VANTRA_EXTERN_C_END

#endif
