// vtool view: list the entries of a view index, find entries by key, and walk full-text hits.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "commands.h"
#include "design_note.h"
#include "formula/item_value.h"
#include "item_values.h"
#include "json_out.h"
#include "tool_common.h"
#include "vantra/vantra.h"
#include "vantra/vcollection.h"
#include "vantra/vfulltext.h"

namespace vtool {

namespace {

const char kUsage[] =
    "usage: vtool view DB VIEW\n"
    "       vtool view DB VIEW --key KEY [KEY...] [--case-blind]\n"
    "       vtool view DB VIEW --ft QUERY\n"
    "DB is relative to the data directory or absolute; VIEW is a view or folder title (the\n"
    "whole title or any alias; a private one of the ID in use when no shared one has it).\n"
    "Each entry is printed as: position, level, note id, kind, column values.\n"
    "--key          the entries whose first sorted columns equal the keys (texts), in order\n"
    "--case-blind   compare keys without regard to case\n"
    "--ft           full-text search of the view's documents; hits best first with scores\n"
    "--json         one JSON object: the entries and their count\n";

// The read mask of a listing: note id, class, indent, position, summary values (+ score).
constexpr uint32_t kListMask =
    VREAD_NOTEID | VREAD_NOTECLASS | VREAD_INDENT | VREAD_POSITION | VREAD_SUMMARY_VALUES;

int fail(const char *what, VSTATUS st) {
    return reportFailure("view", what, st);
}

// Exit status 2 is for wrong arguments, while failures and searches without a match return 1. A
// caller that passes `problem` must pass `value` too, since both go into the same message.
int usageError(const char *problem = nullptr, const char *value = nullptr) {
    if (problem != nullptr)
        std::fprintf(stderr, "vtool view: %s \"%s\"\n", problem, value);
    else
        std::fputs("vtool view: missing or wrong arguments; its usage:\n", stderr);
    std::fputs(kUsage, stderr);
    return 2;
}

// Copies the bytes because a field in an entry buffer can start at any address; reading it through
// a cast pointer would need alignment. T has to be a plain type such as uint16_t.
template <typename T>
T load(const uint8_t *p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// "%g" keeps six significant digits and drops trailing zeros: 10.0 becomes "10", 1234567 becomes
// "1.23457e+06".
std::string numberText(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// A summary value (type word + canonical data) as text; "" for no value.
std::string valueText(const uint8_t *value, uint16_t length) {
    // The length counts the two bytes of the type word, so 2 or less means there is no data behind
    // it.
    if (length <= 2) return "";
    const uint16_t type = static_cast<uint16_t>(value[0] | (value[1] << 8));
    vantra::itemvalue::Reader reader;
    // A type the reader does not open is shown by its number instead of ending the listing.
    if (!reader.open(type, value + 2, length - 2u)) {
        char text[32];
        std::snprintf(text, sizeof text, "<type 0x%04X>", type);
        return text;
    }
    std::string out;
    // A value can hold a list; its elements are joined with "; " inside the one column.
    for (std::size_t i = 0; i < reader.count(); ++i) {
        if (i > 0) out += "; ";
        switch (reader.elementType()) {
            case 0x0300:
                out += numberText(reader.number(i));
                break;
            case 0x0400:
                out += stampText(reader.time(i));
                break;
            default:
                out += shown(reader.text(i));
        }
    }
    return out;
}

const char *kindOf(NOTEID id, uint16_t indent) {
    // The total test compares the whole top byte, the category test only the top two bits, so the
    // narrower test has to run first. An id that passes neither is a note, and its indent tells a
    // response from a document.
    if ((id & 0xFF000000u) == VROW_TOTAL) return "total";
    if ((id & 0xC0000000u) == VROW_CATEGORY) return "category";
    return indent > 0 ? "response" : "document";
}

// The number of the view's columns: an entry's values past them are the summary items the view
// keeps for itself ("$Conflict", "$REF"), not shown. 0 when the view declares none (all shown).
std::size_t &viewColumnCount() {
    // One count for the whole process, returned by reference so that cmdView can set it; this must
    // happen before the first call of printEntries.
    static std::size_t count = 0;
    return count;
}

// With --json the entries are gathered here and printed as one value at the end.
Json &entriesJson() {
    // cmdView opens the object and its "entries" array before any entry is added, and its `done`
    // closes both. An entry added outside that span would land in the wrong place.
    static Json json;
    return json;
}

// Prints the entries of one buffer read with kListMask (plus the score when `scores`).
void printEntries(const uint8_t *at, const uint8_t *end, uint32_t count, bool scores) {
    // Each entry starts with eight bytes: the note id at 0, the class at 4, which is skipped, and
    // the indent at 6. An optional score, the position and the table of values follow, in that
    // order. Every part is found only by stepping over the one before it, so a wrong step spoils
    // all later entries.
    for (uint32_t i = 0; i < count && at + 8 <= end; ++i) {
        const NOTEID id = load<uint32_t>(at);
        const uint16_t indent = load<uint16_t>(at + 6);
        at += 8;
        uint16_t score = 0;
        // The score lies between the fixed head and the position, and only when the read mask
        // asked for it. `scores` must therefore agree with the mask printFrom used, or every later
        // offset is off by two bytes.
        if (scores) {
            score = load<uint16_t>(at);
            at += 2;
        }
        const uint16_t level = load<uint16_t>(at);
        std::string position;
        // A level counts from 0, so level 2 has three numbers: 3, 2 and 1 give "3.2.1".
        for (unsigned k = 0; k <= level && k < VCOLLECTION_MAX_LEVELS; ++k)
            position += (k ? "." : "") + std::to_string(load<uint32_t>(at + 4 + 4 * k));
        // The position takes four bytes for its head, which starts with the level, and four for
        // each number: at level 2 that is (2 + 2) * 4 = 16 bytes.
        at += (level + 2u) * 4u;
        const uint16_t tableLength = load<uint16_t>(at);
        const uint16_t values = load<uint16_t>(at + 2);
        std::vector<std::string> columnValues;
        std::vector<std::pair<const uint8_t *, uint16_t>> storedValues;  // for typed JSON
        // The values follow the table's four-byte head and one 16-bit length for each value; with
        // four values the first one starts at offset 12.
        const uint8_t *value = at + 4 + 2u * values;
        const std::size_t shownValues =
            viewColumnCount() == 0 ? values : std::min<std::size_t>(values, viewColumnCount());
        for (uint16_t v = 0; v < values; ++v) {
            const uint16_t length = load<uint16_t>(at + 4 + 2 * v);
            if (v < shownValues) {
                columnValues.push_back(valueText(value, length));
                // These pointers lead into the entry buffer, which printFrom keeps locked until
                // printEntries returns.
                storedValues.emplace_back(value, length);
            }
            value += length;
        }
        // The table's own length leads to the next entry, whatever number of values was shown.
        at += tableLength;
        if (jsonOutput()) {
            Json &json = entriesJson();
            json.object()
                .field("position", position)
                .fieldInt("level", level)
                .fieldInt("noteId", id)
                .field("kind", kindOf(id, indent));
            if (scores) json.fieldInt("score", score);
            json.key("values").array();
            for (const auto &[stored, length] : storedValues) {
                // A value without data becomes null here, while the text listing leaves its column
                // empty.
                if (length <= 2)
                    json.null();
                else
                    valueJson(json, stored, length);
            }
            // Closes the "values" array, then the entry's object.
            json.end().end();
            continue;
        }
        std::string columns;
        for (std::size_t c = 0; c < columnValues.size(); ++c)
            columns += (c ? " | " : "") + columnValues[c];
        // The widths match those of the heading cmdView prints; change both together.
        std::printf("%-12s level %u  0x%08X  %-8s", position.c_str(), level,
                    static_cast<unsigned>(id), kindOf(id, indent));
        if (scores) std::printf("  score %u", score);
        std::printf("  %s\n", columns.c_str());
    }
}

// Reads and prints entries from `position` until the navigator finds no more or `limit` entries
// are printed; the reads loop on the more-signal.
VSTATUS printFrom(VHANDLE collection, VCOLLECTIONPOSITION position, uint16_t skipNavigator,
                  uint32_t skipCount, uint16_t navigator, uint32_t limit, bool scores,
                  uint32_t &printed) {
    printed = 0;
    // Asks for scores just when printEntries will expect them, from the same flag.
    const uint32_t mask = kListMask | (scores ? VREAD_SCORE : 0);
    uint16_t signal = 0;
    do {
        VHANDLE buffer = VNULLHANDLE;
        uint32_t length = 0, returned = 0;
        // 0xFFFFFFFF stands for no limit and is passed on unchanged. Otherwise only the remainder
        // is asked for: with a limit of 5 and 3 entries printed, the next read wants 2.
        const uint32_t wanted = limit == 0xFFFFFFFF ? limit : limit - printed;
        VSTATUS st = VIFReadEntries(collection, &position, skipNavigator, skipCount, navigator,
                                    wanted, mask, &buffer, &length, nullptr, &returned, &signal);
        if (st != VNOERROR) return st;
        // A successful read without a buffer has nothing to print, so the loop ends before the
        // lock.
        if (buffer == VNULLHANDLE) break;
        const auto *at = static_cast<const uint8_t *>(OSLockObject(buffer));
        printEntries(at, at + length, returned, scores);
        // By now the entries are printed or copied into the JSON value, so nothing points into the
        // buffer any more.
        OSUnlockObject(buffer);
        OSMemFree(buffer);
        printed += returned;
        // The caller's skip applies to the first read only. A key search starts with VNAV_CURRENT
        // and 0 to include the entry found; repeating that on a later read would print the last
        // entry again.
        skipNavigator = navigator;  // read on from the last entry
        skipCount = 1;
    } while ((signal & VSIGNAL_MORE) && printed < limit);
    return VNOERROR;
}

// Owns what a command opens.
struct Opened {
    // Closes in the reverse order of opening, the database last because the collection was opened
    // from it. Handles still null after an early return are skipped.
    ~Opened() {
        if (search != VNULLHANDLE) FTCloseSearch(search);
        if (collection != VNULLHANDLE) VIFCloseCollection(collection);
        if (db != VNULLHANDLE) VSFDbClose(db);
    }
    VHANDLE db = VNULLHANDLE;
    VHANDLE collection = VNULLHANDLE;
    VHANDLE search = VNULLHANDLE;
};

// The key table of VIFFindByKey for text keys.
std::vector<uint8_t> keyTable(const std::vector<std::string> &keys) {
    // The table is a four-byte head, four bytes for each key, then the data of all keys in order.
    // For "North" and "Oslo" the fixed part is 4 + 4 * 2 = 12 bytes and the data 7 + 6, so the
    // head ends up holding 25 and 2.
    std::vector<uint8_t> table(4 + 4 * keys.size());
    // Looks up the address at each call, because appending key data can move the vector's storage.
    auto put16 = [&](std::size_t at, uint16_t v) { std::memcpy(&table[at], &v, 2); };
    for (std::size_t i = 0; i < keys.size(); ++i) {
        put16(4 + 4 * i, 0);
        // The length includes the type word in front of the text: "Oslo" is stored as 6.
        put16(6 + 4 * i, static_cast<uint16_t>(keys[i].size() + 2));
        const uint16_t type = 0x0500;
        table.push_back(static_cast<uint8_t>(type & 0xFF));
        table.push_back(static_cast<uint8_t>(type >> 8));
        table.insert(table.end(), keys[i].begin(), keys[i].end());
    }
    // The total length is written last, when all key data has been appended.
    put16(0, static_cast<uint16_t>(table.size()));
    put16(2, static_cast<uint16_t>(keys.size()));
    return table;
}

}  // namespace

// Arguments are checked in full before the platform starts, so wrong use costs no session. Then
// the view is found, its columns are read and its collection is opened, and one of three ways
// prints the entries: by key, by full-text hit or the whole view. All three read through
// printFrom.
int cmdView(int argc, char **argv) {
    if (wantsHelp(argc, argv)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc < 3) return usageError();
    const char *path = argv[1];
    const char *viewName = argv[2];
    const std::string storedView = stored(viewName);
    std::vector<std::string> keys;
    bool byKey = false, caseBlind = false;
    const char *query = nullptr;
    for (int i = 3; i < argc; ++i) {
        if (std::strcmp(argv[i], "--key") == 0) {
            byKey = true;
            // Takes every argument up to the next one that starts with "--": "--key North Oslo
            // --case-blind" gives two keys. A second --key adds to the same list.
            while (i + 1 < argc && std::strncmp(argv[i + 1], "--", 2) != 0)
                keys.push_back(stored(argv[++i]));
        } else if (std::strcmp(argv[i], "--case-blind") == 0) {
            caseBlind = true;
        } else if (std::strcmp(argv[i], "--ft") == 0) {
            if (i + 1 >= argc) return usageError("missing query after", argv[i]);
            query = argv[++i];
        } else {
            return usageError("unknown argument", argv[i]);
        }
    }
    // These checks wait until all arguments are read, so the order of the options does not matter.
    if (byKey && keys.empty()) return usageError("missing key after", "--key");
    if (byKey && query != nullptr) return usageError("use one of", "--key, --ft");
    if (caseBlind && !byKey) return usageError("only with --key:", "--case-blind");
    // The limit applies to the converted key and keeps its length, with the type word, within the
    // 16-bit field keyTable writes. The message shows only the first 20 bytes.
    for (const std::string &key : keys)
        if (key.size() > 1000) return usageError("key too long", key.substr(0, 20).c_str());

    // Must stay declared before `o`: locals are destroyed in reverse order, so the handles are
    // closed while the platform is still running.
    PlatformSession session;
    if (!session.ok()) return 1;
    Opened o;
    VSTATUS st = VSFDbOpen(path, &o.db);
    if (st != VNOERROR) return fail(path, st);
    NOTEID viewId = 0;
    st = VIFFindDesignNote(o.db, storedView.c_str(), VNOTE_CLASS_VIEW, &viewId);
    // Only "not found" leads on to the private views; any other failure is reported as it is.
    if (VERR(st) == VERR_NOT_FOUND)
        st = VIFFindPrivateDesignNote(o.db, storedView.c_str(), VNOTE_CLASS_VIEW, &viewId);
    if (st != VNOERROR) return fail(viewName, st);
    // The columns the view declares; a design that cannot be read leaves every value shown.
    Design design;
    {
        NoteHandle note;
        // A failed read may leave some columns behind, so they are cleared; the count of 0 then
        // makes printEntries show all values.
        if (VSFNoteOpen(o.db, viewId, 0, &note.handle) != VNOERROR ||
            readDesign(note.handle, design) != VNOERROR)
            design.columns.clear();
    }
    viewColumnCount() = design.columns.size();
    st = VIFOpenCollection(o.db, o.db, viewId, 0, VNULLHANDLE, &o.collection, nullptr, nullptr,
                           nullptr, nullptr);
    if (st != VNOERROR) return fail(viewName, st);

    uint32_t printed = 0;
    VCOLLECTIONPOSITION start{};
    // Opened in text mode too, where it is never printed.
    entriesJson().object().key("entries").array();
    // The count line, or with --json the entries and their count as one value.
    auto done = [&](const char *one, const char *many, uint32_t count) {
        if (jsonOutput())
            entriesJson().end().fieldInt("count", count).end().print();
        else
            std::printf("%u %s\n", static_cast<unsigned>(count), count == 1 ? one : many);
    };
    if (byKey) {
        const std::vector<uint8_t> table = keyTable(keys);
        uint32_t matches = 0;
        // Sets `start` to the first match and `matches` to their number; printFrom needs both.
        st = VIFFindByKey(o.collection, table.data(), caseBlind ? VFIND_CASE_BLIND : 0, &start,
                          &matches);
        // No match is a normal answer, not an error message: it goes to standard output, with
        // --json as an empty list with count 0, and the exit status is 1.
        if (VERR(st) == VERR_NOT_FOUND) {
            if (jsonOutput())
                done("", "", 0);
            else
                std::printf("no entry matches\n");
            return 1;
        }
        if (st != VNOERROR) return fail("key search", st);
        // Text output gives the count ahead of the entries. JSON has to wait, since `done` closes
        // the array the entries go into.
        if (!jsonOutput()) done("matching entry", "matching entries", matches);
        // Reads from the found entry itself and stops after `matches` entries, which keeps the
        // walk from running on into entries with other keys.
        st = printFrom(o.collection, start, VNAV_CURRENT, 0, VNAV_NEXT_MAIN, matches, false,
                       printed);
        if (st != VNOERROR) return fail("reading the view", st);
        if (jsonOutput()) done("", "", printed);
        return 0;
    }
    if (query != nullptr) {
        uint32_t hits = 0;
        VHANDLE results = VNULLHANDLE;
        // The search handle belongs to `o`, so the returns below need not close it.
        if ((st = FTOpenSearch(&o.search)) != VNOERROR) return fail("full-text search", st);
        // VFT_SEARCH_SET_COLL ties the hits to the open collection, which is what lets
        // VNAV_NEXT_HIT walk them below.
        st = FTSearch(o.db, o.search, o.collection, stored(query).c_str(),
                      VFT_SEARCH_SET_COLL | VFT_SEARCH_SCORES, 0, VNULLHANDLE, &hits, nullptr,
                      &results);
        // The hits are read through the collection, so the separate result is not used. It is
        // freed before the status is looked at, which covers the failing paths too.
        if (results != VNULLHANDLE) OSMemFree(results);
        if (VERR(st) == VERR_FT_NO_MATCH) {
            if (jsonOutput())
                done("", "", 0);
            else
                std::printf("no document matches\n");
            return 1;
        }
        if (st != VNOERROR) return fail("full-text search", st);
        if (!jsonOutput()) done("hit", "hits", hits);
        // `start` is still all zero, ahead of the first entry, so the first read skips one hit
        // forward to reach the first. There is no limit; the walk ends when no more hits are
        // signalled.
        st = printFrom(o.collection, start, VNAV_NEXT_HIT, 1, VNAV_NEXT_HIT, 0xFFFFFFFF, true,
                       printed);
        if (st != VNOERROR) return fail("reading the hits", st);
        if (jsonOutput()) done("", "", printed);
        return 0;
    }
    if (!jsonOutput()) {
        // The listing's head: what each part of a line is, the columns by title (else formula).
        std::string titles;
        for (std::size_t c = 0; c < design.columns.size(); ++c) {
            const DesignColumn &column = design.columns[c];
            titles +=
                (c ? " | " : "") + shown(column.title.empty() ? column.formula : column.title);
        }
        // "level 0" is 7 characters and "0x" with eight digits is 10, hence these widths; a level
        // of two digits shifts its line by one.
        std::printf("%-12s %-7s  %-10s  %-8s  %s\n", "POSITION", "LEVEL", "NOTE", "KIND",
                    titles.c_str());
    }
    // Skipping one entry from the zero position lands on the first entry of the view.
    st = printFrom(o.collection, start, VNAV_NEXT, 1, VNAV_NEXT, 0xFFFFFFFF, false, printed);
    if (st != VNOERROR) return fail("reading the view", st);
    done("entry", "entries", printed);
    return 0;
}

}  // namespace vtool
