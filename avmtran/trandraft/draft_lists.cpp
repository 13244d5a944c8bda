// Text-list items of drafts and status documents, and the items the draft transactions write.
#include <cstring>

#include "avutil/message_table.h"
#include "avutil/status_output.h"
#include "trandraft/draft_transaction.h"
#include "zkdocument.h"

uint32_t TextList::count() const {
    return ZKTextListGetCount(bytes_.data());
}

// Positions start at 1, as the loop in contains shows. The text is copied by its reported length,
// and a null pointer gives an empty string, so callers cannot tell a missing entry from an empty
// one.
std::string TextList::entry(uint32_t i) const {
    uint32_t length = 0;
    const char *text = ZKTextListGetPointer(bytes_.data(), i, &length);
    return text != nullptr ? std::string(text, length) : std::string();
}

// Compares whole names byte for byte, so a difference in case or name form counts as absent.
bool TextList::contains(const std::string &name) const {
    const uint32_t n = count();
    for (uint32_t i = 1; i <= n; ++i) {
        if (entry(i) == name) return true;
    }
    return false;
}

// The result serves callers as the entry count. AdvanceRouting passes clear as true, then appends
// the entries that stay.
uint32_t DraftTransaction::ReadList(ZKHANDLE document, const char *item, TextList &into,
                                    bool clear, uint32_t flags) {
    return GetTextList(document, item, into.data(), into.size(), clear ? 1 : 0, flags);
}

// Writes a list of length zero instead of deleting the item, so AppendEntry can then refill it.
void DraftTransaction::ClearList(ZKHANDLE document, const char *item, uint32_t flags) {
    StatusThrowZK(ZKItemPut(document, item, ZKTYPE_TEXT_LIST, 0, ZKTYPE_TEXT, "", flags),
                  MSG_SETTING_FIELD_FAILED, item);
}

// Replaces the list by one entry; an empty entry makes the same call as ClearList.
void DraftTransaction::PutSingleList(ZKHANDLE document, const char *item, const std::string &entry,
                                     uint32_t flags) {
    StatusThrowZK(ZKItemPut(document, item, ZKTYPE_TEXT_LIST, static_cast<uint32_t>(entry.size()),
                            ZKTYPE_TEXT, entry.c_str(), flags),
                  MSG_SETTING_FIELD_FAILED, item);
}

// Copy loops rely on the skip: "A", "", "B" arrives as two entries.
void DraftTransaction::AppendEntry(ZKHANDLE document, const char *item, const std::string &entry) {
    if (entry.empty()) return;  // a list holds no empty entries
    StatusThrowZK(ZKItemAppendTextList(document, item, entry.c_str(),
                                       static_cast<uint32_t>(entry.size()), 1),
                  MSG_SETTING_FIELD_FAILED, item);
}

// A failure must throw: GenerateUpdateStatusTrans then discards its partly written document.
void DraftTransaction::PutText(ZKHANDLE document, const char *item, const std::string &text,
                               uint32_t flags) {
    StatusThrowZK(ZKItemPut(document, item, ZKTYPE_TEXT, static_cast<uint32_t>(text.size()),
                            ZKTYPE_TEXT, text.c_str(), flags),
                  MSG_SETTING_FIELD_FAILED, item);
}

void DraftTransaction::PutCurrentTime(ZKHANDLE document, const char *item) {
    ZKDATETIME now{};
    ZKDatetimeGetCurrent(&now);
    StatusThrowZK(ZKItemPut(document, item, ZKTYPE_DATETIME, sizeof now, ZKTYPE_DATETIME, &now, 0),
                  MSG_SETTING_FIELD_FAILED, item);
}
