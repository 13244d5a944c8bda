/*
 * Turns a stored item table into the list of texts that the full-text index takes in.
 * documentItems parses the table, lets openSealedItems decrypt the seal when the options and an ID
 * allow it, and appends what it finds to one list. The document key gained there is what
 * attachmentText needs for sealed files, so the seal is opened before the attachments are read.
 * Trouble with a seal or an attachment drops that part only, while a malformed table or lack of
 * memory fails the whole call.
 */
#include "fulltext/ft_sources.h"

#include <sodium.h>

#include <new>
#include <optional>
#include <string>

#include "attach/file_object.h"
#include "attach/zlib_codec.h"
#include "encryption/attachment_seal.h"
#include "encryption/document_seal.h"
#include "identity/sealing.h"
#include "kmbcs/utf8.h"
#include "note/note.h"
#include "note/text_list.h"
#include "objects/object_table.h"
#include "store/item_table.h"
#include "vantra/vattach.h"
#include "vantra/vnote.h"
#include "vantra/vstatus.h"

namespace vantra::fulltext {

namespace {

// The type is the value's first two bytes, low byte first: 01 05 reads as 0x0501. A shorter value
// gives 0.
uint16_t typeOf(const store::StoredItem &item) {
    return item.value.size() < 2 ? 0 : static_cast<uint16_t>(item.value[0] | item.value[1] << 8);
}

// Opens the document's "$Seal" with the ID: `sealed` receives its items and `seal` the document
// key (for its attachments). Nothing when the ID is not a recipient or the seal does not open.
void openSealedItems(const std::vector<store::StoredItem> &stored, const identity::OpenedId &id,
                     std::vector<unsigned char> &clear, std::vector<store::StoredItem> &sealed,
                     std::optional<encryption::DocumentSeal> &seal) {
    for (const store::StoredItem &item : stored) {
        if (!note::sameName(item.name, encryption::kSealItem)) continue;
        std::span<const unsigned char> data;
        // The key is written into the seal, so the seal has to exist before the calls below. If
        // one of them fails, both outputs are emptied, so the caller never gets items without the
        // key or the key alone.
        seal.emplace();
        if (encryption::sealedData(item.value, data) != VNOERROR ||
            identity::openSealedKey(data, id, seal->key) != VNOERROR ||
            identity::openSealed(data, id, clear) != VNOERROR ||
            store::readItemTable(clear, sealed) != VNOERROR) {
            sealed.clear();
            seal.reset();
        }
        // Only the first item with the seal's name counts, whether or not it opened.
        return;
    }
}

// The text of a file attachment, or nothing when it is not plain text or cannot be read.
std::optional<std::string> attachmentText(store::Connection &connection,
                                          const store::StoredItem &item,
                                          const std::optional<encryption::DocumentSeal> &seal) {
    VFILEOBJECT record{};
    std::string_view name;
    if (typeOf(item) != VTYPE_OBJECT ||
        attach::readFileObject(item.value, record, name) != VNOERROR)
        return std::nullopt;
    // The recorded size is checked before the object is loaded, so a file noted as larger than 4
    // MiB costs no read of its data.
    if (record.fileSize > kMaxAttachmentText) return std::nullopt;
    objects::ObjectRow row;
    std::optional<NOTEID> owner;
    if (objects::loadObject(connection, record.header.objectId, row, owner) != VNOERROR ||
        !row.data)
        return std::nullopt;
    // The seal comes off before decompression, and without an opened document key a sealed file is
    // skipped.
    if ((row.flags & objects::kObjectSealed) != 0) {
        if (!seal || seal->openFileData(row) != VNOERROR) return std::nullopt;
    }
    std::string text;
    if ((row.flags & objects::kObjectCompressed) != 0) {
        VSTATUS st = attach::zlibDecompress(
            *row.data, record.fileSize, [&](const unsigned char *bytes, std::size_t length) {
                text.append(reinterpret_cast<const char *>(bytes), length);
                return VSTATUS{VNOERROR};
            });
        if (st != VNOERROR) return std::nullopt;
    } else {
        text.assign(row.data->begin(), row.data->end());
    }
    // isPlainText accepts an empty string, hence the separate test.
    if (text.empty() || !isPlainText(text)) return std::nullopt;
    return text;
}

}  // namespace

bool isPlainText(std::string_view bytes) {
    while (!bytes.empty()) {
        char32_t cp = 0;
        const std::size_t n = utf8Decode(bytes, cp);
        // U+FFFD stands for bytes that could not be decoded, but it is also a legal character when
        // the text really spells it as EF BF BD.
        if (cp == 0xFFFD && bytes.substr(0, n) != "\xEF\xBF\xBD") return false;
        if (cp < 0x20 && cp != '\t' && cp != '\n' && cp != '\r' && cp != '\f') return false;
        bytes.remove_prefix(n);
    }
    return true;
}

VSTATUS documentItems(store::Connection &connection, std::span<const unsigned char> itemTable,
                      const DocumentSources &sources, const StopWords &stopWords,
                      std::vector<IndexedItem> &items) {
    items.clear();
    try {
        std::vector<store::StoredItem> stored;
        VSTATUS st = store::readItemTable(itemTable, stored);
        if (st != VNOERROR) return st;
        std::vector<unsigned char> clear;
        std::vector<store::StoredItem> sealed;
        std::optional<encryption::DocumentSeal> seal;
        if (sources.sealedItems && sources.id)
            openSealedItems(stored, *sources.id, clear, sealed, seal);
        indexedItems(stored, false, stopWords, items);
        indexedItems(sealed, true, stopWords, items);
        if (sources.attachments) {
            // Attachments are looked up in the stored table; for a sealed file `seal` is empty
            // unless sealed items were asked for too and could be opened.
            for (const store::StoredItem &item : stored) {
                if (!note::sameName(item.name, "$FILE")) continue;
                std::optional<std::string> text = attachmentText(connection, item, seal);
                if (text) items.push_back(textItem(kAttachmentField, std::move(*text), stopWords));
            }
        }
        sodium_memzero(clear.data(), clear.size());
        return VNOERROR;
    } catch (const std::bad_alloc &) {
        return VERR_MEMORY;
    }
}

}  // namespace vantra::fulltext
