#include "store/page_cache.h"

#include <charconv>
#include <string>

#include "runtime/runtime.h"

namespace vantra::store {

int64_t pageCacheMiB() {
    const std::optional<std::string> value = getSetting("DatabaseCacheMB");
    if (!value) return kDefaultPageCacheMiB;
    int64_t mib = 0;
    const char *end = value->data() + value->size();
    auto [at, error] = std::from_chars(value->data(), end, mib);
    if (error != std::errc() || at != end || mib < 1 || mib > 65536) return kDefaultPageCacheMiB;
    return mib;
}

VSTATUS sizePageCache(Connection &connection) {
    // A pragma takes no bound parameter; the text is built from a number checked above. A
    // negative size counts KiB.
    const std::string pragma = "PRAGMA cache_size=-" + std::to_string(pageCacheMiB() * 1024);
    return connection.exec(pragma.c_str());
}

}  // namespace vantra::store
