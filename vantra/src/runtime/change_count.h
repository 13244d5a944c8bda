// How a check that keeps what it worked out from the platform's inputs (the settings file, the ID
// files, the address book's groups) tells that none of them changed without looking at each file.
//
// Every writer of those inputs announces its change once it is on disk: it raises a counter
// shared by every process that uses the same settings file (four bytes mapped from the settings
// file's lock file, "<settings file>.lock", which every writer of the settings file locks) and this
// process's own counter. A change made in memory only (a group resolver installed or changed)
// raises the process's counter alone. A check compares the stamp it kept with changeStamp(): a
// mutex, two atomic loads and no system call.
//
// A change no platform process announces (the settings file edited by hand, an ID file copied in
// place by another program, a writer that uses another settings file) is seen by the next full
// look: a check looks at the files again at least every lookAgainInterval(), and after every
// database this process opens. Where the shared counter cannot be mapped (the settings file's
// directory is not writable; Windows), the stamp says so and checks look at the files every time.
#pragma once

#include <chrono>
#include <cstdint>

namespace vantra {

struct ChangeStamp {
    bool shared = false;  // the shared counter is there: without it nothing may be kept
    uint32_t sharedCount = 0;
    uint64_t localCount = 0;
    bool operator==(const ChangeStamp &) const = default;
};

// How long a check may go without looking at the files: 250 ms. Tests that must tell an
// announced change from a look after the interval make it longer.
std::chrono::steady_clock::duration lookAgainInterval();
void setLookAgainInterval(std::chrono::steady_clock::duration interval);

// The counters now.
ChangeStamp changeStamp();

// A change of the settings file, an ID file or the address book is on disk: every process that
// shares the settings file, this one included, looks again at its next check.
void announceChange();

// Something this process holds in memory changed, or it wants its checks to look at the files
// again (a database was opened): its own checks look again at their next call.
void announceLocalChange();

}  // namespace vantra
