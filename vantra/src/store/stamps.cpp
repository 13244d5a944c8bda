/*
 * Converts stamps and ids between their word form, a fixed byte form for storage and an integer
 * key for ordering, and makes new ones. The byte form puts the ticks before the day, so comparing
 * bytes doesn't order by time; that takes stampKey. New stamps are worked out on keys: nextStamp
 * compares the clock with the last key, and newDatabaseId keeps its last key for the whole
 * process.
 */
#include "store/stamps.h"

#include <sodium.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "vantra/vtime.h"

namespace vantra::store {

namespace {

// Low byte first whatever the machine's byte order: 0x01020304 is stored as 04 03 02 01. getU32
// must mirror this.
void putU32(unsigned char *p, uint32_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

uint32_t getU32(const unsigned char *p) {
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

}  // namespace

void randomBytes(void *buffer, std::size_t size) {
    static std::once_flag once;
    std::call_once(once, [] {
        // A result of 1 means the library was already initialised, so only a negative one is
        // fatal.
        if (sodium_init() < 0) std::abort();
    });
    randombytes_buf(buffer, size);
}

namespace {

// The last Julian day a stamp can carry (31 December 9999) and the first of year 1.
constexpr uint32_t kLastDay = 5373484;
constexpr uint32_t kFirstDay = 1721426;

}  // namespace

StampBytes stampBytes(const TIMEDATE &t) {
    StampBytes out{};
    putU32(out.data(), t.w[0]);
    putU32(out.data() + 4, t.w[1]);
    return out;
}

TIMEDATE stampFrom(std::span<const unsigned char> bytes) {
    TIMEDATE t{};
    if (bytes.size() < 8) return t;
    t.w[0] = getU32(bytes.data());
    t.w[1] = getU32(bytes.data() + 4);
    return t;
}

UnidBytes unidBytes(const UNID &unid) {
    UnidBytes out{};
    StampBytes file = stampBytes(unid.file);
    StampBytes note = stampBytes(unid.note);
    std::copy(file.begin(), file.end(), out.begin());
    std::copy(note.begin(), note.end(), out.begin() + 8);
    return out;
}

UNID unidFrom(std::span<const unsigned char> bytes) {
    UNID unid{};
    if (bytes.size() < 16) return unid;
    unid.file = stampFrom(bytes.subspan(0, 8));
    unid.note = stampFrom(bytes.subspan(8, 8));
    return unid;
}

int64_t stampKey(const TIMEDATE &t) {
    uint32_t day = TimeExtractJulianDate(&t);
    // Without a day the ticks are dropped, so such stamps sort before every dated one.
    if (day == 0) return 0;
    return int64_t{day} * VTIME_TICKS_PER_DAY + TimeExtractTicks(&t);
}

TIMEDATE stampOfKey(int64_t key) {
    // The layout of vtime.h: word 0 the ticks of the day, word 1 the Julian day.
    TIMEDATE t{};
    if (key <= 0) return t;
    t.w[0] = static_cast<uint32_t>(key % VTIME_TICKS_PER_DAY);
    t.w[1] = static_cast<uint32_t>(key / VTIME_TICKS_PER_DAY);
    return t;
}

TIMEDATE nextStamp(int64_t lastKey) {
    TIMEDATE now{};
    OSCurrentTIMEDATE(&now);
    // Also covers a clock set back: with lastKey 500 and a clock at 498, the result is key 501.
    return stampKey(now) > lastKey ? now : stampOfKey(lastKey + 1);
}

UNID newUnid(const TIMEDATE &created) {
    UNID unid{};
    // Raw random bits, so unlike a replica id this part need not be a valid date.
    randomBytes(&unid.file, sizeof unid.file);
    unid.note = created;
    return unid;
}

TIMEDATE newReplicaId() {
    uint32_t random[2];
    randomBytes(random, sizeof random);
    TIMEDATE t{};
    t.w[0] = random[0] % VTIME_TICKS_PER_DAY;
    // The + 1 makes kLastDay reachable: remainders 0 to 3652058 give days 1721426 to 5373484.
    t.w[1] = kFirstDay + random[1] % (kLastDay - kFirstDay + 1);
    return t;
}

TIMEDATE newDatabaseId() {
    static std::mutex mutex;
    static int64_t lastKey = 0;
    // Held from reading lastKey to storing it; otherwise two threads could get the same id.
    std::lock_guard lock(mutex);
    TIMEDATE id = nextStamp(lastKey);
    lastKey = stampKey(id);
    return id;
}

bool sameStamp(const TIMEDATE &a, const TIMEDATE &b) {
    return a.w[0] == b.w[0] && a.w[1] == b.w[1];
}

bool isWildcard(const TIMEDATE &t) {
    TIMEDATE wildcard{};
    TimeConstant(VTIME_CONST_WILDCARD, &wildcard);
    return sameStamp(t, wildcard);
}

}  // namespace vantra::store
