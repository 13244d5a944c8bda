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

std::string updaterName() {
    return g_source.load()();
}

std::vector<unsigned char> updatedByValue(std::span<const unsigned char> old,
                                          std::string_view name) {
    std::vector<std::string_view> entries;
    std::vector<std::string_view> kept;
    if (!old.empty() && textEntries(old, entries))
        for (std::string_view entry : entries)
            if (!sameName(entry, name)) kept.push_back(entry);
    kept.push_back(name);
    return textListValue(kept);
}

}  // namespace vantra::note
