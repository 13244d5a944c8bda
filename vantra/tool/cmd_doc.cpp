// vtool doc: put a document from typed values, show a note's items, list a database's notes.
#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands.h"
#include "time/clock.h"
#include "time/iso_text.h"
#include "time/stamp.h"
#include "vantra/vantra.h"

namespace vtool {

namespace {

const char kUsage[] =
    "usage: vtool doc put DB [--note NOTEID] NAME=TYPE:VALUE...\n"
    "       vtool doc show DB NOTE\n"
    "       vtool doc list DB [--class MASK] [--deleted]\n"
    "put    stores a new document (or, with --note, changes that note) with the items given;\n"
    "       an item replaces the items of its name. TYPE is text, number, time, textlist or\n"
    "       numberlist; list entries are separated by ','. A time is ISO-like\n"
    "       (2026-03-15T10:00:00, local unless it ends in Z or +HH:MM) or \"now\".\n"
    "       Prints the note id and the universal id.\n"
    "show   shows a note's information and items in order; NOTE is a note id (decimal or\n"
    "       0x...) or a universal id (32 hex digits).\n"
    "list   lists the notes whose class is in MASK (default 0x7FFF: all), one per line;\n"
    "       --deleted adds the deletion stubs.\n";

int fail(const char *what, VSTATUS st) {
    return reportFailure("doc", what, st);
}

// Canonical (little-endian) value bytes.
void putU16(std::vector<unsigned char> &out, uint16_t v) {
    out.push_back(static_cast<unsigned char>(v));
    out.push_back(static_cast<unsigned char>(v >> 8));
}
void putU32(std::vector<unsigned char> &out, uint32_t v) {
    for (int s = 0; s < 32; s += 8) out.push_back(static_cast<unsigned char>(v >> s));
}
void putDouble(std::vector<unsigned char> &out, double d) {
    uint64_t bits = 0;
    std::memcpy(&bits, &d, sizeof bits);
    putU32(out, static_cast<uint32_t>(bits));
    putU32(out, static_cast<uint32_t>(bits >> 32));
}
uint16_t getU16(const unsigned char *p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t getU32(const unsigned char *p) {
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}
double getDouble(const unsigned char *p) {
    uint64_t bits = uint64_t{getU32(p)} | (uint64_t{getU32(p + 4)} << 32);
    double d = 0;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}
TIMEDATE getStamp(const unsigned char *p) {
    TIMEDATE t{};
    t.w[0] = getU32(p);
    t.w[1] = getU32(p + 4);
    return t;
}

std::vector<std::string> splitList(std::string_view text) {
    std::vector<std::string> entries;
    std::size_t start = 0;
    for (;;) {
        std::size_t comma = text.find(',', start);
        entries.emplace_back(text.substr(start, comma - start));
        if (comma == std::string_view::npos) return entries;
        start = comma + 1;
    }
}

std::optional<double> parseDouble(const std::string &text) {
    if (text.empty()) return std::nullopt;
    char *end = nullptr;
    errno = 0;
    double d = std::strtod(text.c_str(), &end);
    if (errno != 0 || *end != '\0') return std::nullopt;
    return d;
}

std::optional<TIMEDATE> parseTime(const std::string &text) {
    if (text == "now") {
        TIMEDATE now{};
        OSCurrentTIMEDATE(&now);
        return now;
    }
    auto iso = vantra::parseIsoDateTime(text);
    if (!iso || !iso->hasDate || !iso->hasTime) return std::nullopt;
    if (iso->offset) {
        auto instant = vantra::gmtInstantOfIsoText(text);
        if (!instant) return std::nullopt;
        return vantra::stamp::full(*instant);
    }
    VTIME t{};
    t.year = iso->year;
    t.month = iso->month;
    t.day = iso->day;
    t.hour = iso->hour;
    t.minute = iso->minute;
    t.second = iso->second;
    t.hundredth = iso->hundredth;
    VBOOL dst = VFALSE;
    OSCurrentTimeZone(&t.zone, &dst);
    t.dst = dst;
    if (TimeLocalToGM(&t) != VNOERROR) return std::nullopt;
    return t.gm;
}

struct ItemArg {
    std::string name;
    uint16_t type = 0;
    std::vector<unsigned char> data;  // canonical, after the type word
};

// NAME=TYPE:VALUE as an item; a message on stderr when it is not one.
std::optional<ItemArg> parseItem(const char *arg) {
    std::string_view text(arg);
    std::size_t equals = text.find('=');
    std::size_t colon = equals == std::string_view::npos ? equals : text.find(':', equals);
    if (equals == 0 || equals == std::string_view::npos || colon == std::string_view::npos) {
        std::fprintf(stderr, "vtool doc: \"%s\" is not NAME=TYPE:VALUE\n", arg);
        return std::nullopt;
    }
    ItemArg item;
    item.name = std::string(text.substr(0, equals));
    std::string type(text.substr(equals + 1, colon - equals - 1));
    std::string value(text.substr(colon + 1));
    auto bad = [&]() -> std::optional<ItemArg> {
        std::fprintf(stderr, "vtool doc: \"%s\" is not a valid %s value\n", value.c_str(),
                     type.c_str());
        return std::nullopt;
    };
    if (type == "text") {
        item.type = VTYPE_TEXT;
        item.data.assign(value.begin(), value.end());
    } else if (type == "number") {
        auto d = parseDouble(value);
        if (!d) return bad();
        item.type = VTYPE_NUMBER;
        putDouble(item.data, *d);
    } else if (type == "time") {
        auto t = parseTime(value);
        if (!t) return bad();
        item.type = VTYPE_TIME;
        putU32(item.data, t->w[0]);
        putU32(item.data, t->w[1]);
    } else if (type == "textlist") {
        std::vector<std::string> entries = splitList(value);
        item.type = VTYPE_TEXT_LIST;
        putU16(item.data, static_cast<uint16_t>(entries.size()));
        for (const std::string &e : entries) putU16(item.data, static_cast<uint16_t>(e.size()));
        for (const std::string &e : entries) item.data.insert(item.data.end(), e.begin(), e.end());
        if (item.data.size() > 65533) return bad();
    } else if (type == "numberlist") {
        std::vector<std::string> entries = splitList(value);
        item.type = VTYPE_NUMBER_RANGE;
        putU16(item.data, static_cast<uint16_t>(entries.size()));
        putU16(item.data, 0);
        for (const std::string &e : entries) {
            auto d = parseDouble(e);
            if (!d) return bad();
            putDouble(item.data, *d);
        }
    } else {
        std::fprintf(stderr,
                     "vtool doc: unknown type \"%s\" (text, number, time, textlist, "
                     "numberlist)\n",
                     type.c_str());
        return std::nullopt;
    }
    return item;
}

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
        std::string part(text + 8 * i, 8);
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

std::optional<uint32_t> parseNumber(const char *text, uint32_t maximum) {
    if (text == nullptr || *text == '\0' || *text == '-') return std::nullopt;
    char *end = nullptr;
    errno = 0;
    unsigned long long value = std::strtoull(text, &end, 0);
    if (errno != 0 || *end != '\0' || value > maximum) return std::nullopt;
    return static_cast<uint32_t>(value);
}

std::string stampText(const TIMEDATE &t) {
    char text[80];
    uint16_t length = 0;
    if (ConvertTIMEDATEToText(nullptr, nullptr, &t, text, sizeof text - 1, &length) != VNOERROR)
        return "(not a time)";
    return std::string(text, length);
}

std::string numberText(double d) {
    char text[64];
    uint16_t length = 0;
    VNUMFMT fmt{15, VNUMFMT_GENERAL, 0, 0};
    if (ConvertFLOATToText(nullptr, &fmt, &d, text, sizeof text - 1, &length) != VNOERROR)
        return "?";
    return std::string(text, length);
}

std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '\0') {
            out += "\\n";  // NUL is the line break of stored text
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

std::string flagText(uint16_t flags) {
    static const struct {
        uint16_t bit;
        char letter;
    } kLetters[] = {{VITEM_SUMMARY, 'S'},     {VITEM_NAMES, 'N'},     {VITEM_READERS, 'R'},
                    {VITEM_READWRITERS, 'A'}, {VITEM_PROTECTED, 'P'}, {VITEM_PLACEHOLDER, 'H'},
                    {VITEM_SIGN, 'G'},        {VITEM_SEAL, 'E'}};
    std::string out;
    for (const auto &l : kLetters)
        if ((flags & l.bit) != 0) out += l.letter;
    return out.empty() ? "-" : out;
}

// A readable form of a value (type word first).
std::string valueText(const unsigned char *value, uint32_t length) {
    uint16_t type = getU16(value);
    const unsigned char *data = value + 2;
    uint32_t size = length - 2;
    switch (type) {
        case VTYPE_TEXT:
            return quoted({reinterpret_cast<const char *>(data), size});
        case VTYPE_NUMBER:
            if (size == 8) return numberText(getDouble(data));
            break;
        case VTYPE_TIME:
            if (size == 8) return stampText(getStamp(data));
            break;
        case VTYPE_TEXT_LIST: {
            if (size < 2) break;
            uint32_t count = getU16(data);
            if (size < 2 + 2 * count) break;
            std::string out;
            uint32_t at = 2 + 2 * count;
            for (uint32_t i = 0; i < count; ++i) {
                uint32_t n = getU16(data + 2 + 2 * i);
                if (size - at < n) return out + " (damaged list)";
                out += (i ? ", " : "") + quoted({reinterpret_cast<const char *>(data + at), n});
                at += n;
            }
            return out.empty() ? "(empty list)" : out;
        }
        case VTYPE_NUMBER_RANGE:
        case VTYPE_TIME_RANGE: {
            if (size < 4) break;
            uint32_t singles = getU16(data), pairs = getU16(data + 2);
            if (size != 4 + 8 * (singles + 2 * pairs)) break;
            std::string out;
            for (uint32_t i = 0; i < singles + 2 * pairs; ++i) {
                const unsigned char *p = data + 4 + 8 * i;
                std::string one =
                    type == VTYPE_NUMBER_RANGE ? numberText(getDouble(p)) : stampText(getStamp(p));
                out += (i == 0 ? "" : i > singles && (i - singles) % 2 == 1 ? " - " : ", ") + one;
            }
            return out.empty() ? "(empty list)" : out;
        }
        default:
            break;
    }
    std::string out;
    char hex[4];
    for (uint32_t i = 0; i < size && i < 32; ++i) {
        std::snprintf(hex, sizeof hex, "%02X", data[i]);
        out += hex;
    }
    return (size > 32 ? out + "..." : out) + " (" + std::to_string(size) + " bytes)";
}

class Db {
  public:
    ~Db() {
        if (handle != VNULLHANDLE) VSFDbClose(handle);
    }
    VHANDLE handle = VNULLHANDLE;
};

class OpenNote {
  public:
    ~OpenNote() {
        if (handle != VNULLHANDLE) VSFNoteClose(handle);
    }
    VHANDLE handle = VNULLHANDLE;
};

int put(const std::vector<char *> &args) {
    if (args.empty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const char *dbPath = args[0];
    std::optional<NOTEID> noteId;
    std::vector<ItemArg> items;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (std::strcmp(args[i], "--note") == 0 && i + 1 < args.size()) {
            auto id = parseNumber(args[++i], 0xFFFFFFFFu);
            if (!id) {
                std::fprintf(stderr, "vtool doc: \"%s\" is not a note id\n", args[i]);
                return 2;
            }
            noteId = *id;
            continue;
        }
        auto item = parseItem(args[i]);
        if (!item) return 2;
        items.push_back(std::move(*item));
    }
    Db db;
    OpenNote note;
    VSTATUS st = VSFDbOpen(dbPath, &db.handle);
    if (st != VNOERROR) return fail(dbPath, st);
    st = noteId ? VSFNoteOpen(db.handle, *noteId, 0, &note.handle)
                : VSFNoteCreate(db.handle, &note.handle);
    if (st != VNOERROR) return fail("opening the note", st);
    for (const ItemArg &item : items) {
        uint16_t nameLength = static_cast<uint16_t>(item.name.size());
        while (VSFItemDelete(note.handle, item.name.c_str(), nameLength) == VNOERROR) {
        }
        st = VSFItemAppend(note.handle, VITEM_SUMMARY, item.name.c_str(), nameLength, item.type,
                           item.data.data(), static_cast<uint32_t>(item.data.size()));
        if (st != VNOERROR) return fail(item.name.c_str(), st);
    }
    if ((st = VSFNoteUpdate(note.handle, 0)) != VNOERROR) return fail("saving the note", st);
    NOTEID id = 0;
    OID oid{};
    VSFNoteGetInfo(note.handle, VNOTE_INFO_ID, &id);
    VSFNoteGetInfo(note.handle, VNOTE_INFO_OID, &oid);
    std::printf("%" PRIu32 " %s\n", id, unidText(oid.unid).c_str());
    return 0;
}

VSTATUS showItem(uint16_t flags, const char *name, uint16_t nameLength, const void *value,
                 uint32_t valueLength, void *) {
    const auto *bytes = static_cast<const unsigned char *>(value);
    std::printf("  %-20.*s %-4s type 0x%04X %6" PRIu32 "  %s\n", nameLength, name,
                flagText(flags).c_str(), getU16(bytes), valueLength,
                valueText(bytes, valueLength).c_str());
    return VNOERROR;
}

int show(const std::vector<char *> &args) {
    if (args.size() != 2) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    Db db;
    VSTATUS st = VSFDbOpen(args[0], &db.handle);
    if (st != VNOERROR) return fail(args[0], st);
    NOTEID id = 0;
    if (auto unid = parseUnid(args[1])) {
        if ((st = VSFDbGetNoteInfoByUNID(db.handle, &*unid, &id, nullptr, nullptr, nullptr)) !=
            VNOERROR)
            return fail(args[1], st);
    } else if (auto number = parseNumber(args[1], 0xFFFFFFFFu)) {
        id = *number;
    } else {
        std::fprintf(stderr, "vtool doc: \"%s\" is neither a note id nor a universal id\n",
                     args[1]);
        return 2;
    }
    OpenNote note;
    if ((st = VSFNoteOpen(db.handle, id, 0, &note.handle)) != VNOERROR) return fail(args[1], st);
    OID oid{};
    uint16_t noteClass = 0, flags = 0;
    TIMEDATE modified{}, added{};
    VSFNoteGetInfo(note.handle, VNOTE_INFO_ID, &id);
    VSFNoteGetInfo(note.handle, VNOTE_INFO_OID, &oid);
    VSFNoteGetInfo(note.handle, VNOTE_INFO_CLASS, &noteClass);
    VSFNoteGetInfo(note.handle, VNOTE_INFO_FLAGS, &flags);
    VSFNoteGetInfo(note.handle, VNOTE_INFO_MODIFIED, &modified);
    VSFNoteGetInfo(note.handle, VNOTE_INFO_ADDED, &added);
    std::printf("note id    %" PRIu32 "\n", id);
    std::printf("unid       %s\n", unidText(oid.unid).c_str());
    std::printf("sequence   %" PRIu32 " (%s)\n", oid.sequence, stampText(oid.sequenceTime).c_str());
    std::printf("class      0x%04X\n", noteClass);
    std::printf("flags      0x%04X\n", flags);
    std::printf("modified   %s\n", stampText(modified).c_str());
    std::printf("added      %s\n", stampText(added).c_str());
    std::printf(
        "items (flags: S summary, N names, R readers, A authors, P protected, "
        "H placeholder, G signed, E sealed):\n");
    if ((st = VSFItemScan(note.handle, showItem, nullptr)) != VNOERROR)
        return fail("reading the items", st);
    return 0;
}

int list(const std::vector<char *> &args) {
    const char *dbPath = nullptr;
    uint16_t classes = VNOTE_CLASS_ALL;
    bool deleted = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (std::strcmp(args[i], "--deleted") == 0) {
            deleted = true;
        } else if (std::strcmp(args[i], "--class") == 0 && i + 1 < args.size()) {
            auto mask = parseNumber(args[++i], 0x7FFF);
            if (!mask) {
                std::fprintf(stderr, "vtool doc: \"%s\" is not a note class mask\n", args[i]);
                return 2;
            }
            classes = static_cast<uint16_t>(*mask);
        } else if (dbPath == nullptr && args[i][0] != '-') {
            dbPath = args[i];
        } else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    if (dbPath == nullptr) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    Db db;
    VSTATUS st = VSFDbOpen(dbPath, &db.handle);
    if (st != VNOERROR) return fail(dbPath, st);
    TIMEDATE all{}, until{};
    TimeConstant(VTIME_CONST_WILDCARD, &all);
    VHANDLE table = VNULLHANDLE;
    st = VSFDbGetModifiedNoteTable(db.handle, classes, all, &table, &until);
    if (VERR(st) == VERR_NO_MODIFIED) return 0;
    if (st != VNOERROR) return fail(dbPath, st);
    NOTEID entry = 0;
    for (VBOOL more = IDScan(table, VTRUE, &entry); more; more = IDScan(table, VFALSE, &entry)) {
        if ((entry & VNOTEID_DELETED) != 0) {
            if (deleted) std::printf("%10" PRIu32 "  (deleted)\n", entry & ~VNOTEID_DELETED);
            continue;
        }
        OID oid{};
        TIMEDATE modified{};
        uint16_t noteClass = 0;
        if (VSFDbGetNoteInfo(db.handle, entry, &oid, &modified, &noteClass) != VNOERROR) continue;
        std::printf("%10" PRIu32 "  0x%04X  %s  seq %-4" PRIu32 " %s\n", entry, noteClass,
                    unidText(oid.unid).c_str(), oid.sequence, stampText(modified).c_str());
    }
    IDDestroyTable(table);
    return 0;
}

}  // namespace

int cmdDoc(int argc, char **argv) {
    if (wantsHelp(argc, argv)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc < 3) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    PlatformSession session;
    if (!session.ok()) return 1;
    std::string action = argv[1];
    std::vector<char *> args(argv + 2, argv + argc);
    if (action == "put") return put(args);
    if (action == "show") return show(args);
    if (action == "list") return list(args);
    std::fputs(kUsage, stderr);
    return 2;
}

}  // namespace vtool
