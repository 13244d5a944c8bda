/*
 * Turns command-line words into numbers, ids and open handles, and platform values back into text.
 * openNote builds on the others: it opens the database, lets resolveNote read the reference
 * through parseUnid or parseNumber, then opens the note. Functions that can fail for the user
 * report on stderr themselves and return an exit status, so a caller only passes a nonzero result
 * on; the parsers return an empty optional and print nothing.
 */
#include "tool_common.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "commands.h"
#include "json_out.h"
#include "runtime/path_text.h"
#include "time/civil.h"
#include "time/stamp.h"

namespace vtool {

// An empty path, or one for which the current directory cannot be read, comes back unchanged.
std::string absolutePath(const std::string &path) {
    if (path.empty() || vantra::isAbsolutePath(path)) return path;
    char cwd[4096];
    if (::getcwd(cwd, sizeof cwd) == nullptr) return path;
    return vantra::joinPath(cwd, path);
}

std::optional<uint32_t> parseNumber(const char *text, uint32_t maximum) {
    // strtoull would skip leading blanks and accept a sign, turning "-1" into a huge value, so
    // these are refused first.
    if (text == nullptr || *text == '\0' || *text == '-' || *text == '+' ||
        std::isspace(static_cast<unsigned char>(*text)))
        return std::nullopt;
    char *end = nullptr;
    errno = 0;
    // Base 0 takes the base from the prefix: "0x1F" gives 31. errno is cleared beforehand because
    // strtoull sets it on overflow but does not reset it on success.
    const unsigned long long value = std::strtoull(text, &end, 0);
    if (errno != 0 || *end != '\0' || value > maximum) return std::nullopt;
    return static_cast<uint32_t>(value);
}

// The high word w[1] comes before w[0] in each half; parseUnid reads the words back in the same
// order.
std::string unidText(const UNID &unid) {
    char text[33];
    std::snprintf(text, sizeof text, "%08" PRIX32 "%08" PRIX32 "%08" PRIX32 "%08" PRIX32,
                  unid.file.w[1], unid.file.w[0], unid.note.w[1], unid.note.w[0]);
    return text;
}

std::optional<UNID> parseUnid(const char *text) {
    if (std::strlen(text) != 32) return std::nullopt;
    uint32_t words[4];
    for (int i = 0; i < 4; ++i) {
        const std::string part(text + 8 * i, 8);
        // Checked digit by digit because strtoul alone would take a part such as "0x123456" or one
        // with a leading blank.
        for (char c : part)
            if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
        words[i] = static_cast<uint32_t>(std::strtoul(part.c_str(), nullptr, 16));
    }
    UNID unid{};
    unid.file.w[1] = words[0];
    unid.file.w[0] = words[1];
    unid.note.w[1] = words[2];
    unid.note.w[0] = words[3];
    return unid;
}

int resolveNote(const char *family, VHANDLE db, const char *text, NOTEID &id) {
    // The universal id is tried first, so 32 hex digits are not read as a number, even with many
    // leading zeros.
    if (auto unid = parseUnid(text)) {
        const VSTATUS st = VSFDbGetNoteInfoByUNID(db, &*unid, &id, nullptr, nullptr, nullptr);
        return st == VNOERROR ? 0 : reportFailure(family, text, st);
    }
    // Zero is refused as a note id. Another number is accepted without asking the database, so a
    // missing note shows only when it is opened.
    if (auto number = parseNumber(text, 0xFFFFFFFFu); number && *number != 0) {
        id = *number;
        return 0;
    }
    std::fprintf(stderr, "vtool %s: \"%s\" is neither a note id nor a universal id\n", family,
                 text);
    return 2;
}

std::string stampText(const TIMEDATE &t) {
    char text[80];
    uint16_t length = 0;
    if (ConvertTIMEDATEToText(nullptr, nullptr, &t, text, sizeof text - 1, &length) != VNOERROR)
        return "";
    // The text is bounded by the returned length, not by a terminator.
    return shown(std::string_view(text, length));
}

std::string isoStampText(const TIMEDATE &t) {
    const vantra::stamp::Decoded d = vantra::stamp::decode(t);
    char text[64] = "";
    const auto date = [&](char *to, std::size_t size) {
        const vantra::civil::Date ymd = vantra::civil::dateOfJulianDay(d.julianDay);
        std::snprintf(to, size, "%04lld-%02d-%02d", static_cast<long long>(ymd.year),
                      ymd.month, ymd.day);
    };
    const auto clock = [&](char *to, std::size_t size) {
        // Ticks are hundredths of a second since midnight: 3240025 gives 32400 seconds and a rest
        // of 25, shown as 09:00:00.25.
        const int64_t seconds = d.ticks / 100;
        std::snprintf(to, size, "%02d:%02d:%02d.%02d", static_cast<int>(seconds / 3600),
                      static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60),
                      static_cast<int>(d.ticks % 100));
    };
    switch (d.kind) {
        case vantra::stamp::Kind::Full: {
            char day[24] = "", time[24] = "";
            date(day, sizeof day);
            clock(time, sizeof time);
            std::snprintf(text, sizeof text, "%sT%sZ", day, time);
            break;
        }
        case vantra::stamp::Kind::DateOnly:
            date(text, sizeof text);
            break;
        case vantra::stamp::Kind::TimeOnly:
            clock(text, sizeof text);
            break;
        // Other kinds leave the text empty, which isoField writes as null.
        default:
            break;
    }
    return text;
}

Json &isoField(Json &json, std::string_view name, const TIMEDATE &t) {
    const std::string text = isoStampText(t);
    json.key(name);
    return text.empty() ? json.null() : json.text(text);
}

std::string replicaText(const TIMEDATE &id) {
    char text[17];
    std::snprintf(text, sizeof text, "%08" PRIX32 "%08" PRIX32, id.w[1], id.w[0]);
    return text;
}

int openDb(const char *family, const char *path, DbHandle &db) {
    const VSTATUS st = VSFDbOpen(path, &db.handle);
    return st == VNOERROR ? 0 : reportFailure(family, path, st);
}

// The caller owns both handles, also after a failure halfway. It should declare `db` before
// `note`, so that the note is closed first.
int openNote(const char *family, const char *path, const char *noteText, DbHandle &db,
             NoteHandle &note) {
    if (int rc = openDb(family, path, db)) return rc;
    VSTATUS st = VNOERROR;
    NOTEID id = 0;
    if (int rc = resolveNote(family, db.handle, noteText, id)) return rc;
    if ((st = VSFNoteOpen(db.handle, id, 0, &note.handle)) != VNOERROR)
        return reportFailure(family, noteText, st);
    return 0;
}

}  // namespace vtool
