/*
 * Reads and writes note items for the mail code and closes its database and note handles. Readers
 * go through valueOf, which copies the first item of a name out of its locked pool block, type
 * word included, and then decode the copy. Writers delete the items of that name before appending
 * one, so a name ends up with a single value. The remaining helpers normalize and compare names
 * and fetch status texts.
 */
#include "mail/mail_notes.h"

#include <cstring>
#include <span>

#include "note/text_list.h"
#include "note/updated_by.h"
#include "vantra/vdb.h"
#include "vantra/vmem.h"
#include "vantra/vnames.h"
#include "vantra/vnote.h"
#include "vantra/vruntime.h"
#include "vantra/vstatus.h"

namespace vantra::mail {

void DbHandle::close() {
    if (handle != VNULLHANDLE) VSFDbClose(handle);
    // Clearing the handle makes a second close harmless and leaves the object ready for another
    // open.
    handle = VNULLHANDLE;
}

void NoteHandle::close() {
    if (handle != VNULLHANDLE) VSFNoteClose(handle);
    handle = VNULLHANDLE;
}

namespace {

// The first value of that name, type word first; false when there is none.
bool valueOf(VHANDLE note, std::string_view name, std::vector<unsigned char> &out) {
    VBLOCKID value{};
    uint32_t length = 0;
    if (VSFItemInfo(note, name.data(), static_cast<uint16_t>(name.size()), nullptr, nullptr, &value,
                    &length) != VNOERROR)
        return false;
    const auto *base = static_cast<const unsigned char *>(OSLockObject(value.pool));
    if (base == nullptr) return false;
    // The copy is made under the lock, so callers can use the bytes after the block is unlocked.
    out.assign(base + value.offset, base + value.offset + length);
    OSUnlockObject(value.pool);
    return true;
}

uint16_t nameLength(std::string_view name) {
    return static_cast<uint16_t>(name.size());
}

}  // namespace

std::vector<std::string> textEntriesOf(VHANDLE note, std::string_view name) {
    std::vector<unsigned char> value;
    std::vector<std::string_view> entries;
    // A missing item and a value that does not hold text both give an empty list.
    if (!valueOf(note, name, value) || !note::textEntries(value, entries)) return {};
    std::vector<std::string> out;
    for (std::string_view entry : entries)
        if (!entry.empty()) out.emplace_back(entry);
    return out;
}

std::string textOf(VHANDLE note, std::string_view name, std::string_view separator) {
    std::string joined;
    for (const std::string &entry : textEntriesOf(note, name)) {
        // Entries are never empty here, so an empty `joined` can only mean the first entry: "A"
        // and "B" with separator ", " give "A, B".
        if (!joined.empty()) joined += separator;
        joined += entry;
    }
    return joined;
}

bool timeOf(VHANDLE note, std::string_view name, TIMEDATE &out) {
    std::vector<unsigned char> value;
    // Ten bytes are the 2-byte type word and two 32-bit words, low byte first: 78 56 34 12 reads
    // as 0x12345678. The words start at offsets 2 and 6.
    if (!valueOf(note, name, value) || value.size() != 10 ||
        (value[0] | (value[1] << 8)) != VTYPE_TIME)
        return false;
    for (int w = 0; w < 2; ++w) {
        const unsigned char *p = value.data() + 2 + 4 * w;
        out.w[w] = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                   static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
    }
    return true;
}

void deleteItems(VHANDLE note, std::string_view name) {
    // A note can hold several items of one name, so deletion repeats until a call fails, which is
    // also how it ends when there are none.
    while (VSFItemDelete(note, name.data(), nameLength(name)) == VNOERROR) {
    }
}

VSTATUS replaceText(VHANDLE note, std::string_view name, std::string_view text, uint16_t flags) {
    // Appending does not replace, so the old items must go first. If the append then fails, the
    // old value is already lost.
    deleteItems(note, name);
    return VSFItemAppend(note, flags, name.data(), nameLength(name), VTYPE_TEXT, text.data(),
                         static_cast<uint32_t>(text.size()));
}

VSTATUS replaceTextList(VHANDLE note, std::string_view name,
                        const std::vector<std::string> &entries, uint16_t flags) {
    std::vector<std::string_view> views(entries.begin(), entries.end());
    const std::vector<unsigned char> value = note::textListValue(views);
    // Checked before deleting, so a list that is too big leaves the old item in place.
    if (value.size() > 0xFFFF) return VERR_LIST_TOO_BIG;
    deleteItems(note, name);
    // The type is passed separately, so the type word is skipped: a value of 20 bytes is stored
    // from 18.
    return VSFItemAppend(note, flags, name.data(), nameLength(name), VTYPE_TEXT_LIST,
                         value.data() + 2, static_cast<uint32_t>(value.size() - 2));
}

VSTATUS replaceTime(VHANDLE note, std::string_view name, const TIMEDATE &time, uint16_t flags) {
    unsigned char bytes[8];
    // Writes the byte order timeOf reads: byte 3 of word 1 lands at index 7.
    for (int w = 0; w < 2; ++w)
        for (int b = 0; b < 4; ++b)
            bytes[4 * w + b] = static_cast<unsigned char>(time.w[w] >> (8 * b));
    deleteItems(note, name);
    return VSFItemAppend(note, flags, name.data(), nameLength(name), VTYPE_TIME, bytes,
                         sizeof bytes);
}

std::string canonicalName(std::string_view name) {
    const std::size_t first = name.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    // Blanks at both ends are dropped: in "  Ann " the name starts at 2 and ends at 4, so 3
    // characters remain. A name of blanks alone has already returned empty.
    name = name.substr(first, name.find_last_not_of(' ') - first + 1);
    const std::string given(name);
    char out[256];
    uint16_t length = 0;
    if (DNCanonicalize(0, nullptr, given.c_str(), out, sizeof out, &length) == VNOERROR)
        return std::string(out, length);
    // A name that cannot be made canonical is kept, trimmed, rather than lost.
    return given;
}

bool sameText(std::string_view a, std::string_view b) {
    return note::sameName(a, b);
}

std::string lastSaver(VHANDLE note) {
    std::vector<std::string> savers = textEntriesOf(note, note::kUpdatedBy);
    // The last nonempty entry counts; a note without any gives an empty string.
    return savers.empty() ? std::string() : savers.back();
}

std::string statusText(VSTATUS status) {
    // Starts out empty, so the result is an empty string if no text is loaded.
    char text[256] = "";
    OSLoadString(0, status, text, sizeof text);
    return text;
}

}  // namespace vantra::mail
