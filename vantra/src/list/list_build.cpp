/*
 * Packs strings into the text-list layout and unpacks them again. A list is a count word, one
 * length word per entry, then the entries' bytes without separators, all behind an optional prefix
 * word. Building encodes into a string first and then copies that into a new memory handle;
 * reading checks the list's shape against the block size before copying entries out. The prefix
 * flag must be the same for writing and reading, because it moves every offset.
 */
#include "list/list_build.h"

#include <cstring>

#include "list/list_layout.h"
#include "mem/locked_block.h"
#include "vantra/vlist.h"
#include "vantra/vmem.h"
#include "vantra/vstatus.h"

namespace vantra {

VSTATUS encodeList(const std::vector<std::string> &entries, bool prefix, std::string &bytes) {
    std::size_t start = listStart(prefix);
    // The count word comes first, then each entry adds its length word and bytes: "ab" and "c"
    // take 2 + 4 + 3 = 9 bytes after start.
    std::size_t size = start + 2;
    for (const std::string &entry : entries) {
        size += 2 + entry.size();
        // Checked before the buffer is allocated, so an oversized list costs no memory.
        if (size > VLIST_MAX_SIZE) return VERR_LIST_TOO_BIG;
    }
    std::string out(size, '\0');
    auto *p = reinterpret_cast<unsigned char *>(out.data());
    if (prefix) storeHostU16(p, VLIST_PREFIX_TYPE);
    storeHostU16(p + start, static_cast<uint16_t>(entries.size()));
    std::size_t text = start + 2 + 2 * entries.size();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        storeHostU16(p + start + 2 + 2 * i, static_cast<uint16_t>(entries[i].size()));
        std::memcpy(p + text, entries[i].data(), entries[i].size());
        text += entries[i].size();
    }
    bytes = std::move(out);
    return VNOERROR;
}

VSTATUS listFromStrings(const std::vector<std::string> &entries, bool prefix, VHANDLE *handle) {
    if (handle == nullptr) return VERR_BAD_PARAM;
    *handle = VNULLHANDLE;
    // Encoding comes before allocation, so a list that is too big leaves a null handle and nothing
    // to free.
    std::string bytes;
    VSTATUS status = encodeList(entries, prefix, bytes);
    if (status != VNOERROR) return status;
    status = OSMemAlloc(0, static_cast<uint32_t>(bytes.size()), handle);
    if (status != VNOERROR) return status;
    LockedBlock block(*handle);
    std::memcpy(block.data(), bytes.data(), bytes.size());
    return VNOERROR;
}

VSTATUS listToStrings(const void *block, std::size_t size, bool prefix,
                      std::vector<std::string> &entries) {
    if (block == nullptr) return VERR_BAD_PARAM;
    auto *p = static_cast<const unsigned char *>(block);
    // The loop below reads length words and text without further bounds checks; it relies on this
    // one.
    auto shape = listShape(p, prefix, size);
    if (!shape) return VERR_LIST_BAD;
    std::vector<std::string> out;
    out.reserve(shape->count);
    std::size_t text = shape->lengthsEnd;
    for (uint16_t i = 0; i < shape->count; ++i) {
        std::size_t length = loadHostU16(p + listStart(prefix) + 2 + 2 * std::size_t{i});
        out.emplace_back(reinterpret_cast<const char *>(p + text), length);
        text += length;
    }
    entries = std::move(out);
    return VNOERROR;
}

// The entries are copied while the block is locked, so they do not depend on the handle
// afterwards.
VSTATUS listHandleToStrings(VHANDLE handle, bool prefix, std::vector<std::string> &entries) {
    LockedBlock block(handle);
    if (!block) return VERR_INVALID_HANDLE;
    return listToStrings(block.data(), block.size(), prefix, entries);
}

}  // namespace vantra
