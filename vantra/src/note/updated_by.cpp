/*
 * Works out who is saving and adds a saver's name to a note's list. The name source is a function
 * held in one atomic pointer, which starts as the settings lookup and is never null, so
 * updaterName calls it without a check. updatedByValue does not ask that source: its caller passes
 * the name in.
 */
#include "note/updated_by.h"

#include <atomic>

#include "note/text_list.h"
#include "runtime/runtime.h"
#include "vantra/vnames.h"
#include "vantra/vstatus.h"

namespace vantra::note {

namespace {

std::string nameFromSettings() {
    std::optional<std::string> name = getSetting("ServerName");
    if (!name || name->empty()) name = getSetting("KeyFileOwner");
    if (!name || name->empty()) return {};
    char canonical[256];
    uint16_t length = 0;
    if (DNCanonicalize(0, nullptr, name->c_str(), canonical, sizeof canonical, &length) == VNOERROR)
        return std::string(canonical, length);
    return *name;
}

std::atomic<UpdaterNameSource> g_source{nameFromSettings};

}  // namespace

void setUpdaterNameSource(UpdaterNameSource source) {
    g_source.store(source != nullptr ? source : nameFromSettings);
}

UpdaterNameSource updaterNameSource() {
    return g_source.load();
}

std::string updaterName() {
    return g_source.load()();
}

std::vector<unsigned char> updatedByValue(std::span<const unsigned char> old,
                                          std::string_view name) {
    std::vector<std::string_view> entries;
    // An old value of another type, or a damaged list, counts as no value: the list starts again
    // with this name.
    if (old.empty() || !textEntries(old, entries)) entries.clear();
    if (entries.empty() || !sameName(entries.back(), name)) entries.push_back(name);
    // The oldest savers give way, so the list stays a summary value however often a note is
    // saved: u16 count, a u16 length per entry, the names.
    std::size_t first = 0;
    std::size_t bytes = 2;
    for (std::string_view entry : entries) bytes += 2 + entry.size();
    // With names of 28 bytes an entry takes 30: 499 entries make 14972 bytes, a 500th makes 15002,
    // and the oldest one goes. The newest entry stays whatever its length.
    while (bytes > kMaxUpdatedByBytes && entries.size() - first > 1)
        bytes -= 2 + entries[first++].size();
    return textListValue({entries.begin() + static_cast<std::ptrdiff_t>(first), entries.end()});
}

}  // namespace vantra::note
