// vtool time: shows a time stamp's words and what they mean.
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "commands.h"
#include "time/clock.h"
#include "time/iso_text.h"
#include "time/stamp.h"
#include "time/zone.h"
#include "vantra/vformat.h"
#include "vantra/vstatus.h"
#include "vantra/vtime.h"

namespace vtool {

namespace {

// Builds one stamp from the current clock, from a text or from two hex words, and passes it to
// show, which prints its words, its kind and its readable forms. The number of arguments alone
// picks the source. Before any of that, showSources tells which clock and zone are in force, since
// both affect how a stamp is made or shown. Output goes to stdout and complaints to stderr; a text
// that gives no stamp ends with exit code 1, malformed words with 2.
const char kUsage[] =
    "usage: vtool time               show the current time\n"
    "       vtool time TEXT          show the stamp of a local date and/or time\n"
    "       vtool time WORD0 WORD1   show the stamp with these two words (hex, w[0] first)\n"
    "TEXT is ISO-like: 2026-03-15, 2026-03-15T10:00:00, \"2026-03-15 10:00:00.25\" or 10:30;\n"
    "a date alone gives a date-only stamp, a time alone a time-only stamp. A suffix Z or\n"
    "+HH:MM reads a date and time as GMT or at that offset instead of local time.\n"
    "The clock and the zone follow VANTRA_CLOCK (\"2026-03-15T10:00:00Z\") and VANTRA_TZ (a\n"
    "POSIX rule such as \"CET-1CEST,M3.5.0,M10.5.0/3\"); texts use the built-in international\n"
    "defaults, so the output does not depend on a settings file.\n";

// The switch has no default; Invalid leaves it and shares the final return with values outside the
// enumeration.
const char *kindText(vantra::stamp::Kind kind) {
    switch (kind) {
        case vantra::stamp::Kind::Full:
            return "date and time";
        case vantra::stamp::Kind::DateOnly:
            return "date only";
        case vantra::stamp::Kind::TimeOnly:
            return "time only";
        case vantra::stamp::Kind::Wildcard:
            return "wildcard";
        case vantra::stamp::Kind::Invalid:
            break;
    }
    return "not a stamp";
}

// Reads one 32-bit word in hex, with or without "0x": "1F" and "0x1F" both give 31. strtoull works
// in 64 bits, so "100000000" parses without an error and is turned away by the range test. A
// leading '-' is tested for because strtoull would accept it and negate the number. Text without
// digits leaves end at its start, where *end is not NUL.
std::optional<uint32_t> parseWord(const char *text) {
    if (!*text) return std::nullopt;
    char *end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(text, &end, 16);
    if (errno != 0 || *end != '\0' || value > 0xFFFFFFFFull || text[0] == '-') return std::nullopt;
    return static_cast<uint32_t>(value);
}

// The stamp of an ISO-like text: local time in the current zone unless it names an offset.
std::optional<TIMEDATE> stampOfText(const char *text) {
    const auto iso = vantra::parseIsoDateTime(text);
    if (!iso) return std::nullopt;
    if (iso->offset) {
        // An offset needs both a date and a time to name an instant, so "10:30Z" is refused.
        if (!iso->hasDate || !iso->hasTime) return std::nullopt;
        const auto instant = vantra::gmtInstantOfIsoText(text);
        if (!instant) return std::nullopt;
        return vantra::stamp::full(*instant);
    }
    // A part that the text lacks is set to -1 rather than 0, which would read as midnight. "10:30"
    // gives year, month and day -1 and hour 10, and so a time-only stamp.
    VTIME t{};
    t.year = iso->hasDate ? iso->year : -1;
    t.month = iso->hasDate ? iso->month : -1;
    t.day = iso->hasDate ? iso->day : -1;
    t.hour = iso->hasTime ? iso->hour : -1;
    t.minute = iso->hasTime ? iso->minute : -1;
    t.second = iso->hasTime ? iso->second : -1;
    t.hundredth = iso->hasTime ? iso->hundredth : -1;
    VBOOL dst = VFALSE;
    // The zone has to be filled in before TimeLocalToGM, which works out t.gm from the local
    // fields and this zone.
    OSCurrentTimeZone(&t.zone, &dst);
    t.dst = dst;
    if (TimeLocalToGM(&t) != VNOERROR) return std::nullopt;
    return t.gm;
}

// A variable that is set but unusable does not stop the command: the line on stdout names the
// machine's clock or zone, and a warning with the rejected text goes to stderr.
void showSources() {
    const char *clock = std::getenv("VANTRA_CLOCK");
    if (vantra::fixedClock())
        std::printf("clock:    VANTRA_CLOCK=%s\n", clock);
    else
        std::printf("clock:    the machine's clock\n");
    if (vantra::vantraClockInvalid())
        std::fprintf(stderr, "vtool time: VANTRA_CLOCK \"%s\" is not a date-time; ignored\n",
                     clock);
    const std::string tz = vantra::vantraTzText();
    if (vantra::currentZone()->fromRule())
        std::printf("zone:     VANTRA_TZ=%s\n", tz.c_str());
    else
        std::printf("zone:     the machine's zone\n");
    if (vantra::vantraTzInvalid())
        std::fprintf(stderr, "vtool time: VANTRA_TZ \"%s\" is not a POSIX zone rule; ignored\n",
                     tz.c_str());
}

// Words and kind are printed before the validity check, so the user sees what was decoded even
// when the result is "not a stamp" and the exit code 1.
int show(const TIMEDATE &t) {
    const vantra::stamp::Decoded d = vantra::stamp::decode(t);
    std::printf("words:    w[0]=0x%08" PRIX32 " w[1]=0x%08" PRIX32 "\n", t.w[0], t.w[1]);
    std::printf("kind:     %s\n", kindText(d.kind));
    if (d.kind == vantra::stamp::Kind::Invalid) {
        std::fprintf(stderr, "vtool time: these words are not a time stamp\n");
        return 1;
    }
    std::printf("julian:   %" PRIu32 "\n", TimeExtractJulianDate(&t));
    std::printf("ticks:    %" PRIu32 "\n", TimeExtractTicks(&t));
    VTIME local{};
    local.gm = t;
    if (TimeGMToLocal(&local) == VNOERROR) {
        // The label ends one space short because each part after it starts with its own. The value
        // -1 marks a missing part, so a date-only stamp prints no time and a time-only stamp no
        // date.
        std::printf("local:   ");
        if (local.year != -1)
            std::printf(" %04d-%02d-%02d weekday %d", local.year, local.month, local.day,
                        local.weekday);
        if (local.hour != -1)
            std::printf(" %02d:%02d:%02d.%02d", local.hour, local.minute, local.second,
                        local.hundredth);
        std::printf(" zone %d dst %d\n", local.zone, local.dst);
    }
    const VTIMEFMT fmt{VTIMEFMT_DATE_FULL, VTIMEFMT_TIME_FULL, VTIMEFMT_ZONE_NAME,
                       VTIMEFMT_DATETIME};
    char text[80];
    uint16_t length = 0;
    // The buffer size is given as 79 of 80 bytes, and the text is printed by its returned length,
    // so it needs no closing NUL. If the conversion fails the line is left out and the exit code
    // stays 0.
    if (ConvertTIMEDATEToText(nullptr, &fmt, &t, text, sizeof text - 1, &length) == VNOERROR)
        std::printf("text:     %.*s\n", static_cast<int>(length), text);
    return 0;
}

}  // namespace

int cmdTime(int argc, char **argv) {
    if (wantsHelp(argc, argv)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc > 3) {
        std::fputs("vtool time: too many arguments; its usage:\n", stderr);
        std::fputs(kUsage, stderr);
        return 2;
    }
    showSources();
    if (argc == 1) {
        TIMEDATE now;
        OSCurrentTIMEDATE(&now);
        return show(now);
    }
    if (argc == 2) {
        const auto t = stampOfText(argv[1]);
        if (!t) {
            std::fprintf(stderr, "vtool time: \"%s\" is not a valid date or time\n", argv[1]);
            return 1;
        }
        return show(*t);
    }
    const auto w0 = parseWord(argv[1]), w1 = parseWord(argv[2]);
    if (!w0 || !w1) {
        std::fprintf(stderr, "vtool time: the two words must be hexadecimal numbers of 32 bits\n");
        return 2;
    }
    // The words are taken as they are; whether they form a stamp is decided by the decoding in
    // show.
    TIMEDATE t;
    t.w[0] = *w0;
    t.w[1] = *w1;
    return show(t);
}

}  // namespace vtool
