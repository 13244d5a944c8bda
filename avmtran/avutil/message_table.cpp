// The message table: every text the task shows, logs or stores. The program carries the texts
// (avutil/message_rows.h); the Windows build reads them from its message library "nxactrc"
// through the platform's string loading, as the platform's own programs do.
#include "avutil/message_table.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#if defined(_WIN32)
#include <map>
#include <mutex>
#include <string>

#include "avutil/status_output.h"
#include "vantra/vruntime.h"
#else
#include "avutil/message_rows.h"
#endif

const char *const kMissingMessageText = "Unix string table error";

#if defined(_WIN32)
const char *MessageText(int32_t id) {
    // Texts read once stay: a status routine may hold one while the next is read.
    static std::mutex loadedMutex;
    static std::map<int32_t, std::string> loaded;
    if (id < 1 || id > 177) return kMissingMessageText;
    std::lock_guard lock(loadedMutex);
    auto found = loaded.find(id);
    if (found != loaded.end()) return found->second.c_str();
    const uint32_t library = AddinResMgmt::GetResHandle();
    if (library == 0) return kMissingMessageText;
    char text[256] = "";
    if (OSLoadString(static_cast<VHMODULE>(library), static_cast<VSTATUS>(id), text,
                     sizeof text) == 0)
        return kMissingMessageText;
    return loaded.emplace(id, text).first->second.c_str();
}
#else
const char *MessageText(int32_t id) {
    using avmtran_messages::kMessageRows;
    using avmtran_messages::MessageRow;
    const MessageRow *end = std::end(kMessageRows);
    const MessageRow *row = std::lower_bound(std::begin(kMessageRows), end, id,
        [](const MessageRow &r, int32_t wanted) { return r.id < wanted; });
    return row != end && row->id == id ? row->text : kMissingMessageText;
}
#endif

void GetStringForUnix(char *buffer, int32_t id) {
    const char *text = MessageText(id);
    std::memcpy(buffer, text, std::strlen(text) + 1);
}
