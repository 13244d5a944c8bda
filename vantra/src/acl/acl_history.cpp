/*
 * Turns the change records of an ACL into readable lines and packs them into one memory block.
 * historyBlock walks the records in stored order and calls changeText for each, which puts the
 * time from timeText in front of the name and the change. Nothing is kept between calls.
 */
#include "acl/acl_history.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "time/civil.h"
#include "time/stamp.h"
#include "vantra/vmem.h"
#include "vantra/vstatus.h"

namespace vantra::acl {

namespace {

std::string timeText(const TIMEDATE &when) {
    stamp::Decoded d = stamp::decode(when);
    if (d.kind != stamp::Kind::Full) return "(no time)";
    civil::Date date = civil::dateOfJulianDay(d.julianDay);
    // Ticks count hundredths of a second since midnight: 4530000 ticks are 45300 seconds, printed
    // as 12:35:00.
    int64_t seconds = d.ticks / 100;
    char text[48];
    std::snprintf(text, sizeof text, "%04lld-%02d-%02d %02lld:%02lld:%02lld GMT",
                  static_cast<long long>(date.year), date.month, date.day,
                  static_cast<long long>(seconds / 3600), static_cast<long long>(seconds / 60 % 60),
                  static_cast<long long>(seconds % 60));
    return text;
}

}  // namespace

std::string changeText(const Change &change) {
    return timeText(change.when) + " " + (change.who.empty() ? "(unnamed)" : change.who) + ": " +
           change.what;
}

// Both outputs are reset first and set only after the copy has succeeded, so a failure leaves a
// null handle and a count of 0, and a block that cannot be locked is freed here.
VSTATUS historyBlock(const Acl &acl, VHANDLE &handle, uint16_t &count) {
    handle = VNULLHANDLE;
    count = 0;
    if (acl.history.empty()) return VNOERROR;
    std::vector<unsigned char> block;
    for (const Change &change : acl.history) {
        std::string text = changeText(change);
        block.insert(block.end(), text.begin(), text.end());
        block.push_back(0);  // the text's terminator
        block.push_back(0);  // the gap before the next entry
    }
    VHANDLE made = VNULLHANDLE;
    VSTATUS st = OSMemAlloc(0, static_cast<uint32_t>(block.size()), &made);
    if (st != VNOERROR) return st;
    auto *p = static_cast<unsigned char *>(OSLockObject(made));
    if (p == nullptr) {
        OSMemFree(made);
        return VERR_INVALID_HANDLE;
    }
    std::memcpy(p, block.data(), block.size());
    OSUnlockObject(made);
    handle = made;
    count = static_cast<uint16_t>(acl.history.size());
    return VNOERROR;
}

}  // namespace vantra::acl
