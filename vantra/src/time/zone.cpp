/*
 * Answers which offset from GMT holds at a moment, either from a parsed POSIX rule or, without
 * one, from the C library's local time. The conversion from local time to GMT is built on that
 * answer: it tries nearby offsets and keeps those that prove consistent. The current zone is
 * cached per thread under the text of VANTRA_TZ, so a changed variable takes effect at the next
 * call. The zone number functions at the end are plain arithmetic and use no zone.
 */
#include "time/zone.h"

#include <cstdlib>
#include <ctime>
#include <limits>

#include "time/civil.h"

namespace vantra {

namespace {

// Years far outside what the stamps hold are clamped so that the C library always has an answer.
time_t toTimeT(int64_t unixSeconds) {
    constexpr int64_t kLimit = int64_t{400000} * 366 * 86400;
    if (unixSeconds > kLimit) unixSeconds = kLimit;
    if (unixSeconds < -kLimit) unixSeconds = -kLimit;
    return static_cast<time_t>(unixSeconds);
}

int64_t unixSecondsOf(int64_t year, int month, int day) {
    return (civil::julianDay(year, month, day) - civil::kUnixEpochJulianDay) *
           civil::kSecondsPerDay;
}

// The machine's local time at a moment: whether saving is in force, the offset east of GMT in
// seconds and the zone's abbreviation.
struct MachineTime {
    bool dst = false;
    int32_t gmtOffset = 0;
    // Borrowed from the C library's storage; Zone::at copies it into the string of its ZoneState.
    const char *name = "";
};

#if defined(_WIN32)
bool machineLocal(int64_t unixSeconds, MachineTime &out) {
    const time_t t = toTimeT(unixSeconds);
    struct tm lt {};
    if (localtime_s(&lt, &t) != 0) return false;
    // The C library of Windows has no offset field: the local reading minus the moment is it.
    const int64_t localSeconds =
        unixSecondsOf(int64_t{lt.tm_year} + 1900, lt.tm_mon + 1, lt.tm_mday) +
        int64_t{lt.tm_hour} * 3600 + lt.tm_min * 60 + lt.tm_sec;
    out.dst = lt.tm_isdst > 0;
    // Subtracts the clamped moment that was converted, not `unixSeconds`, or a clamped input would
    // give a false offset.
    out.gmtOffset = static_cast<int32_t>(localSeconds - static_cast<int64_t>(t));
    out.name = _tzname[out.dst ? 1 : 0];
    return true;
}
#else
bool machineLocal(int64_t unixSeconds, MachineTime &out) {
    const time_t t = toTimeT(unixSeconds);
    struct tm lt {};
    if (localtime_r(&t, &lt) == nullptr) return false;
    out.dst = lt.tm_isdst > 0;
    out.gmtOffset = static_cast<int32_t>(lt.tm_gmtoff);
    out.name = lt.tm_zone ? lt.tm_zone : "";
    return true;
}
#endif

// Midwinter and midsummer of the year: one of the two is outside saving in either hemisphere.
void probeYear(int64_t unixSeconds, MachineTime &january, MachineTime &july, bool &ok) {
    // Rounding down keeps moments before 1970 on their own day: second -1 belongs to day -1,
    // 1969-12-31, where plain division would give day 0.
    const int64_t day =
        civil::floorDiv(unixSeconds, civil::kSecondsPerDay) + civil::kUnixEpochJulianDay;
    const int64_t year = civil::dateOfJulianDay(day).year;
    ok = machineLocal(unixSecondsOf(year, 1, 15), january) &&
         machineLocal(unixSecondsOf(year, 7, 15), july);
}

}  // namespace

ZoneState Zone::at(int64_t unixSeconds) const {
    if (rule_) {
        const bool dst = rule_->isDstAt(unixSeconds);
        return {dst ? rule_->daylightOffset : rule_->standardOffset, rule_->standardOffset, dst,
                dst ? rule_->daylightName : rule_->standardName};
    }
    MachineTime lt;
    if (!machineLocal(unixSeconds, lt)) return {0, 0, false, "GMT"};
    ZoneState s{lt.gmtOffset, lt.gmtOffset, lt.dst, lt.name};
    // The C library reports only the total offset during saving, so the standard one comes from
    // whichever probe lies outside it. New York in July has -14400 and takes -18000 from January.
    // If neither probe helps, saving is assumed to be one hour.
    if (s.dst) {
        MachineTime january, july;
        bool ok = false;
        probeYear(unixSeconds, january, july, ok);
        if (ok && !january.dst)
            s.standardOffset = january.gmtOffset;
        else if (ok && !july.dst)
            s.standardOffset = july.gmtOffset;
        else
            s.standardOffset = s.offset - 3600;
    }
    return s;
}

bool Zone::observesDst(int64_t unixSeconds) const {
    if (rule_) return rule_->observesDst();
    MachineTime january, july;
    bool ok = false;
    probeYear(unixSeconds, january, july, ok);
    // A zone with the same saving state at both probes counts as having none, as does a failed
    // probe.
    return ok && (january.dst) != (july.dst);
}

int32_t Zone::saving(int64_t unixSeconds) const {
    if (rule_) return rule_->observesDst() ? rule_->daylightOffset - rule_->standardOffset : 3600;
    MachineTime january, july;
    bool ok = false;
    probeYear(unixSeconds, january, july, ok);
    if (ok && january.dst && !july.dst) return january.gmtOffset - july.gmtOffset;
    if (ok && july.dst && !january.dst) return july.gmtOffset - january.gmtOffset;
    return 3600;
}

int64_t Zone::toGmt(int64_t localSeconds, bool dstHint) const {
    // Reads the local time as if it were GMT, so near a change this offset may be the wrong one.
    // The offsets about a day to either side supply the other possible reading.
    const int32_t guess = at(localSeconds).offset;
    const int32_t before = at(localSeconds - guess - civil::kSecondsPerDay).offset;
    const int32_t after = at(localSeconds - guess + civil::kSecondsPerDay).offset;
    const int32_t candidates[3] = {before, guess, after};

    // A reading is valid when the offset in force at its GMT moment is the one it assumed.
    std::optional<int64_t> chosen, other;
    for (const int32_t offset : candidates) {
        const int64_t gmt = localSeconds - offset;
        const ZoneState s = at(gmt);
        // For New York, 2026-11-01 01:30 passes with both -14400 (05:30Z) and -18000 (06:30Z), and
        // the hint decides. On 2026-03-08, 02:30 passes with neither.
        if (s.offset != offset) continue;
        if (s.dst == dstHint) {
            if (!chosen) chosen = gmt;
        } else if (!other) {
            other = gmt;
        }
    }
    if (chosen) return *chosen;
    // Outside the repeated hour there is one valid reading, and it is used even when the hint
    // disagrees.
    if (other) return *other;
    return localSeconds - before;  // the skipped hour
}

std::string vantraTzText() {
    const char *env = std::getenv("VANTRA_TZ");
    return env ? env : "";
}

namespace {

struct ZoneCache {
    std::string key;
    std::shared_ptr<const Zone> zone;
    bool invalid = false;
};

ZoneCache &cachedZone() {
    thread_local ZoneCache cache;
    std::string key = vantraTzText();
    // The null test forces the first build, when an unset variable equals the empty key. A text
    // that fails to parse is stored as key too, so it is not parsed again at each call.
    if (!cache.zone || key != cache.key) {
        std::optional<PosixTzRule> rule;
        if (!key.empty()) rule = parsePosixTz(key);
        cache.invalid = !key.empty() && !rule;
        cache.zone = std::make_shared<const Zone>(std::move(rule));
        cache.key = std::move(key);
    }
    return cache;
}

}  // namespace

std::shared_ptr<const Zone> currentZone() {
    // The caller shares ownership, so its zone stays alive when a later call replaces the cached
    // one.
    return cachedZone().zone;
}

bool vantraTzInvalid() {
    return cachedZone().invalid;
}

int32_t zoneCode(int32_t offsetEastSeconds) {
    // Widened before negating, because the lowest int32_t has no positive counterpart.
    const int64_t west = -int64_t{offsetEastSeconds};
    const int64_t magnitude = west < 0 ? -west : west;
    // 19800 east (5 h 30 min) gives 5 + 100 x 30 = 3005, negated to -3005 for east. Seconds beyond
    // whole minutes are dropped.
    const int64_t code = magnitude / 3600 + 100 * ((magnitude % 3600) / 60);
    return static_cast<int32_t>(west < 0 ? -code : code);
}

std::optional<int32_t> zoneOffset(int32_t code) {
    // This value cannot be negated in 32 bits, so it must be refused before the next line.
    if (code == std::numeric_limits<int32_t>::min()) return std::nullopt;
    const int32_t magnitude = code < 0 ? -code : code;
    const int32_t hours = magnitude % 100, minutes = magnitude / 100;
    if (hours > 24 || minutes > 59) return std::nullopt;
    const int32_t west = hours * 3600 + minutes * 60;
    return code < 0 ? west : -west;
}

}  // namespace vantra
