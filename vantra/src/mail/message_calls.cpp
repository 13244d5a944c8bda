// The mail header calls and mail files: thin rules over notes and databases.
#include <cstring>
#include <string>
#include <vector>

#include "mail/header_items.h"
#include "mail/mail_box.h"
#include "mail/mail_notes.h"
#include "note/text_list.h"
#include "runtime/call_boundary.h"
#include "vantra/vdb.h"
#include "vantra/vformat.h"
#include "vantra/vmail.h"
#include "vantra/vmem.h"
#include "vantra/vnote.h"
#include "vantra/vstatus.h"

using namespace vantra;
using namespace vantra::mail;

namespace {

// The note calls take the name's length without its terminator.
uint16_t nameLength(const HeaderItem &item) {
    return static_cast<uint16_t>(std::strlen(item.name));
}

// Bytes of the KMBCS character that starts with `lead`.
std::size_t characterBytes(unsigned char lead) {
    // The lead byte alone decides: 0x05 starts a two-byte character, 0x12 a three-byte one. Tab,
    // line feed and carriage return lie in the two-byte range but stand for themselves.
    if (lead >= 0x10 && lead <= 0x17) return 3;
    if (lead >= 0x01 && lead <= 0x0F && lead != 0x09 && lead != 0x0A && lead != 0x0D) return 2;
    return 1;
}

// The longest start of `text` that fits `room` bytes without cutting a character.
std::size_t fittingLength(const std::string &text, std::size_t room) {
    // Walks character by character, as a cut can be judged only from a character's start. For the
    // bytes 'a' 'b' 0x05 0x41 'c' and room 3 it reaches 2, because the next character would end at
    // 4.
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t next = at + characterBytes(static_cast<unsigned char>(text[at]));
        // The second test drops a last character whose bytes run past the end of the text.
        if (next > room || next > text.size()) break;
        at = next;
    }
    return at;
}

// The text MailGetMessageItem gives for a value (type word first).
VSTATUS valueText(const unsigned char *value, uint32_t length, std::string &text) {
    const uint16_t type = static_cast<uint16_t>(value[0] | (value[1] << 8));
    // Ten bytes are the two of the type word and the eight of a TIMEDATE.
    if (type == VTYPE_TIME && length == 10) {
        TIMEDATE time;
        std::memcpy(&time, value + 2, sizeof time);  // little-endian hosts read it in place
        char buffer[80];
        uint16_t written = 0;
        VSTATUS st =
            ConvertTIMEDATEToText(nullptr, nullptr, &time, buffer, sizeof buffer - 1, &written);
        if (st != VNOERROR) return st;
        // The text is taken by its reported length and does not depend on a terminator in the
        // buffer.
        text.assign(buffer, written);
        return VNOERROR;
    }
    std::vector<std::string_view> entries;
    // The views point into the locked value, so the text has to be built before the caller unlocks
    // it. A value that is no text or text list ends here with VERR_ITEM_TYPE.
    if (!note::textEntries({value, length}, entries)) return VERR_ITEM_TYPE;
    text.clear();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i != 0) text += ", ";
        text += entries[i];
    }
    return VNOERROR;
}

VSTATUS appendHeader(VHANDLE note, const HeaderItem &item, const void *value, uint16_t length) {
    // A null value with length 0 passes and gives an empty text item. For a time item the next
    // check still refuses it, because a time needs its full size.
    if (value == nullptr && length != 0) return VERR_MAIL_BAD_VALUE;
    if (item.isTime && length != sizeof(TIMEDATE)) return VERR_MAIL_BAD_VALUE;
    // The type is passed on its own, so the value must come without a type word.
    return VSFItemAppend(note, item.flags, item.name, nameLength(item),
                         item.isTime ? VTYPE_TIME : VTYPE_TEXT, value, length);
}

// Reads a text list laid out by ListAllocate / ListAddEntry (host order) from a block of
// `blockSize` bytes; true when it holds a whole list of exactly `length` bytes.
bool readList(const unsigned char *block, uint32_t blockSize, uint32_t length, bool prefix,
              std::vector<std::string_view> &entries) {
    // Copies the word out because an entry offset need not be aligned for a uint16_t.
    auto word = [&](uint32_t at) {
        uint16_t w;
        std::memcpy(&w, block + at, sizeof w);
        return w;
    };
    // `length` is the caller's claim. Once it is known to lie inside the block, the checks below
    // need to compare with `length` alone.
    if (length > blockSize) return false;
    uint32_t at = 0;
    if (prefix) {
        if (length < 2 || word(0) != VTYPE_TEXT_LIST) return false;
        at = 2;
    }
    if (length < at + 2) return false;
    const uint16_t count = word(at);
    const uint32_t lengths = at + 2;
    // The layout is the count, then one length word per entry, then the texts end to end. Two
    // entries of 7 bytes without a prefix have their texts at 2 + 4 = 6 and end at 20; with the
    // prefix they end at 22.
    uint32_t data = lengths + 2u * count;
    if (data > length) return false;
    // Clears what a failed earlier attempt left, since the caller tries both layouts with the same
    // vector.
    entries.clear();
    for (uint16_t i = 0; i < count; ++i) {
        const uint16_t size = word(lengths + 2u * i);
        if (data + size > length) return false;
        // The entries are views into the block and hold only while it stays locked.
        entries.emplace_back(reinterpret_cast<const char *>(block + data), size);
        data += size;
    }
    // Bytes left over mean a wrong length or the other layout, so the list is refused.
    return data == length;
}

}  // namespace

extern "C" VSTATUS MailCreateMessage(VHANDLE db, VHANDLE *note) {
    return vantra::callBoundary([&]() -> VSTATUS {
        if (note == nullptr) return VERR_BAD_PARAM;
        *note = VNULLHANDLE;
        return VSFNoteCreate(db, note);
    });
}

extern "C" VSTATUS MailCloseMessage(VHANDLE note) {
    return vantra::callBoundary([&]() -> VSTATUS { return VSFNoteClose(note); });
}

extern "C" VSTATUS MailGetMessageItem(VHANDLE note, uint16_t itemNumber, char *buffer,
                                      uint16_t bufferSize, uint16_t *length) {
    return vantra::callBoundary([&]() -> VSTATUS {
        // The outputs are emptied before the first check, so a failing call leaves an empty string
        // and length 0 behind.
        if (length != nullptr) *length = 0;
        if (buffer != nullptr && bufferSize > 0) buffer[0] = '\0';
        const HeaderItem *item = headerItem(itemNumber);
        if (item == nullptr) return VERR_MAIL_ITEM_NUMBER;
        VBLOCKID value{};
        uint32_t valueLength = 0;
        VSTATUS st = VSFItemInfo(note, item->name, nameLength(*item), nullptr, nullptr, &value,
                                 &valueLength);
        // Without a buffer the call only tells whether the item is there. Leaving here on size 0
        // also keeps `bufferSize - 1u` below from wrapping round.
        if (st != VNOERROR || buffer == nullptr || bufferSize == 0) return st;
        const auto *base = static_cast<const unsigned char *>(OSLockObject(value.pool));
        if (base == nullptr) return VERR_INVALID_HANDLE;
        std::string text;
        // The text is a copy of its own, so the value can be unlocked before the status is looked
        // at.
        st = valueText(base + value.offset, valueLength, text);
        OSUnlockObject(value.pool);
        if (st != VNOERROR) return st;
        // One byte is kept for the terminator. A longer text is cut without an error, and the
        // reported length is that of the cut text.
        const std::size_t copied = fittingLength(text, bufferSize - 1u);
        std::memcpy(buffer, text.data(), copied);
        buffer[copied] = '\0';
        if (length != nullptr) *length = static_cast<uint16_t>(copied);
        return VNOERROR;
    });
}

extern "C" VSTATUS MailGetMessageItemHandle(VHANDLE note, uint16_t itemNumber, VBLOCKID *value,
                                            uint16_t *type, uint32_t *length) {
    return vantra::callBoundary([&]() -> VSTATUS {
        const HeaderItem *item = headerItem(itemNumber);
        if (item == nullptr) return VERR_MAIL_ITEM_NUMBER;
        // The length counts the type word too: a time gives 10, the text "second" gives 8.
        return VSFItemInfo(note, item->name, nameLength(*item), nullptr, type, value, length);
    });
}

extern "C" VSTATUS MailAddHeaderItem(VHANDLE note, uint16_t itemNumber, const void *value,
                                     uint16_t length) {
    return vantra::callBoundary([&]() -> VSTATUS {
        const HeaderItem *item = headerItem(itemNumber);
        if (item == nullptr) return VERR_MAIL_ITEM_NUMBER;
        // Adds without removing, so an item already there under the name stays.
        // MailReplaceHeaderItem is the call that clears the name first.
        return appendHeader(note, *item, value, length);
    });
}

extern "C" VSTATUS MailReplaceHeaderItem(VHANDLE note, uint16_t itemNumber, const void *value,
                                         uint16_t length) {
    return vantra::callBoundary([&]() -> VSTATUS {
        const HeaderItem *item = headerItem(itemNumber);
        if (item == nullptr) return VERR_MAIL_ITEM_NUMBER;
        // Checked before anything is deleted, so a bad value leaves the old item in place.
        if ((value == nullptr && length != 0) || (item->isTime && length != sizeof(TIMEDATE)))
            return VERR_MAIL_BAD_VALUE;
        NOTEID id = 0;
        VSTATUS st = VSFNoteGetInfo(note, VNOTE_INFO_ID, &id);  // checks the handle before deleting
        if (st != VNOERROR) return st;
        deleteItems(note, item->name);
        return appendHeader(note, *item, value, length);
    });
}

extern "C" VSTATUS MailAddHeaderItemByHandle(VHANDLE note, uint16_t itemNumber, VHANDLE list,
                                             uint16_t length, uint16_t flags) {
    return vantra::callBoundary([&]() -> VSTATUS {
        const HeaderItem *item = headerItem(itemNumber);
        if (item == nullptr) return VERR_MAIL_ITEM_NUMBER;
        // A list can never be the value of a time item, so this is settled before the block is
        // locked.
        if (item->isTime) return VERR_MAIL_BAD_VALUE;
        const auto *block = static_cast<const unsigned char *>(OSLockObject(list));
        if (block == nullptr) return VERR_INVALID_HANDLE;
        const uint32_t blockSize = OSMemGetSize(list);
        std::vector<std::string_view> entries;
        // A block with the type-word prefix starts with 0x0501; a list without it whose count is
        // 0x0501 would need thousands of bytes more than `length`, so the two cannot be confused.
        const bool ok = readList(block, blockSize, length, true, entries) ||
                        readList(block, blockSize, length, false, entries);
        VSTATUS st = VERR_MAIL_BAD_VALUE;
        if (ok) {
            // Builds the stored form as a fresh copy, so the note does not depend on the caller's
            // block.
            const std::vector<unsigned char> value = note::textListValue(entries);
            // The flags are the caller's here, not the ones the header table gives. The first two
            // bytes of the value are its type word, which goes in as the type argument instead.
            st = VSFItemAppend(note, flags, item->name, nameLength(*item), VTYPE_TEXT_LIST,
                               value.data() + 2, static_cast<uint32_t>(value.size() - 2));
        }
        OSUnlockObject(list);
        // Ownership passes on success alone. After an error the caller still holds the list and
        // must free it, and the block is unlocked in both cases.
        if (st == VNOERROR) OSMemFree(list);  // the note has taken the list
        return st;
    });
}

extern "C" VSTATUS MailOpenMessageFile(const char *path, VHANDLE *db) {
    return vantra::callBoundary([&]() -> VSTATUS { return VSFDbOpen(path, db); });
}

extern "C" VSTATUS MailCloseMessageFile(VHANDLE db) {
    return vantra::callBoundary([&]() -> VSTATUS { return VSFDbClose(db); });
}

extern "C" VSTATUS MailTransferMessageLocal(VHANDLE note) {
    return vantra::callBoundary([&]() -> VSTATUS {
        if (recipientsOf(note).empty()) {
            // Tell a bad handle apart from a message that names nobody.
            NOTEID id = 0;
            VSTATUS st = VSFNoteGetInfo(note, VNOTE_INFO_ID, &id);
            return st != VNOERROR ? st : VERR_MAIL_NO_RECIPIENT;
        }
        // Opened only after a recipient was found, so a refused message does not bring a mail box
        // into being. The handle closes itself on return.
        DbHandle mailBox;
        VSTATUS st = openMailBox(VMAIL_MAILBOX_PATH, mailBox);
        if (st != VNOERROR) return st;
        return depositCopy(note, mailBox.handle);
    });
}
