/*
 * Turns a POSIX zone text into two offsets and two yearly changes, and works out from them whether
 * saving is in force at a GMT moment. parsePosixTz drives a Reader over the text: standard name
 * and offset first, then the optional daylight name, offset and change dates. startOf and endOf
 * place a change in a given year as a GMT moment, and isDstAt compares a moment with both. The
 * text counts offsets westward, so the parser flips their sign before storing them.
 */
#include "time/posix_tz.h"

#include <cctype>

#include "time/civil.h"

namespace vantra {

namespace {

// A cursor over the text, which it only views, so the text must outlive it. A method that gives
// nothing may already have moved the cursor; there is no way back, and the parser gives up at the
// first such failure.
class Reader {
  public:
    explicit Reader(std::string_view text) : text_(text) {}
    bool atEnd() const { return pos_ >= text_.size(); }
    // The '\0' at the end matches none of the characters passed to take(), which therefore needs
    // no bounds check of its own.
    char peek() const { return atEnd() ? '\0' : text_[pos_]; }
    bool take(char c) {
        if (peek() != c) return false;
        ++pos_;
        return true;
    }

    // A number of at most `maxDigits` digits.
    std::optional<int> number(int maxDigits) {
        int value = 0, digits = 0;
        // Callers ask for at most three digits, so the value cannot overflow. Digits beyond the
        // limit stay unread for the next step.
        while (!atEnd() && std::isdigit(static_cast<unsigned char>(peek())) && digits < maxDigits) {
            value = value * 10 + (text_[pos_++] - '0');
            ++digits;
        }
        if (digits == 0) return std::nullopt;
        return value;
    }

    // A zone name: at least three letters, or <...> of letters, digits, '+' and '-'.
    std::optional<std::string> name() {
        std::string out;
        if (take('<')) {
            while (!atEnd() && peek() != '>') {
                const char c = text_[pos_++];
                if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-')
                    return std::nullopt;
                out += c;
            }
            if (!take('>')) return std::nullopt;
        } else {
            while (!atEnd() && std::isalpha(static_cast<unsigned char>(peek())))
                out += text_[pos_++];
        }
        if (out.size() < 3) return std::nullopt;
        return out;
    }

    // [+|-]hh[:mm[:ss]] in seconds; hours at most `maxHours`.
    std::optional<int32_t> duration(int maxHours) {
        int sign = 1;
        if (take('-'))
            sign = -1;
        else
            take('+');
        // Three digits are needed for the times of changes, which go up to 167 hours; zone offsets
        // are held to 24 by `maxHours`.
        const auto hours = number(3);
        if (!hours || *hours > maxHours) return std::nullopt;
        int32_t seconds = *hours * 3600;
        if (take(':')) {
            const auto minutes = number(2);
            if (!minutes || *minutes > 59) return std::nullopt;
            seconds += *minutes * 60;
            if (take(':')) {
                const auto secs = number(2);
                if (!secs || *secs > 59) return std::nullopt;
                seconds += *secs;
            }
        }
        // The sign covers the minutes and seconds too: "-5:30" is -(18000 + 1800) = -19800.
        return sign * seconds;
    }

    // Reads one change date in any of its three spellings (Jn, Mm.w.d or a plain day number) and
    // an optional time after '/'. Without one, the time keeps its default of 7200, which is 02:00.
    std::optional<PosixTzRule::Change> change() {
        PosixTzRule::Change c;
        if (take('J')) {
            const auto n = number(3);
            if (!n || *n < 1 || *n > 365) return std::nullopt;
            c.kind = PosixTzRule::Change::Kind::JulianNoLeap;
            c.day = *n;
        } else if (take('M')) {
            const auto m = number(2);
            if (!m || *m < 1 || *m > 12 || !take('.')) return std::nullopt;
            const auto w = number(1);
            if (!w || *w < 1 || *w > 5 || !take('.')) return std::nullopt;
            const auto d = number(1);
            if (!d || *d > 6) return std::nullopt;
            c.kind = PosixTzRule::Change::Kind::MonthWeekDay;
            c.month = *m;
            c.week = *w;
            c.day = *d;
        } else {
            const auto n = number(3);
            // Counting from 0 and including 29 February, 365 is 31 December of a leap year.
            if (!n || *n > 365) return std::nullopt;
            c.kind = PosixTzRule::Change::Kind::ZeroBasedDay;
            c.day = *n;
        }
        if (take('/')) {
            // The extended form allows -167..167 hours.
            const auto t = duration(167);
            if (!t) return std::nullopt;
            c.time = *t;
        }
        return c;
    }

  private:
    std::string_view text_;
    size_t pos_ = 0;
};

// Local midnight (seconds since 1970, counted as if the local clock were GMT) of the day the
// change falls on in `year`.
int64_t localDayStart(const PosixTzRule::Change &c, int64_t year) {
    int64_t jd = 0;
    switch (c.kind) {
        case PosixTzRule::Change::Kind::JulianNoLeap: {
            // Day 60 is always 1 March: 29 February is never counted.
            int64_t dayOfYear = c.day;
            // In a leap year 1 March is the 61st day, so days from 60 on move up by one; J59 stays
            // 28 February.
            if (civil::isLeapYear(year) && dayOfYear >= 60) ++dayOfYear;
            jd = civil::julianDay(year, 1, 1) + dayOfYear - 1;
            break;
        }
        case PosixTzRule::Change::Kind::ZeroBasedDay:
            jd = civil::julianDay(year, 1, 1) + c.day;
            break;
        case PosixTzRule::Change::Kind::MonthWeekDay: {
            const int64_t first = civil::julianDay(year, c.month, 1);
            const int firstWeekday = civil::weekdayOfJulianDay(first);
            // Finds the first such weekday of the month, then adds weeks; week 5 may overshoot,
            // and the loop steps back to the last one. For M10.5.0 in 2026, 1 October is a
            // Thursday (4): 1 + 3 + 28 = 32 is past 31, so the day is 25.
            int day = 1 + (c.day - firstWeekday + 7) % 7 + (c.week - 1) * 7;
            while (day > civil::daysInMonth(year, c.month)) day -= 7;
            jd = first + day - 1;
            break;
        }
    }
    return (jd - civil::kUnixEpochJulianDay) * civil::kSecondsPerDay;
}

}  // namespace

int64_t PosixTzRule::startOf(int64_t year) const {
    // The clock still shows standard time when saving starts, so the standard offset leads to GMT:
    // for CET, 02:00 - 1 h = 01:00.
    return localDayStart(start, year) + start.time - standardOffset;
}

int64_t PosixTzRule::endOf(int64_t year) const {
    // The clock still shows saving time here, so the daylight offset applies: for CEST, 03:00 - 2
    // h = 01:00.
    return localDayStart(end, year) + end.time - daylightOffset;
}

bool PosixTzRule::isDstAt(int64_t unixSeconds) const {
    if (!observesDst()) return false;
    const int64_t localDay = civil::floorDiv(unixSeconds + standardOffset, civil::kSecondsPerDay) +
                             civil::kUnixEpochJulianDay;
    // The year is taken from the local standard date, which near New Year can differ from the GMT
    // year.
    const int64_t year = civil::dateOfJulianDay(localDay).year;
    const int64_t s = startOf(year), e = endOf(year);
    // The starting second belongs to saving, the ending second no longer does.
    if (s < e) return unixSeconds >= s && unixSeconds < e;
    // Southern hemisphere: saving spans the turn of the year.
    return !(unixSeconds >= e && unixSeconds < s);
}

std::optional<PosixTzRule> parsePosixTz(std::string_view text) {
    Reader r(text);
    PosixTzRule rule;
    const auto stdName = r.name();
    if (!stdName) return std::nullopt;
    const auto stdWest = r.duration(24);
    if (!stdWest) return std::nullopt;
    rule.standardName = *stdName;
    rule.standardOffset = -*stdWest;
    // A name and an offset alone make a complete rule. Its start and end are not set, so ask
    // observesDst() before using startOf or endOf.
    if (r.atEnd()) return rule;

    const auto dstName = r.name();
    if (!dstName) return std::nullopt;
    rule.daylightName = *dstName;
    // Saving is one hour ahead unless an offset follows the name: "EST5EDT" gives -18000 + 3600 =
    // -14400.
    rule.daylightOffset = rule.standardOffset + 3600;
    if (r.peek() != ',' && !r.atEnd()) {
        const auto dstWest = r.duration(24);
        if (!dstWest) return std::nullopt;
        rule.daylightOffset = -*dstWest;
    }
    if (r.atEnd()) {
        // No dates given: the usual North American rule (second Sunday of March to the first
        // Sunday of November, at 02:00).
        using K = PosixTzRule::Change::Kind;
        // The values follow the field order kind, day, month, week, time: 0, 3, 2 is Sunday,
        // March, second week.
        rule.start = {K::MonthWeekDay, 0, 3, 2, 7200};
        rule.end = {K::MonthWeekDay, 0, 11, 1, 7200};
        return rule;
    }
    if (!r.take(',')) return std::nullopt;
    const auto start = r.change();
    if (!start || !r.take(',')) return std::nullopt;
    const auto end = r.change();
    if (!end || !r.atEnd()) return std::nullopt;
    rule.start = *start;
    rule.end = *end;
    return rule;
}

}  // namespace vantra
