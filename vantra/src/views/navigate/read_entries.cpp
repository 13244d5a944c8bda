#include "views/navigate/read_entries.h"

#include "vantra/vstatus.h"
#include "views/navigate/entry_layout.h"

namespace vantra::views::navigate {

namespace {

bool isCurrentNavigator(uint16_t navigator) {
    const uint16_t base = navigator & ~VNAV_CONTINUE;
    return base == VNAV_CURRENT || base == VNAV_CURRENT_HIT;
}

const Row *rowOf(const NavSource &source, const EntryRef &entry) {
    return entry.row >= 0 ? &source.rows->rows[static_cast<std::size_t>(entry.row)] : nullptr;
}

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

    // Return.
    const uint32_t wanted = request.returnCount;  // kAllEntries is never reached
    EntryRef entry = walker.entry();
    appendEntry(entry, rowOf(source, entry), mask, source.valueNames, result.bytes);
    result.returned = 1;
    position = entry.position;
    result.hasBuffer = true;
    // A current navigator has no further entries to give.
    if (isCurrentNavigator(request.returnNavigator)) return VNOERROR;
    std::vector<uint8_t> next;
    while (result.returned < wanted) {
        if (!walker.step(request.returnNavigator)) return VNOERROR;  // the end
        entry = walker.entry();
        next.clear();
        appendEntry(entry, rowOf(source, entry), mask, source.valueNames, next);
        if (result.bytes.size() + next.size() > request.byteCap) {
            result.signal |= VSIGNAL_MORE;  // the caller asked for this one too
            return VNOERROR;
        }
        result.bytes.insert(result.bytes.end(), next.begin(), next.end());
        ++result.returned;
        position = entry.position;
    }
    // A full chunk (0xFFFF) stands for a read of everything: say whether more follow.
    if (wanted == kChunkCount && walker.step(request.returnNavigator))
        result.signal |= VSIGNAL_MORE;
    return VNOERROR;
}

}  // namespace vantra::views::navigate
