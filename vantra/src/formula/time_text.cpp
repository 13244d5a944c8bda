/*
 * Reads a date, a time or both from text, following the international settings. parseTimeText
 * first tries the words for yesterday, today and tomorrow, then lets parseDate and parseTime take
 * their parts from one shared Scanner. They fill a Parts, where -1 marks what the text did not
 * give; that goes into a VTIME and through TimeLocalToGM. Text left over at the end makes the
 * whole parse fail.
 */
#include "formula/time_text.h"

#include <cstring>
#include <vector>

#include "runtime/ascii_case.h"
#include "vantra/vtime.h"

namespace vantra::formula {

namespace {

// An empty first operand never matches. Without this, a time with nothing after it would equal an
// am or pm text that is empty in the settings.
bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    return !a.empty() && equalsAsciiNoCase(a, b);
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// A cursor over the text. Callers note position() before a trial and reset() to it when the trial
// fails.
class Scanner {
  public:
    explicit Scanner(std::string_view s) : s_(s) {}
    bool atEnd() const { return pos_ >= s_.size(); }
    char peek() const { return atEnd() ? '\0' : s_[pos_]; }
    void skip() { ++pos_; }
    void skipBlanks() {
        while (!atEnd() && (s_[pos_] == ' ' || s_[pos_] == '\t')) ++pos_;
    }
    // Digits as a number; `digits` receives how many.
    bool number(int &value, int &digits) {
        value = 0;
        digits = 0;
        // Stopping at nine digits keeps the value within an int; further digits stay unread.
        while (!atEnd() && s_[pos_] >= '0' && s_[pos_] <= '9' && digits < 9) {
            value = value * 10 + (s_[pos_++] - '0');
            ++digits;
        }
        return digits > 0;
    }
    bool accept(std::string_view text) {
        // An empty separator from the settings would match anywhere without moving on, so it is
        // refused.
        if (text.empty() || s_.substr(pos_, text.size()) != text) return false;
        pos_ += text.size();
        return true;
    }
    // The start is held to the end of the text, as substr throws beyond it.
    std::string_view rest() const { return s_.substr(pos_ < s_.size() ? pos_ : s_.size()); }
    std::size_t position() const { return pos_; }
    void reset(std::size_t p) { pos_ = p; }

  private:
    std::string_view s_;
    std::size_t pos_ = 0;
};

struct Parts {
    int year = -1, month = -1, day = -1;
    int hour = -1, minute = -1, second = -1, hundredth = -1;
    bool gmt = false;
};

// The year in local time, which can differ from the GMT year around New Year; 2000 if the
// conversion fails.
int currentYear(const TIMEDATE &now) {
    VTIME t;
    std::memset(&t, 0, sizeof t);
    t.gm = now;
    return TimeGMToLocal(&t) == 0 ? t.year : 2000;
}

// The separator from the settings is tried first, but slash, hyphen and dot are taken under any
// settings.
bool dateSeparator(Scanner &s, const VINTL &intl) {
    const std::string_view own(intl.date, strnlen(intl.date, sizeof intl.date));
    if (s.accept(own)) return true;
    const char c = s.peek();
    if (c == '/' || c == '-' || c == '.') {
        s.skip();
        return true;
    }
    return false;
}

bool timeSeparator(Scanner &s, const VINTL &intl) {
    const std::string_view own(intl.time, strnlen(intl.time, sizeof intl.time));
    return s.accept(own) || s.accept(":");
}

// Digits followed by a date separator mean a date; followed by a time separator, a time.
bool parseDate(Scanner &s, const VINTL &intl, const TIMEDATE &now, Parts &p) {
    int v[3], d[3], n = 0;
    const std::size_t start = s.position();
    if (!s.number(v[0], d[0])) return false;
    // ISO: YYYY-MM-DD
    if (d[0] == 4 && s.accept("-")) {
        // Failing here leaves the scanner moved and perhaps the month set; parseTimeText resets
        // both before it tries a time.
        if (!s.number(p.month, d[1]) || !s.accept("-") || !s.number(p.day, d[2])) return false;
        p.year = v[0];
        return true;
    }
    n = 1;
    while (n < 3) {
        const std::size_t before = s.position();
        if (!dateSeparator(s, intl)) break;
        if (!s.number(v[n], d[n])) {
            // A separator without digits after it is given back, for the caller to judge.
            s.reset(before);
            break;
        }
        ++n;
    }
    // One number alone is no date. In "10:30" the colon is normally no date separator, so the
    // scanner goes back and parseTime reads the 10 again.
    if (n < 2) {
        s.reset(start);
        return false;
    }
    int year = currentYear(now), month, day;
    // The settings decide the order: 3/4/2024 is 3 April with day first and March 4 with month
    // first. With only two numbers the year stays the current one.
    if (intl.flags & VINTL_DATE_YMD) {
        if (n == 3) {
            year = v[0];
            month = v[1];
            day = v[2];
        } else {
            month = v[0];
            day = v[1];
        }
    } else if (intl.flags & VINTL_DATE_DMY) {
        day = v[0];
        month = v[1];
        if (n == 3) year = v[2];
    } else {
        month = v[0];
        day = v[1];
        if (n == 3) year = v[2];
    }
    const int yearDigits = intl.flags & VINTL_DATE_YMD ? d[0] : d[2];
    // A year of one or two digits falls in the current century: in 2025, 24 becomes 2000 + 24 =
    // 2024 and 99 becomes 2099.
    if (n == 3 && yearDigits <= 2) year += currentYear(now) / 100 * 100;
    p.year = year;
    p.month = month;
    p.day = day;
    return true;
}

bool parseTime(Scanner &s, const VINTL &intl, Parts &p) {
    int digits;
    if (!s.number(p.hour, digits) || digits > 2 || !timeSeparator(s, intl)) return false;
    if (!s.number(p.minute, digits) || digits != 2) return false;
    // Once hour and minute are read, missing seconds mean zero, not absent.
    p.second = 0;
    p.hundredth = 0;
    if (timeSeparator(s, intl)) {
        if (!s.number(p.second, digits) || digits != 2) return false;
        if (s.accept(".") || s.accept(",")) {
            if (!s.number(p.hundredth, digits) || digits > 2) return false;
            // One digit is a tenth: ".5" is 50 hundredths.
            if (digits == 1) p.hundredth *= 10;
        }
    }
    s.skipBlanks();
    const std::string_view am(intl.am, strnlen(intl.am, sizeof intl.am));
    const std::string_view pm(intl.pm, strnlen(intl.pm, sizeof intl.pm));
    std::string_view rest = s.rest();
    // The word ends at a blank or a Z, so in "10:30Z" it is empty and the Z is left for
    // parseTimeText.
    std::string_view word = rest.substr(0, rest.find_first_of(" \tZ"));
    const bool isAm = equalsIgnoreCase(word, am) || equalsIgnoreCase(word, "AM");
    const bool isPm = equalsIgnoreCase(word, pm) || equalsIgnoreCase(word, "PM");
    if (isAm || isPm) {
        if (p.hour < 1 || p.hour > 12) return false;
        // 12 AM becomes 0, 12 PM stays 12 and 3 PM becomes 15. The modulo takes 12 to 0 before the
        // half day is added.
        p.hour = p.hour % 12 + (isPm ? 12 : 0);
        for (std::size_t i = 0; i < word.size(); ++i) s.skip();
    }
    return true;
}

}  // namespace

bool parseTimeText(std::string_view text, const VINTL &intl, const TIMEDATE &now, TIMEDATE &out) {
    text = trim(text);
    if (text.empty()) return false;
    VTIME t;
    std::memset(&t, 0, sizeof t);
    int32_t zone = 0;
    VBOOL dst = 0;
    OSCurrentTimeZone(&zone, &dst);

    // The day words give today's date (date-only), moved by a day.
    const std::string_view words[3] = {
        {intl.yesterday, strnlen(intl.yesterday, sizeof intl.yesterday)},
        {intl.today, strnlen(intl.today, sizeof intl.today)},
        {intl.tomorrow, strnlen(intl.tomorrow, sizeof intl.tomorrow)}};
    // The whole text has to be the word: "today 10:30" does not match here. The index gives the
    // shift in days, i - 1: -1, 0 or 1.
    for (int i = 0; i < 3; ++i) {
        if (!equalsIgnoreCase(text, words[i])) continue;
        t.gm = now;
        if (TimeGMToLocal(&t) != 0) return false;
        // -1 in the time fields makes the result a date without a time.
        t.hour = t.minute = t.second = t.hundredth = -1;
        if (TimeLocalToGM(&t) != 0) return false;
        out = t.gm;
        return i == 1 || TimeDateAdjust(&out, 0, 0, 0, i - 1, 0, 0) == 0;
    }

    Parts p;
    Scanner s(text);
    const std::size_t start = s.position();
    bool haveDate = parseDate(s, intl, now, p);
    bool haveTime = false;
    if (haveDate) {
        if (s.accept("T") || (s.peek() == ' ' || s.peek() == '\t')) {
            s.skipBlanks();
            if (!s.atEnd()) {
                if (!parseTime(s, intl, p)) return false;
                haveTime = true;
            }
        }
    } else {
        // Starts over, dropping whatever a failed date attempt stored.
        s.reset(start);
        p = Parts{};
        if (!parseTime(s, intl, p)) return false;
        haveTime = true;
    }
    s.skipBlanks();
    // Z is taken only after a time; after a bare date it stays unread and fails the check below.
    if (haveTime && s.accept("Z")) p.gmt = true;
    s.skipBlanks();
    if (!s.atEnd()) return false;

    t.year = p.year;
    t.month = p.month;
    t.day = p.day;
    t.hour = p.hour;
    t.minute = p.minute;
    t.second = p.second;
    t.hundredth = p.hundredth;
    // With Z the fields are already GMT, so they are converted with zone 0 and no daylight saving;
    // otherwise the machine's current zone applies.
    t.zone = p.gmt ? 0 : zone;
    t.dst = p.gmt ? 0 : dst;
    if (!haveDate) t.year = t.month = t.day = -1;
    if (!haveTime) t.hour = t.minute = t.second = t.hundredth = -1;
    if (TimeLocalToGM(&t) != 0) return false;
    out = t.gm;
    return true;
}

}  // namespace vantra::formula
