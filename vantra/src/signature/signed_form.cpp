/*
 * Builds the bytes that a note signature is made and checked over. signedForm takes the item table
 * of the note's next save, drops the bookkeeping items, sorts the rest and writes them behind a
 * short header. Signing and checking must arrive at identical bytes, so a change to the order, the
 * fields or the exempt names makes existing signatures fail.
 */
#include "signature/signed_form.h"

#include <algorithm>
#include <cctype>

#include "identity/byte_io.h"
#include "note/text_list.h"
#include "objects/object_ref.h"
#include "store/item_table.h"
#include "vantra/vdb.h"
#include "vantra/vnote.h"

namespace vantra::signature {

namespace {

constexpr uint16_t kSignedFormFormat = 1;

std::string lowerCase(std::string_view name) {
    std::string lower(name);
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which a plain char above 127 may be.
    for (char &c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

bool startsWithBlind(std::string_view name, std::string_view prefix) {
    return name.size() >= prefix.size() && note::sameName(name.substr(0, prefix.size()), prefix);
}

}  // namespace

bool isBookkeepingItem(std::string_view name) {
    return note::sameName(name, kSignatureItem) || note::sameName(name, "$UpdatedBy") ||
           note::sameName(name, "$Revisions") || startsWithBlind(name, "$Conflict");
}

VSTATUS signedForm(note::Note &note, const TIMEDATE &signedAt, std::vector<unsigned char> &form) {
    std::vector<unsigned char> table;
    VSTATUS st = note::storedItemTable(note, table);
    if (st != VNOERROR) return st;
    std::vector<store::StoredItem> items;
    if ((st = store::readItemTable(table, items)) != VNOERROR) return st;
    struct Entry {
        // The lower-cased key serves only for sorting. The name is written in its own spelling, so
        // renaming "Status" to "STATUS" breaks a signature.
        std::string key;
        std::size_t index;
    };
    std::vector<Entry> entries;
    for (std::size_t i = 0; i < items.size(); ++i)
        if (!isBookkeepingItem(items[i].name)) entries.push_back({lowerCase(items[i].name), i});
    // Stable: items of one name keep their item order.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry &a, const Entry &b) { return a.key < b.key; });

    identity::ByteWriter out;
    out.text("VNSG");
    out.u16(kSignedFormFormat);
    out.u16(static_cast<uint16_t>(note.noteClass & ~VNOTE_CLASS_DEFAULT));
    out.time(signedAt);
    out.u32(static_cast<uint32_t>(entries.size()));
    for (const Entry &entry : entries) {
        const store::StoredItem &item = items[entry.index];
        out.u16(item.flags);
        out.shortText(item.name);
        // Works on a copy so that blanking the object id leaves the item table alone. The type is
        // read low byte first: bytes 01 03 give 0x0301, and a value under two bytes counts as type
        // 0.
        std::vector<unsigned char> value(item.value.begin(), item.value.end());
        const uint16_t type =
            value.size() >= 2 ? static_cast<uint16_t>(value[0] | (value[1] << 8)) : uint16_t{0};
        // The object id is the database's bookkeeping: a copy into another database may
        // renumber it, while the object record around it stays the same.
        if (type == VTYPE_OBJECT && value.size() >= objects::kRefValueLength)
            std::fill_n(value.begin() + objects::kRefIdOffset, 4, 0);
        out.block(value);
    }
    form = std::move(out.data());
    return VNOERROR;
}

}  // namespace vantra::signature
