/*
 * Names a view's summary values from its design and keeps the name lists of recent snapshots in
 * one mutex-guarded cache. A lookup goes by snapshot identity; on a miss the design is read and
 * each summary entry is turned into a name. The mutex is released during that read, so two threads
 * that miss together may both store a list for one snapshot.
 */
#include "views/navigate/value_names.h"

#include <mutex>

#include "views/design/view_design.h"

namespace vantra::views::navigate {

namespace {

struct CachedNames {
    std::weak_ptr<const RowSet> rows;
    std::shared_ptr<const std::vector<std::string>> names;
};

// A few recent snapshots: catalog walks read one entry at a time with VREAD_SUMMARY.
constexpr std::size_t kCacheSize = 8;
std::mutex cacheMutex;
std::vector<CachedNames> cache;

}  // namespace

std::string summaryItemName(const formula::SummaryEntry &entry) {
    if (!entry.hasProgram) return entry.name;
    const formula::Program &program = entry.program;
    // A formula that is a lone field name such as Subject gives "Subject"; a computed or
    // multi-statement one falls through to the entry's own name.
    if (program.statements.size() == 1 &&
        program.statements[0].kind == formula::StatementKind::Expression &&
        program.statements[0].value.kind == formula::NodeKind::Name &&
        !program.statements[0].value.text.empty())
        return program.statements[0].value.text;
    return entry.name;
}

std::shared_ptr<const std::vector<std::string>> collectionValueNames(
    const std::shared_ptr<const RowSet> &rows, const store::DbFileRef &viewFile,
    NOTEID viewNoteId) {
    {
        std::lock_guard lock(cacheMutex);
        // Without the expired test a null `rows` would equal the null that lock() gives for a dead
        // snapshot.
        for (const CachedNames &cached : cache)
            if (!cached.rows.expired() && cached.rows.lock() == rows) return cached.names;
    }
    auto names = std::make_shared<std::vector<std::string>>();
    if (viewFile) {
        ViewDesign design;
        const VSTATUS st = viewFile->withConnection(
            [&](store::Connection &c) { return readViewDesign(c, viewNoteId, design); });
        if (st == VNOERROR)
            for (const formula::SummaryEntry &entry : design.program.summaries)
                names->push_back(summaryItemName(entry));
    }
    std::lock_guard lock(cacheMutex);
    std::erase_if(cache, [](const CachedNames &c) { return c.rows.expired(); });
    if (cache.size() >= kCacheSize) cache.erase(cache.begin());
    cache.push_back(CachedNames{rows, names});
    return names;
}

}  // namespace vantra::views::navigate
