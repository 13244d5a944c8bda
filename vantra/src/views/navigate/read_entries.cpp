#include "views/navigate/read_entries.h"

#include <algorithm>
#include <optional>

#include "vantra/vstatus.h"
#include "views/navigate/entry_layout.h"

namespace vantra::views::navigate {

namespace {

bool isCurrentNavigator(uint16_t navigator) {
    const uint16_t base = navigator & ~VNAV_CONTINUE;
    return base == VNAV_CURRENT || base == VNAV_CURRENT_HIT;
}

// What a block keeps between the reads of a thread: a walk reads block after block, and each
// buffer (each document's too) keeps its room.
struct BlockScratch {
    std::vector<EntryHead> entries;
    std::vector<VCOLLECTIONPOSITION> positions;  // per entry, when the block keeps them
    std::vector<std::optional<Row>> rows;  // per entry: its row, none for a hit not in the view
    std::vector<int32_t> documentRows;
    std::vector<std::string_view> documentKeys;
    std::vector<int32_t> slots;  // per entry: its document among `documents`, or -1
    std::vector<DocumentData> documents;
    std::vector<std::span<const unsigned char>> views;
};

BlockScratch &threadScratch() {
    static thread_local BlockScratch scratch;
    return scratch;
}

// A block of entries taken from the walk, laid out together: the UNIDs and values of its
// document rows are read in one go when the mask shows them.
class BlockLayout {
  public:
    BlockLayout(const NavSource &source, uint32_t mask, bool hits)
        : source_(source),
          mask_(mask),
          keepsPositions_((mask & VREAD_POSITION) != 0 || hits),
          s_(threadScratch()) {
        clear();
    }

    // Takes the entry the walk stands on, with its row as the walk read it. Its position is
    // kept only when the mask shows it or the walk goes through hits: otherwise only the last
    // entry's is needed, and it is worked out from its row.
    void add(Walker &walker) {
        s_.entries.push_back(walker.head());
        if (keepsPositions_) s_.positions.push_back(walker.position());
        const int32_t row = s_.entries.back().row;
        if (row >= 0)
            s_.rows.emplace_back(std::in_place, walker.rowAt(row));
        else
            s_.rows.emplace_back();
    }
    std::size_t size() const { return s_.entries.size(); }
    bool empty() const { return s_.entries.empty(); }
    VCOLLECTIONPOSITION positionOf(const Walker &walker, std::size_t i) const {
        return keepsPositions_ ? s_.positions[i] : walker.positionOf(s_.entries[i]);
    }
    void clear() {
        s_.entries.clear();
        s_.positions.clear();
        s_.rows.clear();
    }

    // Reads the documents of the block's entries.
    VSTATUS read() {
        if (!needsDocument(mask_)) return VNOERROR;
        s_.documentRows.clear();
        s_.documentKeys.clear();
        s_.slots.assign(size(), -1);
        // Entries of consecutive rows leave out no document row between their first and last.
        bool consecutive = true;
        for (std::size_t i = 0; i < size(); ++i) {
            if (s_.entries[i].row < 0 || (i > 0 && s_.entries[i].row != s_.entries[i - 1].row + 1))
                consecutive = false;
            const Row *row = rowOf(i);
            if (row == nullptr || row->kind != RowKind::Document) continue;
            s_.slots[i] = static_cast<int32_t>(s_.documentRows.size());
            s_.documentRows.push_back(s_.entries[i].row);
            s_.documentKeys.push_back(row->key);
        }
        return readDocuments(*source_.rows, s_.documentRows, s_.documentKeys,
                             (mask_ & VREAD_UNID) != 0, consecutive, s_.documents);
    }

    // About the bytes the block's entries take (their fixed parts at most, and the value tables
    // of their documents), so the buffer grows once per block rather than doubling into it.
    std::size_t bytesExpected() const {
        std::size_t bytes = size() * ((mask_ & VREAD_POSITION) != 0 ? 192 : 48);
        if ((mask_ & (VREAD_SUMMARY_VALUES | VREAD_SUMMARY)) != 0)
            for (std::size_t i = 0; i < size(); ++i)
                if (!s_.slots.empty() && s_.slots[i] >= 0)
                    bytes += s_.documents[static_cast<std::size_t>(s_.slots[i])].packed.size() + 2;
        return bytes;
    }

    // The bytes of entry `i` of the block read last.
    void append(std::size_t i, std::vector<uint8_t> &out) {
        const Row *row = rowOf(i);
        EntryValues values;
        if (needsDocument(mask_) && s_.slots[i] >= 0) {
            const DocumentData &document = s_.documents[static_cast<std::size_t>(s_.slots[i])];
            values.unid = document.unid;
            values.values = document.values;
            values.packed = {reinterpret_cast<const unsigned char *>(document.packed.data()),
                             document.packed.size()};
        } else if (row != nullptr && needsDocument(mask_)) {
            s_.views.clear();
            for (const auto &value : row->values) s_.views.emplace_back(value.data(), value.size());
            values.values = s_.views;
        }
        appendEntry(s_.entries[i], keepsPositions_ ? &s_.positions[i] : nullptr, row, values, mask_,
                    source_.valueNames, out);
    }

  private:
    // The row of entry `i` of the block (null for a hit whose document is not in the view).
    const Row *rowOf(std::size_t i) const { return s_.rows[i] ? &*s_.rows[i] : nullptr; }

    const NavSource &source_;
    const uint32_t mask_;
    const bool keepsPositions_;
    BlockScratch &s_;
};

}  // namespace

VSTATUS readEntries(const NavSource &source, VCOLLECTIONPOSITION &position,
                    const ReadRequest &request, ReadResult &result) {
    result = ReadResult{};
    if (!validLevel(position.level)) return VERR_VIEW_POSITION;
    if (!knownNavigator(request.skipNavigator) || !knownNavigator(request.returnNavigator))
        return VERR_VIEW_NAVIGATOR;

    Walker walker(source,
                  hitNavigator(request.skipNavigator) || hitNavigator(request.returnNavigator));
    walker.start(position);

    // Skip.
    bool reached = walker.onEntry();
    if (request.skipCount > 0) {
        // A "current" skip stays where it is however often it is repeated.
        const bool current = isCurrentNavigator(request.skipNavigator);
        const uint32_t moves = current ? 1 : request.skipCount;
        uint32_t done = 0;
        while (done < moves && walker.step(request.skipNavigator)) ++done;
        result.skipped = current ? 0 : done;
        if (done == moves)
            reached = true;
        else if (request.skipCount >= kSkipAsFarAsItGoes)
            reached = walker.onEntry();
        else
            reached = false;
        if (done > 0) position = walker.entry().position;
    }

    const uint32_t mask = request.readMask;
    const bool statistics = (mask & VREAD_STATISTICS) != 0;
    if (statistics) appendStatistics(walker.topLevelCount(), result.bytes);
    result.hasBuffer = statistics;
    if (!reached || request.returnCount == 0) {
        if (reached) position = walker.entry().position;
        return VNOERROR;
    }

    // Return: the entries are taken from the walk a block at a time (a current navigator has
    // no further entries to give).
    const uint32_t wanted = request.returnCount;  // kAllEntries is never reached
    const bool onlyCurrent = isCurrentNavigator(request.returnNavigator);
    BlockLayout block(source, mask, walker.inHits());
    block.add(walker);
    bool ended = false;
    while (!block.empty()) {
        const std::size_t room =
            std::min<std::size_t>(std::max(request.blockEntries, 1u), wanted - result.returned);
        while (!onlyCurrent && block.size() < room && walker.step(request.returnNavigator))
            block.add(walker);
        ended = block.size() < room;
        VSTATUS st = block.read();
        if (st != VNOERROR) return st;
        const std::size_t needed = result.bytes.size() + block.bytesExpected();
        if (needed > result.bytes.capacity())
            result.bytes.reserve(std::max(needed, 2 * result.bytes.capacity()));
        // The position ends on the last entry returned.
        for (std::size_t i = 0; i < block.size(); ++i) {
            const std::size_t before = result.bytes.size();
            block.append(i, result.bytes);
            // The first entry always goes in; a later one the cap stops was asked for too.
            if (result.returned > 0 && result.bytes.size() > request.byteCap) {
                result.bytes.resize(before);
                result.signal |= VSIGNAL_MORE;
                if (i > 0) position = block.positionOf(walker, i - 1);
                return VNOERROR;
            }
            ++result.returned;
            result.hasBuffer = true;
        }
        position = block.positionOf(walker, block.size() - 1);
        block.clear();
        if (onlyCurrent || ended || result.returned >= wanted) break;
        if (walker.step(request.returnNavigator))
            block.add(walker);
        else
            ended = true;
    }
    // A full chunk (0xFFFF) stands for a read of everything: say whether more follow.
    if (wanted == kChunkCount && result.returned == wanted && !ended &&
        walker.step(request.returnNavigator))
        result.signal |= VSIGNAL_MORE;
    return VNOERROR;
}

}  // namespace vantra::views::navigate
