// What kind of design element a note is, whether it is private, and the owner items of a
// personal design note.
#include <cstring>

#include "vantra/vdb.h"
#include "vantra/vnote.h"
#include "vantra/vstatus.h"
#include "zkmeta/design.h"

namespace {

// Searches exactly the given number of bytes, so the flags need no terminator; a null pointer or
// length 0 holds no letter.
bool holds(const char *flags, uint32_t length, char letter) {
    return flags != nullptr && std::memchr(flags, letter, length) != nullptr;
}

}  // namespace

extern "C" {

// The default and private bits are added independently of the kind. Of the kinds only one is set:
// form is tested before view and view before filter, and 'F' wins over 'G'. A private view class
// with "F" gives folder plus private; a class with none of the three gives no kind bit.
uint32_t ZKIDesignFlagsTranslateToZK(uint16_t noteClass, const char *flags, uint32_t length,
                                     uint32_t *kind) {
    uint32_t bits = 0;
    if ((noteClass & VNOTE_CLASS_DEFAULT) != 0) bits |= ZKIDESIGN_DEFAULT;
    if ((noteClass & VNOTE_CLASS_PRIVATE) != 0) bits |= ZKIDESIGN_PRIVATE;
    if ((noteClass & VNOTE_CLASS_FORM) != 0)
        bits |= holds(flags, length, 'U') ? ZKIDESIGN_SUBFORM : ZKIDESIGN_FORM;
    else if ((noteClass & VNOTE_CLASS_VIEW) != 0)
        bits |= holds(flags, length, 'F')   ? ZKIDESIGN_FOLDER
                : holds(flags, length, 'G') ? ZKIDESIGN_NAVIGATOR
                                            : ZKIDESIGN_VIEW;
    else if ((noteClass & VNOTE_CLASS_FILTER) != 0)
        bits |= ZKIDESIGN_AGENT;
    *kind = bits;
    return ZKSUCCESS;
}

uint32_t ZKIDesignNoteGetFlagsExt(const DATABASE *database, NOTEID noteId, uint32_t *kind,
                                  VHANDLE *note) {
    *kind = 0;
    if (note != nullptr) *note = 0;
    VHANDLE opened = 0;
    // A caller that takes the note gets it opened in full, since it goes on to work with it.
    const uint16_t openFlags = note != nullptr ? 0 : 0x000B;  // summary data only
    if (const VSTATUS status = VSFNoteOpen(database->vantraHandle, noteId, openFlags, &opened);
        status != VNOERROR)
        return VERR(status);
    uint16_t noteClass = 0;
    VSFNoteGetInfo(opened, VNOTE_INFO_CLASS, &noteClass);
    // Kind letters come first in "$Flags"; 31 characters hold every one.
    char flags[32] = {};
    const uint16_t length = VSFItemGetText(opened, "$Flags", flags, sizeof flags);
    // The text call gives 0 alike for an absent or empty item and for running out of memory: a
    // value that is there but was not read is no note without flags.
    if (length == 0) {
        uint32_t valueLength = 0;
        const VSTATUS info =
            VSFItemInfo(opened, "$Flags", 6, nullptr, nullptr, nullptr, &valueLength);
        // An absent item, or one of at most 2 bytes, passes as no flags and the class alone
        // decides. Anything longer was there but not read; going on would report a folder as a
        // plain view.
        if (VERR(info) != VERR_ITEM_NOT_FOUND && (info != VNOERROR || valueLength > 2)) {
            // The handle has not been given to the caller yet, so it must be closed here.
            VSFNoteClose(opened);
            return info != VNOERROR ? VERR(info) : VERR_MEMORY;
        }
    }
    ZKIDesignFlagsTranslateToZK(noteClass, flags, length, kind);
    // On success the caller owns the open note and must close it; after an error it holds 0.
    if (note != nullptr)
        *note = opened;
    else
        VSFNoteClose(opened);
    return ZKSUCCESS;
}

uint32_t ZKINoteIsPrivate(const DATABASE *database, NOTEID noteId) {
    uint16_t noteClass = 0;
    // Reads the class without opening the note. A failed lookup gives the same 0 as a note that is
    // not private.
    if (VSFDbGetNoteInfo(database->vantraHandle, noteId, nullptr, nullptr, &noteClass) != VNOERROR)
        return 0;
    return (noteClass & VNOTE_CLASS_PRIVATE) != 0 ? 1 : 0;
}

uint32_t ZKIDesignNoteCheckClass(const DATABASE *database, NOTEID noteId, uint16_t noteClass,
                                 uint32_t refusal) {
    // The caller chooses the refusal code; it stands for a zero id, a note that does not exist and
    // a wrong class, while other lookup errors are passed on as they are.
    if (noteId == 0) return refusal;
    uint16_t found = 0;
    if (const VSTATUS status =
            VSFDbGetNoteInfo(database->vantraHandle, noteId, nullptr, nullptr, &found);
        status != VNOERROR)
        return VERR(status) == VERR_NOTE_NOT_FOUND ? refusal : VERR(status);
    // One shared bit is enough, so the wanted class may be a mask of several.
    return (found & noteClass) != 0 ? ZKSUCCESS : refusal;
}

uint32_t ZKIDesignNoteSetOwnership(VHANDLE note, const char *userName) {
    struct OwnerItem {
        const char *name;
        uint16_t flags;
    } const items[] = {
        {"$Authors", ZKITEMF_READWRITERS | ZKITEMF_SUMMARY | ZKITEMF_SIGN},
        {"$Readers", ZKITEMF_READERS | ZKITEMF_SUMMARY | ZKITEMF_SIGN},
        {"$UpdatedBy", ZKITEMF_NAMES | ZKITEMF_SUMMARY},
    };
    const auto length = static_cast<uint32_t>(std::strlen(userName));
    for (const OwnerItem &item : items) {
        // Items are appended and existing ones of the same name are not removed first. If a later
        // item fails, those already added stay on the note.
        const VSTATUS status = VSFItemAppend(note, item.flags, item.name,
                                             static_cast<uint16_t>(std::strlen(item.name)),
                                             VTYPE_TEXT, userName, length);
        if (status != VNOERROR) return VERR(status);
    }
    return ZKSUCCESS;
}

}  // extern "C"
