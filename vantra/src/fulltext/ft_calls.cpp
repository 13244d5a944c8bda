// The full-text calls of vfulltext.h.
#include <algorithm>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "acl/stored_acl.h"
#include "fulltext/ft_evaluate.h"
#include "fulltext/ft_indexer.h"
#include "fulltext/ft_results.h"
#include "fulltext/ft_schema.h"
#include "fulltext/stop_word_file.h"
#include "idtable/id_build.h"
#include "kmbcs/kmbcs.h"
#include "runtime/call_boundary.h"
#include "store/database.h"
#include "store/handles.h"
#include "store/note_rows.h"
#include "store/write_txn.h"
#include "vantra/vfulltext.h"
#include "vantra/vmem.h"
#include "vantra/vnote.h"
#include "vantra/vstatus.h"
#include "views/collection.h"

using namespace vantra;
using namespace vantra::fulltext;

namespace {

// What lies behind a search handle. A search keeps nothing between calls: each FTSearch stands
// on its own, and refining is done with the restricting table.
class SearchHandle : public store::HandleObject {};

// FTSearch refuses a call that sets any bit outside this mask, so a new option must be added here
// before it can be used.
constexpr uint32_t kKnownSearchOptions =
    VFT_SEARCH_SET_COLL | VFT_SEARCH_REFINE | VFT_SEARCH_SCORES | VFT_SEARCH_RET_IDTABLE |
    VFT_SEARCH_SORT_DATE | VFT_SEARCH_SORT_ASCEND | VFT_SEARCH_TOP_SCORES | VFT_SEARCH_STEM_WORDS;

// The documents a collection's index shows, when the search is limited to it.
VSTATUS collectionDocuments(VHANDLE handle, const store::DbFileRef &file,
                            std::unordered_set<NOTEID> &documents) {
    // The shared pointer keeps the collection alive while its rows are read, and the mutex keeps
    // them steady. The ids are copied out, so the lock is not held during the search itself.
    std::shared_ptr<views::Collection> collection;
    VSTATUS st = views::findCollection(handle, collection);
    if (st != VNOERROR) return st;
    std::lock_guard lock(collection->mutex);
    // Note ids mean something only within one file, so a collection over another database is
    // refused.
    if (!(collection->dataFile == file)) return VERR_BAD_PARAM;
    // A collection without rows leaves the set empty, and a search limited to it then finds
    // nothing.
    if (collection->rows)
        for (const views::Row &row : collection->rows->rows)
            if (row.kind == views::RowKind::Document) documents.insert(row.noteId);
    return VNOERROR;
}

// Copies the encoded hits into a newly allocated memory block. The handle is stored in results
// only once the block is filled; from then on the caller owns it.
VSTATUS giveResultList(const std::vector<RankedHit> &hits, bool withScores, VHANDLE *results) {
    std::vector<unsigned char> block = resultList(hits, withScores);
    VHANDLE handle = VNULLHANDLE;
    VSTATUS st = OSMemAlloc(0, static_cast<uint32_t>(block.size()), &handle);
    if (st != VNOERROR) return st;
    auto *at = static_cast<unsigned char *>(OSLockObject(handle));
    std::copy(block.begin(), block.end(), at);
    OSUnlockObject(handle);
    *results = handle;
    return VNOERROR;
}

}  // namespace

extern "C" VSTATUS FTIndex(VHANDLE db, uint32_t options, const char *stopWordFile,
                           VFTINDEXSTATS *stats) {
    return vantra::callBoundary([&]() -> VSTATUS {
        // Cleared before anything can fail, so a failed call reports zero counts.
        if (stats != nullptr) *stats = VFTINDEXSTATS{};
        store::DbFileRef file;
        VSTATUS st = store::findDatabaseFile(db, file);
        if (st != VNOERROR) return st;
        std::string stopWords;
        // A null or empty file name leaves the stop words empty; a named file that cannot be
        // loaded ends the call before indexing starts.
        if (stopWordFile != nullptr && stopWordFile[0] != '\0' &&
            (st = loadStopWordFile(stopWordFile, stopWords)) != VNOERROR)
            return st;
        IndexStatistics statistics;
        if ((st = runIndex(*file.get(), options, stopWords, statistics)) != VNOERROR) return st;
        if (stats != nullptr)
            *stats = {statistics.added, statistics.updated, statistics.deleted, statistics.bytes};
        return VNOERROR;
    });
}

extern "C" VSTATUS FTDeleteIndex(VHANDLE db) {
    return vantra::callBoundary([&]() -> VSTATUS {
        store::DbFileRef file;
        VSTATUS st = store::findDatabaseFile(db, file);
        if (st != VNOERROR) return st;
        // The access check runs in the same transaction as the drop, so the level cannot change
        // between the two. Anyone below Designer gets the check's error and the tables stay.
        return store::writeTransaction(*file.get(), true, [](store::Connection &connection) {
            VSTATUS s = acl::checkDatabaseLevel(connection, ACL_LEVEL_DESIGNER);
            return s != VNOERROR ? s : dropIndexTables(connection);
        });
    });
}

extern "C" VSTATUS FTGetLastIndexTime(VHANDLE db, TIMEDATE *lastIndexed) {
    return vantra::callBoundary([&]() -> VSTATUS {
        if (lastIndexed == nullptr) return VERR_BAD_PARAM;
        *lastIndexed = TIMEDATE{};
        store::DbFileRef file;
        VSTATUS st = store::findDatabaseFile(db, file);
        if (st != VNOERROR) return st;
        return store::readTransaction(*file.get(), [&](store::Connection &connection) {
            bool exists = false;
            IndexState state;
            VSTATUS s = readIndexState(connection, exists, state);
            if (s != VNOERROR) return s;
            // A database without an index is an error, not a zero time; the caller's time has
            // already been cleared.
            if (!exists) return VSTATUS{VERR_FT_NOT_INDEXED};
            *lastIndexed = state.indexed;
            return VSTATUS{VNOERROR};
        });
    });
}

extern "C" VSTATUS FTOpenSearch(VHANDLE *search) {
    return vantra::callBoundary([&]() -> VSTATUS {
        if (search == nullptr) return VERR_BAD_PARAM;
        *search = VNULLHANDLE;
        return store::addHandle(std::make_shared<SearchHandle>(), *search);
    });
}

extern "C" VSTATUS FTCloseSearch(VHANDLE search) {
    return vantra::callBoundary([&]() -> VSTATUS {
        // The typed lookup comes first, so a handle of another kind is refused and not removed.
        if (!store::findHandleAs<SearchHandle>(search)) return VERR_INVALID_HANDLE;
        store::removeHandle(search);
        return VNOERROR;
    });
}

// Runs one search in stages: check the arguments, parse the query, gather the limiting sets,
// evaluate in one read transaction, rank, then hand out the results. The hits leave the
// transaction as plain values, so ranking and output need no connection. Outputs are cleared at
// the start and set only after every step has succeeded. The search handle is only checked for
// validity.
extern "C" VSTATUS FTSearch(VHANDLE db, VHANDLE search, VHANDLE collection, const char *query,
                            uint32_t options, uint16_t maximum, VHANDLE restrictTable,
                            uint32_t *hitCount, void * /*reserved*/, VHANDLE *results) {
    return vantra::callBoundary([&]() -> VSTATUS {
        if (hitCount != nullptr) *hitCount = 0;
        if (results != nullptr) *results = VNULLHANDLE;
        if (!store::findHandleAs<SearchHandle>(search)) return VERR_INVALID_HANDLE;
        if (query == nullptr || (options & ~kKnownSearchOptions) != 0) return VERR_BAD_PARAM;
        bool intoCollection = (options & VFT_SEARCH_SET_COLL) != 0;
        bool giveTable = (options & VFT_SEARCH_RET_IDTABLE) != 0;
        // Without a collection or a request for an ID table, the result is a list. A collection
        // passed without either option only limits the search, so just the hit count comes back
        // and results may be null.
        bool giveList = !giveTable && collection == VNULLHANDLE;
        if ((intoCollection && collection == VNULLHANDLE) || ((giveTable || giveList) && !results))
            return VERR_BAD_PARAM;
        // Refining needs a table to refine against; without the option, a table passed here is
        // ignored.
        if ((options & VFT_SEARCH_REFINE) != 0 && restrictTable == VNULLHANDLE)
            return VERR_BAD_PARAM;

        store::DbFileRef file;
        VSTATUS st = store::findDatabaseFile(db, file);
        if (st != VNOERROR) return st;
        std::unique_ptr<QueryNode> tree;
        if ((st = parseQuery(toNative(query), tree)) != VNOERROR) return st;
        std::unordered_set<NOTEID> shown;
        if (collection != VNULLHANDLE &&
            (st = collectionDocuments(collection, file, shown)) != VNOERROR)
            return st;
        // The order matters because the filter below uses a binary search on these ids.
        std::vector<NOTEID> allowed;  // ascending
        if ((options & VFT_SEARCH_REFINE) != 0 &&
            (st = idTableIds(restrictTable, allowed)) != VNOERROR)
            return st;

        std::vector<RankedHit> hits;
        bool nothingToSearch = false;
        // Access rights, index state, matches and the last stamp are all read in one transaction,
        // so they describe the same state of the database.
        st = store::readTransaction(*file.get(), [&](store::Connection &connection) {
            // Documents only: a Depositor or No Access finds nothing, and a document hidden by its
            // Readers items is never a hit.
            acl::IdentityAccess who;
            std::unordered_set<NOTEID> hidden;
            VSTATUS s = acl::identityAccess(connection, who);
            // Both cases end the search, but with different errors: No Access gets
            // VERR_ACL_NO_ACCESS, and a higher level that may not read documents gets
            // VERR_ACL_NO_READ.
            if (s == VNOERROR && !acl::mayReadNote(who, VNOTE_CLASS_DOCUMENT, {}))
                s = who.access.level == ACL_LEVEL_NOACCESS ? VERR_ACL_NO_ACCESS : VERR_ACL_NO_READ;
            if (s == VNOERROR) s = acl::hiddenNotes(connection, who, hidden);
            bool exists = false;
            IndexState state;
            if (s == VNOERROR) s = readIndexState(connection, exists, state);
            if (s != VNOERROR) return s;
            if (!exists) return VSTATUS{VERR_FT_NOT_INDEXED};
            StopWords stopWords = stopWordsFrom(state.stopWords);
            MatchOptions match;
            // Stemming and case come from the options stored with the index, since the query has
            // to match the way the words were indexed. Only stemming of the query is chosen per
            // search.
            match.stemmedIndex = (state.options & kStemOption) != 0;
            match.caseSensitive = (state.options & kCaseOption) != 0;
            match.stemQuery = (options & VFT_SEARCH_STEM_WORDS) != 0;
            match.stopWords = &stopWords;
            Evaluation evaluation;
            // Applied to the combined matches before scoring, so excluded documents cost no
            // relevance work. A document must pass each limit in force: the restricting table, the
            // collection and the Readers check.
            evaluation.keep = [&](NOTEID id) {
                if ((options & VFT_SEARCH_REFINE) != 0 &&
                    !std::binary_search(allowed.begin(), allowed.end(), id))
                    return false;
                if (collection != VNULLHANDLE && shown.count(id) == 0) return false;
                return hidden.count(id) == 0;
            };
            // Relevance orders the hits, is shown as scores or chooses the best to keep.
            evaluation.scored = (options & VFT_SEARCH_SORT_DATE) == 0 ||
                                (options & (VFT_SEARCH_SCORES | VFT_SEARCH_TOP_SCORES)) != 0;
            std::vector<Hit> kept;
            s = evaluateQuery(connection, *tree, match, evaluation, kept, nothingToSearch);
            if (s != VNOERROR) return s;
            int64_t lastStamp = 0;
            if ((s = store::readLastStamp(connection, lastStamp)) != VNOERROR) return s;
            // The third argument tells whether the database's last stamp still equals the one
            // recorded with the index.
            return keepLiveDocuments(connection, kept, lastStamp == state.stampKey,
                                     (options & VFT_SEARCH_SORT_DATE) != 0, hits);
        });
        if (st != VNOERROR) return st;
        // Returned before any output is built, so hitCount stays 0, results stays null and a
        // collection keeps its earlier hits.
        if (hits.empty()) return VERR_FT_NO_MATCH;

        Ranking ranking;
        ranking.byDate = (options & VFT_SEARCH_SORT_DATE) != 0;
        ranking.ascending = (options & VFT_SEARCH_SORT_ASCEND) != 0;
        ranking.bestOnly = (options & VFT_SEARCH_TOP_SCORES) != 0;
        ranking.maximum = maximum;
        // Ranking comes before all outputs, so the table or list, the collection and the hit count
        // are built from the same hits.
        rankHits(hits, ranking);
        bool withScores = (options & VFT_SEARCH_SCORES) != 0;

        // Held locally until nothing more can fail, so the caller never receives a handle that is
        // freed again below.
        VHANDLE given = VNULLHANDLE;
        if (giveTable || giveList) {
            std::vector<NOTEID> ids;
            for (const RankedHit &hit : hits) ids.push_back(hit.id);
            // An ID table keeps its ids ascending, so the rank order is lost there.
            st = giveTable ? idTableFromIds(std::move(ids), &given)
                           : giveResultList(hits, withScores, &given);
            if (st != VNOERROR) return st;
        }
        if (intoCollection) {
            std::vector<NOTEID> ids;
            std::vector<uint16_t> scores;
            // The two vectors run in parallel, one score per id in rank order; scores are 0 unless
            // they were asked for.
            for (const RankedHit &hit : hits) {
                ids.push_back(hit.id);
                scores.push_back(withScores ? hit.score : 0);
            }
            if ((st = views::setSearchHits(collection, std::move(ids), std::move(scores))) !=
                VNOERROR) {
                // The collection refused the hits, so the block made above is released here; the
                // caller has not seen its handle.
                if (given != VNULLHANDLE) OSMemFree(given);
                return st;
            }
        }
        // Stays null when the hits went only into the collection or were only counted.
        if (results != nullptr) *results = given;
        if (hitCount != nullptr) *hitCount = static_cast<uint32_t>(hits.size());
        return VNOERROR;
    });
}
