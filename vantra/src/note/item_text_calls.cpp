// Text and text-list items.
#include <cstring>
#include <string>
#include <vector>

#include "note/note.h"
#include "note/text_list.h"
#include "runtime/call_boundary.h"
#include "vantra/vnote.h"
#include "vantra/vstatus.h"

namespace vantra::note {
namespace {

// Largest text-list value this call builds, type word included.
constexpr std::size_t kMaxListValue = 65535;

// The entries of the first item of that name (text or text list); false when there is none or it
// holds something else.
bool entriesOf(const Note &note, const char *name, std::vector<std::string_view> &entries) {
    // The entries are views into the item's value, so callers keep the note's lock until they have
    // finished with them. Clearing first means a false result for a missing name or item leaves no
    // old entries.
    entries.clear();
    if (name == nullptr) return false;
    std::optional<std::size_t> index = note.find(name);
    return index && textEntries(note.item(*index).bytes(), entries);
}

}  // namespace
}  // namespace vantra::note

using namespace vantra;
using namespace vantra::note;

extern "C" VSTATUS VSFItemSetText(VHANDLE noteHandle, const char *name, const char *text,
                                  uint16_t length) {
    return vantra::callBoundary([&]() -> VSTATUS {
        std::shared_ptr<Note> note;
        VSTATUS st = findNote(noteHandle, note);
        if (st != VNOERROR) return st;
        if (name == nullptr || (text == nullptr && length != 0)) return VERR_BAD_PARAM;
        // A length of 0xFFFF asks for the text to be measured up to its terminating NUL; any other
        // length is taken as given.
        std::size_t size = length == 0xFFFF ? (text == nullptr ? 0 : std::strlen(text)) : length;
        // Two bytes are kept for the type word, so the longest text is 65533 bytes and the whole
        // value 65535.
        if (size > 0xFFFFu - 2) return VERR_BAD_PARAM;
        std::string_view itemName(name);
        if ((st = checkItemName(itemName)) != VNOERROR) return st;
        // Held from the search to the last removal: the slot numbers stay right, and no call that
        // takes this lock sees the old and new items together.
        std::lock_guard lock(note->mutex);
        // The new item goes in first: if that fails, the note keeps its old value.
        std::vector<std::size_t> old;
        // An item that was to be sealed stays so: rewriting an encrypted field never puts its new
        // value in the clear.
        uint16_t flags = VITEM_SUMMARY;
        // The old slots are gathered before the append, so the new item is not among those
        // removed. One sealed item among several of the name is enough to seal the new one.
        for (auto index = note->find(itemName); index; index = note->find(itemName, *index + 1)) {
            old.push_back(*index);
            flags |= note->item(*index).flags & VITEM_SEAL;
        }
        if ((st = note->append(flags, itemName, VTYPE_TEXT,
                               {reinterpret_cast<const unsigned char *>(text), size})) != VNOERROR)
            return st;
        for (std::size_t index : old) note->remove(index);
        return VNOERROR;
    });
}

extern "C" uint16_t VSFItemGetText(VHANDLE noteHandle, const char *name, char *buffer,
                                   uint16_t size) {
    return vantra::valueBoundary([&]() -> uint16_t {
        std::shared_ptr<Note> note;
        if (findNote(noteHandle, note) != VNOERROR || buffer == nullptr || size == 0) return 0;
        // Set before the search, so a missing or non-text item leaves an empty string. With a bad
        // handle or a zero size the buffer is not touched.
        buffer[0] = '\0';
        std::lock_guard lock(note->mutex);
        std::vector<std::string_view> entries;
        if (!entriesOf(*note, name, entries)) return 0;
        std::string text;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (i > 0) text += ';';
            text.append(entries[i]);
        }
        // One byte is kept for the NUL: "only;more" into a buffer of 5 copies 4 characters,
        // "only", and returns 4. The result is the copied length, not the full one.
        std::size_t copied = text.size() < size ? text.size() : size - 1u;
        std::memcpy(buffer, text.data(), copied);
        buffer[copied] = '\0';
        return static_cast<uint16_t>(copied);
    });
}

extern "C" VSTATUS VSFItemAppendTextList(VHANDLE noteHandle, const char *name, const char *text,
                                         uint16_t length, VBOOL allowDuplicates) {
    return vantra::callBoundary([&]() -> VSTATUS {
        std::shared_ptr<Note> note;
        VSTATUS st = findNote(noteHandle, note);
        if (st != VNOERROR) return st;
        if (name == nullptr || (text == nullptr && length != 0)) return VERR_BAD_PARAM;
        std::string_view itemName(name);
        if ((st = checkItemName(itemName)) != VNOERROR) return st;
        // The length is used as it stands: 0xFFFF does not mean "up to the NUL" here, as it does
        // in VSFItemSetText.
        std::string_view entry(text == nullptr ? "" : text, length);
        std::lock_guard lock(note->mutex);
        std::optional<std::size_t> index = note->find(itemName);
        std::vector<std::string_view> entries;
        // Only the first item of the name is looked at. With no such item, entries stays empty and
        // a list of one entry is made below.
        if (index && !textEntries(note->item(*index).bytes(), entries)) return VERR_ITEM_TYPE;
        if (!allowDuplicates)
            for (std::string_view existing : entries)
                if (existing == entry) return VNOERROR;  // already there: the value stays as it was
        entries.push_back(entry);
        // The complete new value is built before the item is touched, because the entries still
        // point into the old value. A list that is too big is therefore refused with the note
        // unchanged.
        std::vector<unsigned char> value = textListValue(entries);
        if (value.size() > kMaxListValue) return VERR_LIST_TOO_BIG;
        // Growing keeps the item and its BLOCKID; append is only for a name that has no item yet.
        if (index) return note->growValue(*index, value);
        return note->append(VITEM_SUMMARY, itemName, value);
    });
}

// A bad handle, a missing item, an item that is not text and an empty list all give 0, so callers
// cannot tell them apart.
extern "C" uint16_t VSFItemGetTextListEntries(VHANDLE noteHandle, const char *name) {
    return vantra::valueBoundary([&]() -> uint16_t {
        std::shared_ptr<Note> note;
        if (findNote(noteHandle, note) != VNOERROR) return 0;
        std::lock_guard lock(note->mutex);
        std::vector<std::string_view> entries;
        if (!entriesOf(*note, name, entries)) return 0;
        return static_cast<uint16_t>(entries.size());
    });
}

// The index counts from 0. A result of 0 can mean an empty entry as well as a failure, so callers
// take the range from VSFItemGetTextListEntries.
extern "C" uint16_t VSFItemGetTextListEntry(VHANDLE noteHandle, const char *name, uint16_t index,
                                            char *buffer, uint16_t size) {
    return vantra::valueBoundary([&]() -> uint16_t {
        std::shared_ptr<Note> note;
        if (findNote(noteHandle, note) != VNOERROR || buffer == nullptr) return 0;
        std::lock_guard lock(note->mutex);
        std::vector<std::string_view> entries;
        if (!entriesOf(*note, name, entries) || index >= entries.size()) return 0;
        // No NUL is written, so the whole buffer may be filled and the returned length is the only
        // end mark: "only" into 2 bytes gives "on" and returns 2.
        std::size_t copied = entries[index].size() < size ? entries[index].size() : size;
        std::memcpy(buffer, entries[index].data(), copied);
        return static_cast<uint16_t>(copied);
    });
}
