// What a formula sees of a note. The evaluator reads and writes a document only through this
// interface, so it runs the same on a stored note (note_document.h) as on the in-memory fixture
// of the tests (memory_document.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "vantra/vtypes.h"

namespace vantra::formula {

// An item value: its type word and the canonical bytes after it.
struct ItemRef {
    uint16_t type = 0;
    const void *data = nullptr;
    std::size_t length = 0;
};

class Document {
  public:
    virtual ~Document() = default;

    // The first item of that name (names compare without regard to ASCII case). The bytes stay
    // readable until the evaluation ends, even when the item is replaced or removed meanwhile.
    virtual bool findItem(std::string_view name, ItemRef &out) = 0;

    // Every item of that name, in item order (a rich-text field may span several items); the
    // bytes live as long as findItem's.
    virtual void findItems(std::string_view name, std::vector<ItemRef> &out) {
        ItemRef item;
        if (findItem(name, item)) out.push_back(item);
    }

    // Replaces every item of that name by one item holding `value`: a canonical value whose first
    // two bytes are its type word.
    virtual VSTATUS setItem(std::string_view name, const uint8_t *value, std::size_t length) = 0;

    // Removes every item of that name; success when there is none.
    virtual VSTATUS removeItem(std::string_view name) = 0;

    virtual NOTEID noteId() = 0;  // 0 for a note never stored
    virtual UNID unid() = 0;      // its note part is the creation time
    virtual TIMEDATE modified() = 0;
    virtual uint16_t noteClass() = 0;
    virtual TIMEDATE replicaId() = 0;  // the database's replica id; zero when there is none

    // A response carries "$REF".
    virtual bool isResponse() {
        ItemRef ignored;
        return findItem("$REF", ignored);
    }
};

// The document of a formula evaluated on no note: no items, nothing can be written.
class EmptyDocument final : public Document {
  public:
    bool findItem(std::string_view, ItemRef &) override { return false; }
    VSTATUS setItem(std::string_view, const uint8_t *, std::size_t) override;
    VSTATUS removeItem(std::string_view) override { return VNOERROR; }
    NOTEID noteId() override { return 0; }
    UNID unid() override { return UNID{}; }
    TIMEDATE modified() override { return TIMEDATE{}; }
    uint16_t noteClass() override { return 0; }
    TIMEDATE replicaId() override { return TIMEDATE{}; }
};

// ASCII case-blind equality of item names.
bool itemNamesEqual(std::string_view a, std::string_view b);

}  // namespace vantra::formula
