// Building summary buffers (layout in vformula.h): the note search fills one per match from the
// note's summary items; the directory search of the storage engine fills one per file.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "vantra/vtypes.h"

namespace vantra::formula {

class SummaryWriter {
  public:
    SummaryWriter() { clear(); }

    void clear();
    // Adds an item: `value` starts with its type word; `length` includes it.
    void add(std::string_view name, uint16_t flags, const void *value, uint32_t length);
    // The finished buffer (valid until the next add or clear).
    const void *data();
    uint32_t size() const { return static_cast<uint32_t>(bytes_.size()); }
    uint16_t count() const { return count_; }

  private:
    std::vector<uint8_t> bytes_;
    uint16_t count_ = 0;
};

// The summary items (item flag 0x0004) of an open note, in item order.
VSTATUS summaryOfNote(VHANDLE note, SummaryWriter &out);

}  // namespace vantra::formula
