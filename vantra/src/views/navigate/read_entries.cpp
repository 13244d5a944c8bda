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

// Entries taken from the walk per block: their documents are read together.
constexpr std::size_t kBlock = 512;

// The documents of this thread's last block read: a walk reads block after block, and each
// document's buffers keep their room.
std::vector<DocumentData> &recentDocuments() {
    static thread_local std::vector<DocumentData> documents;
    return documents;
}

// Lays out a block of entries, reading the UNIDs and values of its document rows in one go
// when the mask shows them.
class BlockLayout {
  public:
    BlockLayout(const NavSource &source, uint32_t mask)
        : source_(source), mask_(mask), reader_(*source.rows) {}

    VSTATUS read(const std::vector<EntryRef> &entries) {
        rows_.clear();
        slots_.assign(entries.size(), -1);
        // The block's rows, read in view order (one step from row to row).
        blockRows_.clear();
        for (const EntryRef &entry : entries)
            blockRows_.push_back(entry.row >= 0 ? std::optional<Row>(reader_[entry.row])
                                                : std::nullopt);
        if (!needsDocument(mask_)) return VNOERROR;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const Row *row = rowOf(i);
            if (row == nullptr || row->kind != RowKind::Document) continue;
            slots_[i] = static_cast<int32_t>(rows_.size());
            rows_.push_back(entries[i].row);
        }
        return readDocuments(*source_.rows, rows_, documents_);
    }

    // The bytes of entry `i` of the block read last.
    void append(const std::vector<EntryRef> &entries, std::size_t i, std::vector<uint8_t> &out) {
        const EntryRef &entry = entries[i];
        const Row *row = rowOf(i);
        EntryValues values;
        if (slots_[i] >= 0) {
            const DocumentData &document = documents_[static_cast<std::size_t>(slots_[i])];
            values.unid = document.unid;
            values.values = document.values;
        } else if (row != nullptr && needsDocument(mask_)) {
            views_.clear();
            for (const auto &value : row->values) views_.emplace_back(value.data(), value.size());
            values.values = views_;
        }
        appendEntry(entry, row, values, mask_, source_.valueNames, out);
    }

  private:
    // The row of entry `i` of the block (null for a hit whose document is not in the view).
    const Row *rowOf(std::size_t i) const { return blockRows_[i] ? &*blockRows_[i] : nullptr; }

    const NavSource &source_;
    const uint32_t mask_;
    RowReader reader_;
    std::vector<std::optional<Row>> blockRows_;
    std::vector<int32_t> rows_;
    std::vector<int32_t> slots_;  // per entry: its document among `documents_`, or -1
    std::vector<DocumentData> &documents_ = recentDocuments();
    std::vector<std::span<const unsigned char>> views_;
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
    BlockLayout layout(source, mask);
    std::vector<EntryRef> block;
    block.reserve(std::min<std::size_t>(kBlock, wanted));
    block.push_back(walker.entry());
    bool ended = false;
    while (!block.empty()) {
        const std::size_t room = std::min<std::size_t>(kBlock, wanted - result.returned);
        while (!onlyCurrent && block.size() < room && walker.step(request.returnNavigator))
            block.push_back(walker.entry());
        ended = block.size() < room;
        VSTATUS st = layout.read(block);
        if (st != VNOERROR) return st;
        for (std::size_t i = 0; i < block.size(); ++i) {
            const std::size_t before = result.bytes.size();
            layout.append(block, i, result.bytes);
            // The first entry always goes in; a later one the cap stops was asked for too.
            if (result.returned > 0 && result.bytes.size() > request.byteCap) {
                result.bytes.resize(before);
                result.signal |= VSIGNAL_MORE;
                return VNOERROR;
            }
            ++result.returned;
            position = block[i].position;
            result.hasBuffer = true;
        }
        block.clear();
        if (onlyCurrent || ended || result.returned >= wanted) break;
        if (walker.step(request.returnNavigator))
            block.push_back(walker.entry());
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
