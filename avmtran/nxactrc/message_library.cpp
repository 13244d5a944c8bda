// The message library "nxactrc" of the Windows build: the transaction manager's texts under their
// ids, offered to the platform's string loading (OSLoadString) through the string table every
// loaded library may export.
#include <algorithm>
#include <iterator>

#include "avutil/message_rows.h"
#include "vantra/vloader.h"

extern "C" __declspec(dllexport) const char *VantraModuleString(unsigned id) {
    using avmtran_messages::kMessageRows;
    using avmtran_messages::MessageRow;
    const MessageRow *end = std::end(kMessageRows);
    const MessageRow *row = std::lower_bound(
        std::begin(kMessageRows), end, id,
        [](const MessageRow &r, unsigned wanted) { return static_cast<unsigned>(r.id) < wanted; });
    return row != end && static_cast<unsigned>(row->id) == id ? row->text : nullptr;
}
