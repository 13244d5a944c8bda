// vtool ft: build, show and delete a database's full-text index, and search it.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "commands.h"
#include "json_out.h"
#include "prologue.h"
#include "tool_common.h"
#include "vantra/vfulltext.h"

namespace vtool {

namespace {

// Puts the platform's full-text calls behind four actions that runActions chooses from. An action
// reads its options before it opens the database, so a bad argument costs no work; it then makes
// its call and turns the status into text, JSON or an exit status. Two statuses are answers rather
// than failures: a database without an index, and a search without a match. A search copies its
// hits out of the result buffer before it opens any of the documents found.
const char kUsage[] =
    "usage: vtool ft index DB [--stem] [--rebuild] [--stop-words FILE]\n"
    "       vtool ft status DB\n"
    "       vtool ft delete DB\n"
    "       vtool ft search DB QUERY [--stem] [--max N]\n"
    "index   builds the index, or brings it up to date (only documents changed since the last\n"
    "        run are read); --stem indexes word stems (\"runs\" finds \"running\"), --rebuild\n"
    "        throws the index away first, FILE lists words not to index (one a line).\n"
    "status  whether the database has an index and when it was last brought up to date.\n"
    "delete  removes the index.\n"
    "search  the documents matching QUERY, best first: note id, score, subject. Queries: words,\n"
    "        \"phrases\", AND, OR, NOT, parentheses, word* (see the platform notes).\n"
    "search exits 1 when nothing matches. status and search take --json.\n";

int index(const Args &args) {
    uint32_t options = 0;
    const char *stopWords = nullptr;
    // args[0] is DB. --stop-words needs an argument after it; in last place it falls through to
    // the unknown-argument error. Given twice, the last file wins.
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (std::strcmp(args[i], "--stem") == 0)
            options |= VFT_INDEX_STEM_WORDS;
        else if (std::strcmp(args[i], "--rebuild") == 0)
            options |= VFT_INDEX_REINDEX;
        else if (std::strcmp(args[i], "--stop-words") == 0 && i + 1 < args.size())
            stopWords = args[++i];
        else
            return usageError("ft", kUsage, std::string("unknown argument ") + args[i]);
    }
    DbHandle db;
    if (int rc = openDb("ft", args[0], db)) return rc;
    VSTATUS st = VNOERROR;
    VFTINDEXSTATS stats{};
    if ((st = FTIndex(db.handle, options, stopWords, &stats)) != VNOERROR)
        return reportFailure("ft", "indexing", st);
    std::printf("indexed %s: %" PRIu32 " added, %" PRIu32 " updated, %" PRIu32 " deleted\n",
                args[0], stats.added, stats.updated, stats.deleted);
    return 0;
}

int status(const Args &args) {
    DbHandle db;
    if (int rc = openDb("ft", args[0], db)) return rc;
    VSTATUS st = VNOERROR;
    TIMEDATE last{};
    st = FTGetLastIndexTime(db.handle, &last);
    // Having no index is a valid answer here, so that status passes and other errors end the
    // command. Both answers exit with 0.
    if (st != VNOERROR && VERR(st) != VERR_FT_NOT_INDEXED) return reportFailure("ft", args[0], st);
    const bool indexed = st == VNOERROR;
    if (jsonOutput()) {
        Json json;
        json.object().key("indexed").boolean(indexed);
        if (indexed) isoField(json, "lastIndexed", last);
        json.end().print();
    } else if (indexed) {
        std::printf("indexed, last brought up to date %s\n", stampText(last).c_str());
    } else {
        std::printf("not indexed\n");
    }
    return 0;
}

int remove(const Args &args) {
    DbHandle db;
    VSTATUS st = VSFDbOpen(args[0], &db.handle);
    // Runs only when the database opened, so that the one check below reports whichever step
    // failed.
    if (st == VNOERROR) st = FTDeleteIndex(db.handle);
    if (st != VNOERROR) return reportFailure("ft", args[0], st);
    std::printf("deleted the index of %s\n", args[0]);
    return 0;
}

struct SearchClose {
    ~SearchClose() {
        if (handle != VNULLHANDLE) FTCloseSearch(handle);
    }
    VHANDLE handle = VNULLHANDLE;
};

int search(const Args &args) {
    // Scores are asked for in every search because the decoding below reads one score byte per
    // hit.
    uint32_t options = VFT_SEARCH_SCORES;
    // Stays 0 when --max is not given. The search call gets it as 16 bits, hence the bound of
    // 0xFFFF on the parsed number.
    uint16_t maximum = 0;
    for (std::size_t i = 2; i < args.size(); ++i) {
        if (std::strcmp(args[i], "--stem") == 0) {
            options |= VFT_SEARCH_STEM_WORDS;
        } else if (std::strcmp(args[i], "--max") == 0 && i + 1 < args.size()) {
            auto n = parseNumber(args[++i], 0xFFFF);
            if (!n) return usageError("ft", kUsage, std::string("not a count: ") + args[i]);
            maximum = static_cast<uint16_t>(*n);
        } else {
            return usageError("ft", kUsage, std::string("unknown argument ") + args[i]);
        }
    }
    DbHandle db;
    if (int rc = openDb("ft", args[0], db)) return rc;
    VSTATUS st = VNOERROR;
    SearchClose searchHandle;
    MemHandle results;
    uint32_t hits = 0;
    if ((st = FTOpenSearch(&searchHandle.handle)) == VNOERROR)
        st = FTSearch(db.handle, searchHandle.handle, VNULLHANDLE, stored(args[1]).c_str(), options,
                      maximum, VNULLHANDLE, &hits, nullptr, &results.handle);
    if (VERR(st) == VERR_FT_NO_MATCH)
        hits = 0;
    else if (st != VNOERROR)
        return reportFailure("ft", "searching", st);
    std::vector<std::pair<NOTEID, unsigned>> found;
    if (hits > 0 && results.handle != VNULLHANDLE) {
        // The buffer holds a 4-byte count, 4 bytes not read here, the note ids of 4 bytes each,
        // then one score byte per id. With a count of 3 the ids are at 8, 12 and 16 and the scores
        // at 20, 21 and 22. memcpy reads the numbers without relying on their alignment.
        const auto *p = static_cast<const unsigned char *>(OSLockObject(results.handle));
        uint32_t count = 0;
        std::memcpy(&count, p, sizeof count);
        for (uint32_t i = 0; i < count; ++i) {
            NOTEID id = 0;
            std::memcpy(&id, p + 8 + 4 * i, sizeof id);
            found.emplace_back(id, p[8 + 4 * count + i]);
        }
        OSUnlockObject(results.handle);
    }
    Json json;
    json.object().fieldInt("count", static_cast<int64_t>(found.size())).key("hits").array();
    for (const auto &[id, score] : found) {
        NoteHandle note;
        char subject[256] = "";
        // A document that cannot be opened keeps its line, with an empty subject, so the count
        // still matches the hits listed.
        if (VSFNoteOpen(db.handle, id, 0, &note.handle) == VNOERROR)
            VSFItemGetText(note.handle, "Subject", subject, sizeof subject);
        if (jsonOutput())
            json.object()
                .fieldInt("noteId", id)
                .fieldInt("score", score)
                .field("subject", shown(subject))
                .end();
        else
            std::printf("%10" PRIu32 "  score %3u  %s\n", id, score, shown(subject).c_str());
    }
    if (jsonOutput())
        json.end().end().print();
    else
        std::printf("%zu hit%s\n", found.size(), found.size() == 1 ? "" : "s");
    return found.empty() ? 1 : 0;
}

// The numbers are the fewest and most arguments after the action's name: index takes DB, --stem,
// --rebuild and --stop-words FILE, which makes 5. The handlers read args[0], and search also
// args[1], without a check, so the lower bounds must not drop below 1 and 2.
const Action kActions[] = {
    {"index", 1, 5, index},
    {"status", 1, 1, status},
    {"delete", 1, 1, remove},
    {"search", 2, 5, search},
};

}  // namespace

int cmdFullText(int argc, char **argv) {
    return runActions("ft", kUsage, kActions, argc, argv);
}

}  // namespace vtool
