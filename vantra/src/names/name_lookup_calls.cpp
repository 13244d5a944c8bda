// NAMELookup: names looked up in the views of this machine's address book.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "netpath/servers.h"
#include "runtime/call_boundary.h"
#include "vantra/vcollection.h"
#include "vantra/vdb.h"
#include "vantra/vmem.h"
#include "vantra/vnames.h"
#include "vantra/vnote.h"
#include "vantra/vruntime.h"

namespace {

// The address books of the setting "Names" (separated by ',' or blanks), else "names.vsf".
std::vector<std::string> addressBooks() {
    char setting[256] = "";
    std::vector<std::string> books;
    if (OSGetEnvironmentString("Names", setting, sizeof setting - 1)) {
        std::string book;
        // Walks onto the terminating NUL as well and treats it as a separator, so the last book is
        // stored like the others. Empty pieces are dropped: "a.vsf, b.vsf" gives two books
        // although two separators meet.
        for (const char *at = setting;; ++at) {
            if (*at == ',' || *at == ' ' || *at == '\t' || *at == '\0') {
                if (!book.empty()) books.push_back(book);
                book.clear();
                if (*at == '\0') break;
            } else {
                book += *at;
            }
        }
    }
    // Also reached when the setting holds nothing but separators.
    if (books.empty()) books.emplace_back("names.vsf");
    return books;
}

// `count` NUL-terminated texts one after another.
bool splitTexts(const char *packed, uint16_t count, std::vector<std::string> &texts) {
    // A null list is accepted only with a count of 0. Otherwise `packed` must hold `count`
    // terminated texts, as nothing else marks the end of the list.
    if (count > 0 && packed == nullptr) return false;
    for (uint16_t i = 0; i < count; ++i) {
        texts.emplace_back(packed);
        // Steps over the text and its NUL: for "Ab" followed by "C" the second text starts at
        // offset 3.
        packed += texts.back().size() + 1;
    }
    return true;
}

// Holds the open handles of one address book so that each early return releases them. Code that
// releases a handle itself must set it back to VNULLHANDLE, or the destructor would release it
// again. What depends on the database is released before it.
struct LookupHandles {
    VHANDLE db = VNULLHANDLE;
    VHANDLE collection = VNULLHANDLE;
    VHANDLE block = VNULLHANDLE;
    VHANDLE note = VNULLHANDLE;
    ~LookupHandles() {
        if (note != VNULLHANDLE) VSFNoteClose(note);
        if (block != VNULLHANDLE) OSMemFree(block);
        if (collection != VNULLHANDLE) VIFCloseCollection(collection);
        if (db != VNULLHANDLE) VSFDbClose(db);
    }
};

// Appends the word as it lies in memory, in the host's byte order.
void putWord(std::vector<unsigned char> &out, uint16_t word) {
    const auto *bytes = reinterpret_cast<const unsigned char *>(&word);
    out.insert(out.end(), bytes, bytes + sizeof word);
}

// The entries of `view` whose first sorted column is `name`.
VSTATUS matchingNotes(LookupHandles &open, NOTEID view, const std::string &name, std::vector<NOTEID> &ids) {
    VSTATUS st = VIFOpenCollection(open.db, open.db, view, 0, VNULLHANDLE, &open.collection, nullptr,
                                   nullptr, nullptr, nullptr);
    if (st != VNOERROR) return st;
    VCOLLECTIONPOSITION position{};
    uint32_t matches = 0;
    st = VIFFindByName(open.collection, name.c_str(), VFIND_CASE_BLIND, &position, &matches);
    // A name that is not in the view is an ordinary result with no matches, not a failure of the
    // lookup.
    if (VERR(st) == VERR_NOT_FOUND) st = VNOERROR, matches = 0;
    uint32_t returned = 0;
    // Starts from the position that the find filled in and asks for just as many entries as
    // matched, so the rows of other names are not requested.
    if (st == VNOERROR && matches > 0)
        st = VIFReadEntries(open.collection, &position, VNAV_CURRENT, 0, VNAV_NEXT, matches, VREAD_NOTEID,
                            &open.block, nullptr, nullptr, &returned, nullptr);
    if (st == VNOERROR && open.block != VNULLHANDLE) {
        const auto *read = static_cast<const NOTEID *>(OSLockObject(open.block));
        // Bounded by both counts, so neither unread entries nor rows beyond the matches are taken.
        // Category rows carry no note and are left out.
        for (uint32_t i = 0; i < returned && i < matches; ++i)
            if ((read[i] & VROW_CATEGORY) == 0) ids.push_back(read[i]);
        OSUnlockObject(open.block);
    }
    // Released here on success and failure alike, because the same handles serve the next view and
    // the next name.
    if (open.block != VNULLHANDLE) OSMemFree(open.block);
    open.block = VNULLHANDLE;
    VIFCloseCollection(open.collection);
    open.collection = VNULLHANDLE;
    return st;
}

// Writes a type word, a length word and the value bytes for each requested item, in the order of
// `items`. Item names are not written, so a reader relies on that order.
VSTATUS appendEntryItems(LookupHandles &open, NOTEID id, const std::vector<std::string> &items,
                    std::vector<unsigned char> &out) {
    VSTATUS st = VSFNoteOpen(open.db, id, 0, &open.note);
    if (st != VNOERROR) return st;
    for (const std::string &item : items) {
        VBLOCKID value{};
        uint16_t type = 0;
        uint32_t length = 0;
        // The value starts with its type word.
        if (VSFItemInfo(open.note, item.c_str(), static_cast<uint16_t>(item.size()), nullptr, &type, &value,
                        &length) != VNOERROR || length < 2 || length - 2 > 0xFFFF) {
            // An absent item, or one whose length does not fit a word, still takes its place as
            // type 0 and length 0; skipping it would shift the items after it. The test for less
            // than 2 comes first, as length - 2 would wrap around.
            putWord(out, 0);
            putWord(out, 0);
            continue;
        }
        putWord(out, type);
        // The type word is already written, so it is left out of length and bytes: a stored length
        // of 7 gives 5 here.
        putWord(out, static_cast<uint16_t>(length - 2));
        const auto *bytes = static_cast<const unsigned char *>(OSLockObject(value.pool)) + value.offset + 2;
        out.insert(out.end(), bytes, bytes + (length - 2));
        OSUnlockObject(value.pool);
    }
    VSFNoteClose(open.note);
    open.note = VNULLHANDLE;
    return VNOERROR;
}

}  // namespace

// The result block holds the name count, then for each name its number of matches, and for each
// match its items. One name with one match and one item of 5 bytes takes 2 + 2 + 2 + 2 + 5 = 13
// bytes. On success the block is left to the caller to free; on failure past the null check,
// `result` holds VNULLHANDLE.
extern "C" VSTATUS NAMELookup(const char *server, uint32_t flags, uint16_t nameSpaceCount,
                              const char *nameSpaces, uint16_t nameCount, const char *names,
                              uint16_t itemCount, const char *items, VHANDLE *result) {
    return vantra::callBoundary([&]() -> VSTATUS {
        if (result == nullptr) return VERR_BAD_PARAM;
        *result = VNULLHANDLE;
        std::vector<std::string> spaces, wanted, itemNames;
        if (flags != 0 || !splitTexts(nameSpaces, nameSpaceCount, spaces) ||
            !splitTexts(names, nameCount, wanted) || !splitTexts(items, itemCount, itemNames))
            return VERR_BAD_PARAM;
        // A null server is treated as an empty name.
        if (!vantra::netpath::isThisServer(server != nullptr ? server : "")) return VERR_DB_NO_SERVER;
        // Every book is searched, in the setting's order; its name spaces must be views of it.
        struct Book {
            LookupHandles open;
            std::vector<NOTEID> views;
        };
        // Held by pointer so that a growing vector moves only pointers. Copying a Book would copy
        // its handles, and the destroyed original would close them while still in use.
        std::vector<std::unique_ptr<Book>> books;
        VSTATUS st = VNOERROR;
        // Opens all books and finds all views before the first lookup, so a missing book or view
        // ends the call early.
        for (const std::string &path : addressBooks()) {
            auto book = std::make_unique<Book>();
            if ((st = VSFDbOpen(path.c_str(), &book->open.db)) != VNOERROR) return st;
            for (const std::string &space : spaces) {
                NOTEID view = 0;
                if ((st = VIFFindDesignNote(book->open.db, space.c_str(), VNOTE_CLASS_VIEW, &view)) != VNOERROR)
                    return st;
                book->views.push_back(view);
            }
            books.push_back(std::move(book));
        }
        std::vector<unsigned char> out;
        putWord(out, nameCount);
        for (const std::string &name : wanted) {
            // Matches are gathered from all books first, because their number is written ahead of
            // their items. A note found through two views is listed twice.
            std::vector<std::pair<Book *, NOTEID>> found;
            for (auto &book : books) {
                std::vector<NOTEID> ids;
                for (NOTEID view : book->views)
                    if ((st = matchingNotes(book->open, view, name, ids)) != VNOERROR) return st;
                for (NOTEID id : ids) found.emplace_back(book.get(), id);
            }
            putWord(out, static_cast<uint16_t>(found.size()));
            for (const auto &[book, id] : found)
                if ((st = appendEntryItems(book->open, id, itemNames, out)) != VNOERROR) return st;
        }
        VHANDLE block = VNULLHANDLE;
        // The size is at least 2, since the name count is written even when no names are given.
        if ((st = OSMemAlloc(0, static_cast<uint32_t>(out.size()), &block)) != VNOERROR) return st;
        std::memcpy(OSLockObject(block), out.data(), out.size());
        OSUnlockObject(block);
        *result = block;
        return VNOERROR;
    });
}
