// Small tools the mail unit uses on notes and databases: handles that close themselves, reading
// text items as lists of entries, writing text, text-list and time items, and names in the form
// the router compares them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "vantra/vtypes.h"

namespace vantra::mail {

class DbHandle {
  public:
    DbHandle() = default;
    ~DbHandle() { close(); }
    DbHandle(const DbHandle &) = delete;
    DbHandle &operator=(const DbHandle &) = delete;
    void close();
    VHANDLE handle = VNULLHANDLE;
};

class NoteHandle {
  public:
    NoteHandle() = default;
    ~NoteHandle() { close(); }
    NoteHandle(const NoteHandle &) = delete;
    NoteHandle &operator=(const NoteHandle &) = delete;
    void close();
    VHANDLE handle = VNULLHANDLE;
};

// The entries of the first item of that name: a text list's entries, a non-empty text as one
// entry; nothing when the item is absent or of another type.
std::vector<std::string> textEntriesOf(VHANDLE note, std::string_view name);

// The entries of the first item of that name joined with `separator`.
std::string textOf(VHANDLE note, std::string_view name, std::string_view separator = ", ");

// The time value of the first item of that name; false when absent or not a time.
bool timeOf(VHANDLE note, std::string_view name, TIMEDATE &out);

// Replace every item of that name with one new item.
VSTATUS replaceText(VHANDLE note, std::string_view name, std::string_view text, uint16_t flags);
VSTATUS replaceTextList(VHANDLE note, std::string_view name,
                        const std::vector<std::string> &entries, uint16_t flags);
VSTATUS replaceTime(VHANDLE note, std::string_view name, const TIMEDATE &time, uint16_t flags);

// Deletes every item of that name.
void deleteItems(VHANDLE note, std::string_view name);

// The canonical form of a name; the name itself (blanks around it removed) when it is not a
// valid distinguished name.
std::string canonicalName(std::string_view name);

// Equal without regard to ASCII case.
bool sameText(std::string_view a, std::string_view b);

// The last entry of "$UpdatedBy": who saved the note last; empty when unknown.
std::string lastSaver(VHANDLE note);

// The platform's text of a status.
std::string statusText(VSTATUS status);

}  // namespace vantra::mail
