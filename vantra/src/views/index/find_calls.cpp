// Finding document entries by the values of the view's leading sorted columns.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "formula/item_value.h"
#include "runtime/call_boundary.h"
#include "vantra/vcollection.h"
#include "vantra/vnote.h"
#include "vantra/vstatus.h"
#include "views/collection.h"
#include "views/index/collation_key.h"
#include "views/index/index_state.h"

namespace vantra::views {
namespace {

uint16_t hostU16(const unsigned char *p) {
    uint16_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The keys of a key table (host-order head; each value a canonical type word and data). Text
// keys may carry the terminating NUL the caller converted them with.
VSTATUS readKeyTable(const void *table, std::vector<Value> &keys) {
    if (table == nullptr) return VERR_BAD_PARAM;
    const auto *bytes = static_cast<const unsigned char *>(table);
    const uint16_t total = hostU16(bytes);
    const uint16_t count = hostU16(bytes + 2);
    if (count == 0 || total < 4 + 4 * std::size_t{count}) return VERR_VIEW_KEY;
    std::size_t at = 4 + 4 * std::size_t{count};
    for (uint16_t i = 0; i < count; ++i) {
        const uint16_t length = hostU16(bytes + 4 + 4 * i + 2);
        if (length < 2 || at + length > total) return VERR_VIEW_KEY;
        Value key(bytes + at, bytes + at + length);
        if (itemvalue::readU16(key.data()) == VTYPE_TEXT)
            while (key.size() > 2 && key.back() == 0) key.pop_back();
        keys.push_back(std::move(key));
        at += length;
    }
    return VNOERROR;
}

// The segment of a whole value as compared under the given rules (descending plays no part).
std::string comparable(const Value &value, bool caseBlind, bool accentBlind) {
    std::string segment;
    appendKeySegment(segment, value, KeyCompare{false, caseBlind, accentBlind});
    return segment;
}

// The bytes every matching entry's collation key starts with: the whole segments of the leading
// keys the column compares as the caller asks, then the primary part of the first key the caller
// compares more loosely than its column. `exact` tells that no key is compared more loosely: the
// key segments then decide, and every entry whose key starts with the prefix matches.
std::string searchPrefix(const std::vector<KeyColumn> &columns, const std::vector<Value> &keys,
                         bool caseBlind, bool accentBlind, bool &exact) {
    std::string prefix;
    exact = true;
    for (std::size_t k = 0; k < keys.size(); ++k) {
        const KeyColumn &column = columns[k];
        const bool looser =
            (caseBlind && !column.caseBlind) || (accentBlind && !column.accentBlind);
        if (looser) {
            prefix += keyPrimaryPrefix(valueElements(keys[k]).front(), column.descending);
            exact = false;
            break;
        }
        appendKeySegment(prefix, keys[k], compareOf(column));
    }
    return prefix;
}

void positionOf(RowReader &rows, int32_t row, VCOLLECTIONPOSITION &position) {
    position = VCOLLECTIONPOSITION{};
    const unsigned depth = rows.placesOf(row, position.tumbler, VCOLLECTION_MAX_LEVELS);
    position.level = static_cast<uint16_t>(depth - 1);
}

// Walks the main document rows in collation order from the first whose key is not below
// `prefix`, while their keys start with it: category rows between them are stepped over, and
// responses with their parents.
class MainRows {
  public:
    MainRows(const RowSet &set, RowReader &rows, const std::string &prefix)
        : rows_(rows),
          prefix_(prefix),
          at_(static_cast<int32_t>(set.rows.tree().lowerBoundMain(prefix))) {
        settle();
    }
    bool done() const { return at_ >= rows_.size(); }
    int32_t row() const { return at_; }
    void next() {
        at_ += 1 + static_cast<int32_t>(rows_[at_].descendantCount);
        settle();
    }

  private:
    void settle() {
        while (at_ < rows_.size() && rows_[at_].kind != RowKind::Document) ++at_;
        if (at_ < rows_.size() && rows_[at_].key.substr(0, prefix_.size()) != prefix_)
            at_ = rows_.size();
    }
    RowReader &rows_;
    const std::string &prefix_;
    int32_t at_;
};

// Candidate rows whose values are read per block.
constexpr std::size_t kCandidateBlock = 256;

VSTATUS findKeys(VHANDLE collection, const std::vector<Value> &keys, uint16_t findFlags,
                 VCOLLECTIONPOSITION *position, uint32_t *matches) {
    if (matches != nullptr) *matches = 0;
    std::shared_ptr<Collection> c;
    VSTATUS st = findCollection(collection, c);
    if (st != VNOERROR) return st;
    // Take the snapshot and the key columns under the lock and read without it: no database
    // lock is taken while the collection's lock is held.
    std::shared_ptr<const RowSet> snapshot;
    std::vector<KeyColumn> columns;
    {
        std::lock_guard lock(c->mutex);
        auto state = indexStateOf(*c);
        if (!state) return VERR_INVALID_HANDLE;
        snapshot = c->rows;
        columns = state->design.keys;
    }
    if (keys.size() > columns.size()) return VERR_VIEW_KEY;
    if (!snapshot) return VERR_NOT_FOUND;
    const RowSet &set = *snapshot;
    const bool caseBlind = (findFlags & VFIND_CASE_BLIND) != 0;
    const bool accentBlind = (findFlags & VFIND_ACCENT_BLIND) != 0;

    bool exact = true;
    const std::string prefix = searchPrefix(columns, keys, caseBlind, accentBlind, exact);
    RowReader rows(set);
    MainRows main(set, rows, prefix);
    int32_t found = -1;
    uint32_t count = 0;
    // The keys decide when every key compares as its column does: no value is read.
    for (; exact && !main.done(); main.next()) {
        if (found < 0) found = main.row();
        ++count;
    }
    std::vector<std::string> wanted;
    for (std::size_t k = 0; k < keys.size() && !exact; ++k) {
        const KeyColumn &column = columns[k];
        wanted.push_back(
            comparable(keys[k], column.caseBlind || caseBlind, column.accentBlind || accentBlind));
    }
    std::vector<int32_t> candidates;
    std::vector<DocumentData> documents;
    while (!main.done()) {
        // The rows the key prefix admits, a block at a time, compared by their values.
        candidates.clear();
        for (; !main.done() && candidates.size() < kCandidateBlock; main.next())
            candidates.push_back(main.row());
        if ((st = readDocuments(set, candidates, documents)) != VNOERROR) return st;
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            const DocumentData &document = documents[i];
            bool all = document.found;
            for (std::size_t k = 0; k < keys.size() && all; ++k) {
                const KeyColumn &column = columns[k];
                const auto value = column.valueSlot < document.values.size()
                                       ? document.values[column.valueSlot]
                                       : std::span<const unsigned char>();
                all = comparable(Value(value.begin(), value.end()), column.caseBlind || caseBlind,
                                 column.accentBlind || accentBlind) == wanted[k];
            }
            if (!all) continue;
            if (found < 0) found = candidates[i];
            ++count;
        }
    }
    if (found < 0) return VERR_NOT_FOUND;
    if (position != nullptr) positionOf(rows, found, *position);
    if (matches != nullptr) *matches = count;
    return VNOERROR;
}

}  // namespace
}  // namespace vantra::views

using namespace vantra;
using namespace vantra::views;

extern "C" VSTATUS VIFFindByKey(VHANDLE collection, const void *keyTable, uint16_t findFlags,
                                VCOLLECTIONPOSITION *position, uint32_t *matches) {
    return vantra::callBoundary([&]() -> VSTATUS {
        std::vector<Value> keys;
        VSTATUS st = readKeyTable(keyTable, keys);
        if (st != VNOERROR) return st;
        return findKeys(collection, keys, findFlags, position, matches);
    });
}

extern "C" VSTATUS VIFFindByName(VHANDLE collection, const char *name, uint16_t findFlags,
                                 VCOLLECTIONPOSITION *position, uint32_t *matches) {
    return vantra::callBoundary([&]() -> VSTATUS {
        if (name == nullptr) return VERR_BAD_PARAM;
        Value key{static_cast<unsigned char>(VTYPE_TEXT & 0xFF),
                  static_cast<unsigned char>(VTYPE_TEXT >> 8)};
        key.insert(key.end(), name, name + std::strlen(name));
        return findKeys(collection, {key}, static_cast<uint16_t>(findFlags | VFIND_CASE_BLIND),
                        position, matches);
    });
}
