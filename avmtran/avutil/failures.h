// The three kinds of failure that travel through the transaction manager as exceptions. Each
// carries a bare code, and its type tells the kind, so a handler records it with the matching
// LogTransFail overload.
#ifndef AVMTRAN_AVUTIL_FAILURES_H
#define AVMTRAN_AVUTIL_FAILURES_H

#include <cstdint>

// A 32-bit status of the Zelkon API (16-bit platform statuses passed through StatusThrowZK too).
struct LibraryFailure {
    uint32_t status;
};

// A message id of the transaction manager.
struct MessageFailure {
    int32_t id;
};

// A 16-bit status of the platform.
struct PlatformFailure {
    uint16_t status;
};

#endif
