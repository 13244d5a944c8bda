// Reading dates and times out of text.
#include <strings.h>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "avzapi.h"
#include "vantra/vintl.h"
#include "zkconv/parse/parse.h"

namespace {

// GetMonth returns the index plus one, so the order is fixed. The names are in lower case and
// differ within their first three letters, which is what GetMonth needs to tell them apart.
const char *const month_name[12] = {"january",   "february", "march",    "april",
                                    "may",       "june",     "july",     "august",
                                    "september", "october",  "november", "december"};

// The C library's white-space class, without its locale.
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

const char *skip(const char *p) {
    while (isSpace(*p)) ++p;
    return p;
}

// A separator or AM/PM text of the international block (length 0: never present).
struct IntlText {
    const char *text;
    uint16_t length;

    // Without the length test an empty text would match everywhere, since strncmp over zero
    // characters returns 0. The comparison stops at a NUL in p, so it does not run past the end of
    // the text.
    bool at(const char *p) const { return length != 0 && std::strncmp(p, text, length) == 0; }
    bool atIgnoringCase(const char *p) const {
        return length != 0 && strncasecmp(p, text, length) == 0;
    }
};

IntlText dateSeparator(const SESSION *session) {
    return {session->intl.date, session->separatorLengths[0]};
}
IntlText timeSeparator(const SESSION *session) {
    return {session->intl.time, session->separatorLengths[1]};
}
IntlText amText(const SESSION *session) {
    return {session->intl.am, session->separatorLengths[2]};
}
IntlText pmText(const SESSION *session) {
    return {session->intl.pm, session->separatorLengths[3]};
}

// A decimal number as strtol reads it. A number past the 32-bit range, or a negative one, is
// held at the largest value, so that it stays out of range instead of wrapping into a valid
// day, month or year.
uint32_t readNumber(const char *p, const char **end) {
    char *stop = nullptr;
    errno = 0;
    // strtol also takes leading white space and a sign. Where there is no number it returns 0 and
    // leaves stop at p, so callers that must have a number test isDigit first.
    const long value = std::strtol(p, &stop, 10);
    *end = stop;
    if (errno == ERANGE || value < 0 || static_cast<unsigned long>(value) > UINT32_MAX)
        return UINT32_MAX;
    return static_cast<uint32_t>(value);
}

int32_t asField(uint32_t value) {
    // A number held at UINT32_MAX would become -1 in a plain cast, and -1 is what String2Date
    // stores for a missing field.
    return value > INT32_MAX ? INT32_MAX : static_cast<int32_t>(value);
}

}  // namespace

extern "C" {

uint16_t GetMonth(const char **text) {
    const char *p = *text;
    for (uint16_t month = 0; month < 12; ++month) {
        const char *name = month_name[month];
        // The test ends at the first difference, so a short text is not read past its NUL: "ju"
        // fails at p[2].
        if (lower(p[0]) != name[0] || lower(p[1]) != name[1] || lower(p[2]) != name[2]) continue;
        // "Decem." matches five letters and then takes the '.', which makes 6. "DECEMBER" stays at
        // 3, because the letters after the third are compared without lower().
        size_t matched = 3;
        if (isLetter(p[3]))
            while (name[matched] != '\0' && p[matched] == name[matched]) ++matched;
        if (p[matched] == '.') ++matched;
        *text = p + matched;
        return month + 1;
    }
    return 0;
}

// Gathers the numbers in written order in d1, d2 and d3 and gives them their meaning at the end.
// The record is written only after the whole date has been read, so a failure leaves it alone. On
// entry record->year must hold the year that completes an omitted or two-digit one.
uint32_t GetDate(const char *text, const SESSION *session, VTIME *record, const char **end) {
    const IntlText separator = dateSeparator(session);
    const IntlText timeSep = timeSeparator(session);
    uint32_t d1 = 0;
    uint32_t d2 = 0;
    uint32_t d3 = 0;
    uint16_t month = 0;
    bool dayFirst = false;

    const char *p = skip(text);
    if (isDigit(*p)) {
        d1 = readNumber(p, &p);
        dayFirst = true;
    } else {
        month = GetMonth(&p);
        // String2Date takes this status as "no date given" when a time has already been read.
        if (month == 0) return ZKFAIL_END_OF_DATA;
    }

    p = skip(p);
    const bool numericSeparator = *p == '/' || *p == '-' || separator.at(p);
    if (!numericSeparator) {
        // Written with a month name: "25 Dec 1997", "December 25, 1997", "December 1997".
        if (dayFirst) {
            month = GetMonth(&p);
            if (month == 0) return ZKFAIL_BAD_FORMAT;
        } else {
            if (*p == ',') ++p;
            p = skip(p);
            if (!isDigit(*p)) return ZKFAIL_BAD_FORMAT;
            d1 = readNumber(p, &p);
        }
        // When no year follows, p returns to this place, so that what lies behind it stays unread.
        const char *remembered = p;
        const char *q = skip(p);
        // The comma may stand between day and year, as in "December 25, 1997". In "December 1997,
        // 5" it is not passed over, so d2 stays 0 and 1997 is the year.
        if (d1 < 99 && *q == ',') q = skip(q + 1);
        p = remembered;
        if (isDigit(*q)) {
            const char *after = nullptr;
            const uint32_t number = readNumber(q, &after);
            // In "December 25 10:30" the 10 is followed by ':', so d2 stays 0 and GetTime reads
            // the 10 as the hour. In "25 Dec 1997 10:30" the 1997 is followed by another digit and
            // is the year.
            const char *next = skip(after);
            // A number followed by a time separator is the hour of a time, not a year.
            if (*next != ':' && !timeSep.at(next)) {
                d2 = number;
                p = after;
            }
        }
    } else {
        if (month != 0) return ZKFAIL_BAD_FORMAT;  // a month name where a number is needed
        p += (*p == '/' || *p == '-') ? 1 : separator.length;
        p = skip(p);
        d2 = readNumber(p, &p);
        p = skip(p);
        // The second separator is required, so "12/25" fails here. It need not be the same as the
        // first.
        if (*p == '/' || *p == '-')
            ++p;
        else if (separator.at(p))
            p += separator.length;
        else
            return ZKFAIL_BAD_FORMAT;
        d3 = readNumber(p, &p);
    }

    uint32_t year = 0;
    uint32_t monthNumber = month;
    uint32_t day = 0;
    if (month != 0) {
        // A single number beside a month name is a day up to 99 and a year above that: "December
        // 25" leaves the year open, "December 1997" means its first day.
        if (d2 != 0) {
            year = d2;
            day = d1;
        } else if (d1 <= 99) {
            day = d1;
        } else {
            year = d1;
            day = 1;
        }
    } else if ((session->intl.flags & VINTL_DATE_DMY) != 0) {
        day = d1;
        monthNumber = d2;
        year = d3;
    } else if ((session->intl.flags & VINTL_DATE_YMD) != 0) {
        year = d1;
        monthNumber = d2;
        day = d3;
    } else {
        monthNumber = d1;
        day = d2;
        year = d3;
    }
    // Zero stands for an omitted year. With 2026 in the record, 97 becomes 2026 / 100 * 100 + 97 =
    // 2097.
    if (year == 0)
        year = static_cast<uint32_t>(record->year);
    else if (year <= 99)
        year += static_cast<uint32_t>(record->year / 100 * 100);

    // Whether the day and month exist is for the platform's conversion to decide.
    record->year = asField(year);
    record->month = asField(monthNumber);
    record->day = asField(day);
    record->weekday = 0;
    *end = p;
    return ZKSUCCESS;
}

// Reads the hour and then each smaller part only if a separator follows the one before, so a bare
// hour is enough. The record is written after the range check, so a failure leaves it alone.
uint32_t GetTime(const char *text, const SESSION *session, VTIME *record, const char **end) {
    const IntlText separator = timeSeparator(session);
    uint32_t hour = 0;
    uint32_t minute = 0;
    uint32_t second = 0;
    uint32_t hundredth = 0;

    const char *p = skip(text);
    if (!isDigit(*p)) return ZKFAIL_END_OF_DATA;
    hour = readNumber(p, &p);

    p = skip(p);
    if (*p == ':' || separator.at(p)) {
        p += *p == ':' ? 1 : separator.length;
        p = skip(p);
        if (!isDigit(*p)) return ZKFAIL_BAD_FORMAT;
        minute = readNumber(p, &p);
        p = skip(p);
        if (*p == ':' || separator.at(p)) {
            p += *p == ':' ? 1 : separator.length;
            p = skip(p);
            if (!isDigit(*p)) return ZKFAIL_BAD_FORMAT;
            second = readNumber(p, &p);
            p = skip(p);
            bool hundredths = true;
            bool fraction = false;
            if (*p == ':' || *p == '.') {
                // Only a '.' makes a single digit count as tenths: "15.5" gives 50 hundredths,
                // "15:5" gives 5. Longer numbers are cut to two digits, 123 to 12.
                fraction = *p == '.';
                ++p;
            } else if (separator.at(p)) {
                p += separator.length;
            } else {
                hundredths = false;
            }
            if (hundredths) {
                p = skip(p);
                if (!isDigit(*p)) return ZKFAIL_BAD_FORMAT;
                const char *digits = p;
                hundredth = readNumber(p, &p);
                // ".5" is five tenths.
                if (fraction && p - digits == 1) hundredth *= 10;
                while (hundredth > 99) hundredth /= 10;
            }
        }
    }

    p = skip(p);
    const IntlText pm = pmText(session);
    const IntlText am = amText(session);
    if (pm.atIgnoringCase(p)) {
        p += pm.length;
        // 12 PM is noon; 1 to 11 PM are the afternoon hours.
        if (hour < 12) hour += 12;
    } else if (am.atIgnoringCase(p)) {
        p += am.length;
        // 12 AM is midnight.
        if (hour == 12) hour = 0;
    }

    // This comes after AM and PM have been applied, so that the 24-hour value is tested. Numbers
    // held at UINT32_MAX are refused here as well, before the casts.
    if (hour > 23 || minute > 59 || second > 59) return ZKFAIL_BAD_FORMAT;
    record->hour = static_cast<int32_t>(hour);
    record->minute = static_cast<int32_t>(minute);
    record->second = static_cast<int32_t>(second);
    record->hundredth = static_cast<int32_t>(hundredth);
    *end = p;
    return ZKSUCCESS;
}

uint32_t String2Date(const char *text, const SESSION *session, void *result, const char **end) {
    if (end != nullptr) *end = text;
    const IntlText dateSep = dateSeparator(session);
    const IntlText timeSep = timeSeparator(session);

    // What comes first decides whether the text starts with a time or with a date.
    const char *p = text;
    // Digits, blanks and commas decide nothing and are passed over. "10:30" stops at ':', "25 Dec"
    // at 'D'. "10 PM" stops at 'P' and so is read as a date, which fails.
    while (*p != '\0' && *p != ':' && *p != '/' && *p != '-' && !isLetter(*p) && !dateSep.at(p) &&
           !timeSep.at(p))
        ++p;
    if (*p == '\0') {
        // Only this failure writes to the result; the later ones leave it as it was.
        std::memset(result, 0xFF, sizeof(TIMEDATE));
        return ZKFAIL_BAD_FORMAT;
    }
    const bool timeFirst = *p == ':' || timeSep.at(p);

    // The present moment supplies what the text leaves out.
    VTIME record{};
    VBOOL dst = 0;
    OSCurrentTIMEDATE(&record.gm);
    OSCurrentTimeZone(&record.zone, &dst);
    record.dst = dst != 0 ? 1 : 0;
    // GetDate needs the local year in the record, so this must come before either part is read.
    TimeGMToLocalZone(&record);

    const char *after = text;
    uint32_t status = ZKSUCCESS;
    if (timeFirst) {
        status = GetTime(text, session, &record, &after);
        if (status != ZKSUCCESS) return status;
        status = GetDate(after, session, &record, &after);
        // A missing second part is no failure. GetDate has left `after` behind the time, and -1 in
        // the date fields marks them as absent.
        if (status == ZKFAIL_END_OF_DATA) {
            record.year = record.month = record.day = -1;
            record.zone = 0;
        } else if (status != ZKSUCCESS) {
            return status;
        }
    } else {
        status = GetDate(text, session, &record, &after);
        if (status != ZKSUCCESS) return status;
        status = GetTime(after, session, &record, &after);
        // Text that does not begin with a digit also ends up here, so whatever follows a date is
        // left for the caller to find at *end.
        if (status == ZKFAIL_END_OF_DATA) {
            record.hour = record.minute = record.second = record.hundredth = -1;
            record.dst = 0;
        } else if (status != ZKSUCCESS) {
            return status;
        }
    }

    // Set before the conversion, so the end is also known for a date that the platform refuses.
    if (end != nullptr) *end = after;
    if (TimeLocalToGM(&record) != VNOERROR) return ZKFAIL_BAD_FORMAT;
    std::memcpy(result, &record.gm, sizeof record.gm);
    return ZKSUCCESS;
}

}  // extern "C"
