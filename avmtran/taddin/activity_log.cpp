// The activity log of Archivon documents and binders: time-stamped lines kept in up to ten
// text-list items (ActivityLog1 ... ActivityLog10, filled in turn; CurrActivityLog names the
// current one). When the tenth is full, all ten are archived into the rich-text item
// "ActivityLog", after the lines of the earlier archive, and the log starts again at 1.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "avutil/failures.h"
#include "avutil/message_table.h"
#include "avutil/status_output.h"
#include "taddin/addin_trans_mgmt.h"
#include "vantra/vcompound.h"
#include "vantra/vformat.h"
#include "zkconst.h"
#include "zkdocument.h"
#include "zkvalues.h"

namespace {

constexpr int32_t kMsgLogEntryTooLarge = 86;
constexpr int32_t kMsgArchiveFailed = 120;
constexpr int32_t kMsgCannotArchiveField = 77;
constexpr const char *kCurrentLogItem = "CurrActivityLog";
constexpr const char *kArchiveItem = "ActivityLog";
constexpr int kLogItems = 10;
// A log item moves on once it holds this many bytes (the test follows the append, so an item
// ends somewhat above it).
constexpr uint32_t kLogItemFull = 14000;
// The longest log line, in bytes: the archive reads entries of at most this length, so a longer
// line is refused rather than kept where it could not be archived.
constexpr std::size_t kMaxLogLine = 511;
constexpr uint32_t kArchiveFont = 0x09000001;
constexpr uint32_t kArchiveEndFont = 0x0A000001;
constexpr const char *kLineBreak = "\r\n";

std::string logItemName(int number) {
    return std::string(kArchiveItem) + std::to_string(number);
}

void appendLine(ZKHANDLE document, const char *item, const std::string &line) {
    const ZKSTATUS status =
        line.size() > kMaxLogLine
            ? ZKFAIL_OVERFLOW
            : ZKItemAppendTextList(document, item, line.c_str(), 0, 1);
    StatusThrowZK(status, kMsgLogEntryTooLarge, line.c_str());
}

// An open compound text, discarded unless it was closed into the note.
class ArchiveText {
public:
    ArchiveText() = default;
    ArchiveText(const ArchiveText &) = delete;
    ArchiveText &operator=(const ArchiveText &) = delete;
    ~ArchiveText() {
        if (handle != 0) CompoundTextDiscard(handle);
    }
    VHANDLE handle = 0;
    uint32_t style = 0;
};

// The text of the earlier archive, its lines ended by line breaks; "" when there is none.
std::string earlierArchive(ZKHANDLE document) {
    uint32_t length = 0;
    uint32_t wanted = ZKTYPE_TEXT;
    const void *text = nullptr;
    if (ZKItemGetPointer(document, kArchiveItem, nullptr, &length, &wanted, &text) != 0 ||
        text == nullptr) {
        return {};
    }
    std::string lines(static_cast<const char *>(text), length);
    while (!lines.empty() && (lines.back() == '\n' || lines.back() == '\r')) lines.pop_back();
    if (!lines.empty()) lines += kLineBreak;
    return lines;
}

void addArchiveText(const ArchiveText &archive, const char *text, std::size_t length,
                    const char *item) {
    StatusThrowN(static_cast<uint16_t>(CompoundTextAddText(archive.handle, archive.style,
                                                           kArchiveFont, text,
                                                           static_cast<uint32_t>(length),
                                                           kLineBreak, 2, nullptr)),
                 kMsgCannotArchiveField, item);
}

}  // namespace

void AddinTransMgmt::FormatActivityEntry(char *text) {
    ZKDATETIME now{};
    ZKDatetimeGetCurrent(&now);
    TIMEDATE stamp{};
    static_assert(sizeof stamp == sizeof now, "a library date-time is the platform's stamp");
    std::memcpy(&stamp, &now, sizeof stamp);
    const VTIMEFMT format{VTIMEFMT_DATE_FULL, VTIMEFMT_TIME_FULL, VTIMEFMT_ZONE_NAME,
                          VTIMEFMT_DATETIME};
    char when[81] = "";
    uint16_t length = 0;
    if (ConvertTIMEDATEToText(nullptr, &format, &stamp, when, 80, &length) != VNOERROR) length = 0;
    when[length] = '\0';
    std::snprintf(text, sizeof when + 3, "%s:  ", when);
}

void AddinTransMgmt::GetCurrentLogField(ZKHANDLE document) {
    double value = 0;
    uint32_t length = sizeof value;
    uint32_t wanted = ZKTYPE_NUMBER;
    const bool found =
        ZKItemFetch(document, kCurrentLogItem, nullptr, &length, &wanted, &value) == 0;
    // The number comes from the document: anything but 1 to 10 starts the log again at 1.
    double number = found && std::isfinite(value) ? std::trunc(value) : 0;
    if (number < 1 || number > kLogItems) {
        number = 1.0;
        StatusThrowZK(ZKItemPut(document, kCurrentLogItem, ZKTYPE_NUMBER, sizeof number,
                                ZKTYPE_NUMBER, &number, 0),
                      MSG_SETTING_FIELD_FAILED, kCurrentLogItem);
    }
    logNumber = number;
    const std::string name = logItemName(static_cast<int>(logNumber));
    std::memcpy(logFieldName, name.c_str(), name.size() + 1);
    if (ZKItemGetInfo(document, logFieldName, nullptr, nullptr, nullptr) == ZKFAIL_INVALID_ITEM) {
        ZKItemPut(document, logFieldName, ZKTYPE_TEXT_LIST, 0, ZKTYPE_TEXT, "",
                  ZKITEMF_OVERRIDE_SUMMARY);
    }
}

void AddinTransMgmt::LogEntries(ZKHANDLE document) {
    char prefix[96] = "";
    FormatActivityEntry(prefix);
    GetCurrentLogField(document);
    if (entriesIsList != 0) {
        const uint32_t count = ZKTextListGetCount(entries);
        for (uint32_t i = 1; i <= count; ++i) {
            uint32_t length = 0;
            const char *entry = ZKTextListGetPointer(entries, i, &length);
            appendLine(document, logFieldName, prefix + std::string(entry, length));
        }
    } else {
        const char *entry = entries != nullptr ? static_cast<const char *>(entries) : msgBuffer;
        appendLine(document, logFieldName, prefix + std::string(entry));
    }
    PreventLogOverflow(document);
    ZKDocumentSave(document, ZKDOCWRITEF_FORCE_COMMIT);
}

void AddinTransMgmt::PreventLogOverflow(ZKHANDLE document) {
    uint32_t length = 0;
    uint32_t wanted = ZKTYPE_TEXT_LIST;
    if (ZKItemGetLength(document, logFieldName, nullptr, &wanted, &length) != 0) return;
    if (length < kLogItemFull) return;
    if (logNumber < kLogItems) {
        logNumber += 1;
        ZKItemPut(document, kCurrentLogItem, ZKTYPE_NUMBER, sizeof logNumber, ZKTYPE_NUMBER,
                  &logNumber, 0);
        const std::string name = logItemName(static_cast<int>(logNumber));
        std::memcpy(logFieldName, name.c_str(), name.size() + 1);
    } else {
        ArchiveActivityLog(document);
    }
}

void AddinTransMgmt::ArchiveActivityLog(ZKHANDLE document) {
    uint16_t note = 0;
    if (ZKDocumentGetVantraHandle(document, 0x40000000, &note) != 0 || note == 0) {
        throw MessageFailure{kMsgArchiveFailed};
    }
    // The earlier archive is kept ahead of the new lines: an archive never loses audit lines.
    const std::string earlier = earlierArchive(document);
    ArchiveText archive;
    if (CompoundTextCreate(note, kArchiveItem, &archive.handle) != VNOERROR) {
        archive.handle = 0;
        return;  // the log items stay as they are
    }
    VCOMPOUNDSTYLE style{};
    CompoundTextInitStyle(&style);
    CompoundTextDefineStyle(archive.handle, "Normal", &style, &archive.style);

    if (!earlier.empty()) addArchiveText(archive, earlier.data(), earlier.size(), kArchiveItem);
    // Every item is archived, whatever its size, and a missing one is passed over: all ten are
    // deleted afterwards, so an item left out here would be lost.
    for (int i = 1; i <= kLogItems; ++i) {
        const std::string item = logItemName(i);
        uint32_t length = 0;
        uint32_t wanted = ZKTYPE_TEXT_LIST;
        const void *list = nullptr;
        if (ZKItemGetPointer(document, item.c_str(), nullptr, &length, &wanted, &list) != 0 ||
            list == nullptr) {
            continue;
        }
        const uint32_t count = ZKTextListGetCount(list);
        for (uint32_t j = 1; j <= count; ++j) {
            uint32_t entryLength = 0;
            const char *entry = ZKTextListGetPointer(list, j, &entryLength);
            if (entry == nullptr || entryLength == 0) continue;
            addArchiveText(archive, entry, entryLength, item.c_str());
            addArchiveText(archive, kLineBreak, 2, item.c_str());
        }
    }
    StatusThrowN(static_cast<uint16_t>(CompoundTextAddParagraph(archive.handle, archive.style,
                                                                kArchiveEndFont, "", 0, nullptr)),
                 kMsgCannotArchiveField, kArchiveItem);
    // The new archive replaces the earlier one, whose text it now holds.
    ZKItemDelete(document, kArchiveItem);
    const VHANDLE closing = archive.handle;
    archive.handle = 0;
    StatusThrowN(static_cast<uint16_t>(CompoundTextClose(closing, nullptr, nullptr, nullptr, 0)),
                 kMsgCannotArchiveField, kArchiveItem);

    logNumber = 1.0;
    StatusThrowZK(ZKItemPut(document, kCurrentLogItem, ZKTYPE_NUMBER, sizeof logNumber,
                            ZKTYPE_NUMBER, &logNumber, 0),
                  kMsgCannotArchiveField, kCurrentLogItem);
    for (int i = 1; i <= kLogItems; ++i) ZKItemDelete(document, logItemName(i).c_str());
    StatusThrowZK(ZKDocumentSave(document, ZKDOCWRITEF_FORCE_COMMIT), kMsgCannotArchiveField,
                  kArchiveItem);
}
