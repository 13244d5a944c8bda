// What a document gives the full-text index beyond its clear items, when the index's options ask
// for it: its sealed items (option 0x80, only in an encrypted database, whose file keeps the
// index encrypted too) opened with the ID in use, and the text of its plain-text attachments
// (option 0x40), sealed ones only together with the sealed items.
#pragma once

#include <memory>
#include <span>
#include <vector>

#include "fulltext/ft_items.h"
#include "identity/id_file.h"
#include "store/sqlite_conn.h"

namespace vantra::fulltext {

// The field name of an attachment's text in the index (query: FIELD $FILE CONTAINS ...).
inline constexpr std::string_view kAttachmentField = "$file";

// Attachments larger than this are not read for the index.
inline constexpr uint32_t kMaxAttachmentText = 4u << 20;

struct DocumentSources {
    bool sealedItems = false;
    bool attachments = false;
    // Opens sealed items and sealed attachments; none: they are left out.
    std::shared_ptr<const identity::OpenedId> id;
};

// The items to index of a stored document (its item table), in the index's order: the clear
// items, then the sealed items it can open, then one item per plain-text attachment. A sealed
// part the ID cannot open, and an attachment that is not UTF-8 text, are left out.
// VERR_DB_DAMAGED for a malformed item table.
VSTATUS documentItems(store::Connection &connection, std::span<const unsigned char> itemTable,
                      const DocumentSources &sources, const StopWords &stopWords,
                      std::vector<IndexedItem> &items);

// True for UTF-8 text without NUL or control characters other than tab, line and page breaks.
bool isPlainText(std::string_view bytes);

}  // namespace vantra::fulltext
