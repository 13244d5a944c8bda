/*
 * Decides from an ID's access and a note's facts whether an operation on the note is allowed.
 * identityAccess turns an ACL and a name into a level, flags and the names the ID answers to, and
 * addItem collects the names a note's items carry. checkNoteAccess then weighs one against the
 * other: level first, then Readers items, then the rule for the operation. Nothing here keeps
 * state between calls, so an answer is only as current as the facts passed in.
 */
#include "acl/note_access.h"

#include <string_view>

#include "vantra/vdb.h"
#include "vantra/vnote.h"
#include "vantra/vstatus.h"

namespace vantra::acl {

namespace {

// Low byte first: the bytes 0x01 0x05 give 0x0501.
uint16_t load16(const unsigned char *p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

uint16_t baseClass(uint16_t noteClass) {
    return noteClass & VNOTE_CLASS_ALL & ~VNOTE_CLASS_PRIVATE;
}

// The private bit is masked off first, so a class with no base bits left counts as a document, as
// does a private document.
bool isDocument(uint16_t noteClass) {
    uint16_t base = baseClass(noteClass);
    return base == 0 || base == VNOTE_CLASS_DOCUMENT;
}

// May the ID create (or own) a design note of this class?
bool mayWriteDesign(const Access &a, uint16_t noteClass) {
    if (a.level >= ACL_LEVEL_DESIGNER) return true;
    // Below Designer only private notes are left, and a Depositor gets none of them whatever its
    // flags say.
    if ((noteClass & VNOTE_CLASS_PRIVATE) == 0 || a.level < ACL_LEVEL_READER) return false;
    uint16_t base = baseClass(noteClass);
    if (base == VNOTE_CLASS_VIEW) return (a.flags & ACL_FLAG_CREATE_PRFOLDER) != 0;
    if (base == VNOTE_CLASS_FILTER) return (a.flags & ACL_FLAG_CREATE_PRAGENT) != 0;
    return false;
}

bool mayCreate(const Access &a, uint16_t noteClass) {
    if (!isDocument(noteClass)) return mayWriteDesign(a, noteClass);
    // Depositor is named by itself because the right to create documents does not grow with the
    // level: Reader, which ranks above it, lacks the right.
    if (a.level == ACL_LEVEL_DEPOSITOR || a.level >= ACL_LEVEL_EDITOR) return true;
    return a.level == ACL_LEVEL_AUTHOR && (a.flags & ACL_FLAG_AUTHOR_NOCREATE) == 0;
}

// Groups and roles need no case of their own: who.names holds them beside the ID's name, so an
// entry "writers" matches the group "Writers".
bool named(const IdentityAccess &who, const std::vector<std::string> &entries) {
    for (const std::string &entry : entries) {
        std::string key = matchKey(entry);
        for (const std::string &name : who.names)
            if (sameName(key, name)) return true;
    }
    return false;
}

bool namedAsAuthor(const IdentityAccess &who, const NoteFacts &note) {
    return named(who, note.authors);
}

bool readable(const IdentityAccess &who, const NoteFacts &note) {
    if (note.readers.empty() || who.everyNote) return true;
    return named(who, note.readers) || named(who, note.authors);
}

// May the ID change (or, for documents, delete) the stored note?
bool mayChange(const IdentityAccess &who, const NoteFacts &note) {
    const Access &a = who.access;
    if (!isDocument(note.noteClass)) return mayWriteDesign(a, note.noteClass);
    if (a.level >= ACL_LEVEL_EDITOR) return true;
    // Being named helps an Author only; a Reader or Depositor listed in an Authors item still may
    // not change the document.
    return a.level == ACL_LEVEL_AUTHOR && namedAsAuthor(who, note);
}

}  // namespace

void NoteFacts::addItem(uint16_t itemFlags, std::span<const unsigned char> value) {
    if ((itemFlags & (VITEM_READWRITERS | VITEM_READERS)) == 0 || value.size() < 2) return;
    // An item with both flags counts as a Readers item, so it restricts reading as well.
    std::vector<std::string> &into = (itemFlags & VITEM_READERS) != 0 ? readers : authors;
    const unsigned char *p = value.data();
    std::size_t size = value.size();
    uint16_t type = load16(p);
    if (type == VTYPE_TEXT) {
        if (size > 2) into.emplace_back(reinterpret_cast<const char *>(p + 2), size - 2);
        return;
    }
    if (type != VTYPE_TEXT_LIST || size < 4) return;
    std::size_t count = load16(p + 2);
    // After the type and count words come one length word per entry, then the texts end to end.
    // With two entries the texts start at byte 8.
    std::size_t at = 4 + 2 * count;
    if (at > size) return;  // a damaged list names nobody
    for (std::size_t i = 0; i < count; ++i) {
        std::size_t length = load16(p + 4 + 2 * i);
        // at never exceeds size here, so the subtraction cannot wrap around.
        if (length > size - at) return;
        if (length > 0) into.emplace_back(reinterpret_cast<const char *>(p + at), length);
        at += length;
    }
}

VSTATUS identityAccess(const Acl *acl, IdentityAccess &out) {
    out = IdentityAccess{};
    std::string me;
    VSTATUS st = identityName(me);
    return st == VNOERROR ? identityAccess(acl, me, out) : st;
}

VSTATUS identityAccess(const Acl *acl, const std::string &me, IdentityAccess &out) {
    out = IdentityAccess{};
    VSTATUS st = VNOERROR;
    if (!me.empty()) out.self = matchKey(me);
    // Without an ACL no groups are looked up: the ID answers to its own name alone. everyNote
    // stays false in either case, so Readers items still apply to this Manager.
    if (acl == nullptr) {
        out.access.level = ACL_LEVEL_MANAGER;
        out.access.flags = kManagerRights;
        if (!me.empty()) out.names.push_back(matchKey(me));
        return VNOERROR;
    }
    out.listed = true;
    std::vector<std::string> names;
    if (!me.empty()) names.push_back(me);
    if ((st = effectiveAccess(*acl, names, out.access, &out.names)) != VNOERROR) return st;
    // Roles are added in brackets, the form in which items name them, so a role cannot be mistaken
    // for a group of the same name. Roles without a name are passed over.
    for (int i = 0; i < ACL_ROLE_COUNT; ++i)
        if (ACL_ROLE_IS_SET(&out.access.roles, i) && !acl->roleNames[i].empty())
            out.names.push_back("[" + acl->roleNames[i] + "]");
    return VNOERROR;
}

VSTATUS checkNoteAccess(const IdentityAccess &who, const NoteAccessRequest &request) {
    const Access &a = who.access;
    if (a.level == ACL_LEVEL_NOACCESS) return VERR_ACL_NO_ACCESS;
    const NoteFacts &note = request.note;
    // This comes before the operation's own rule, so a hidden note answers "not found" and not a
    // refusal that would reveal it. Create is exempt: a new note's Readers items need not name its
    // creator.
    if (request.operation != NoteOperation::Create && !readable(who, note))
        return VERR_NOTE_NOT_FOUND;
    switch (request.operation) {
        case NoteOperation::Read:
            if (a.level == ACL_LEVEL_DEPOSITOR && isDocument(note.noteClass))
                return VERR_ACL_NO_READ;
            // Damage is reported for reading only; Update and Delete go on to the usual rights.
            return note.damaged ? VERR_NOTE_DAMAGED : VNOERROR;
        case NoteOperation::Create:
            return mayCreate(a, note.noteClass) ? VNOERROR : VERR_ACL_NO_CREATE;
        case NoteOperation::Update: {
            if (!mayChange(who, note)) return VERR_ACL_NO_UPDATE;
            // Turning a shared view into a private one, or back, counts as a change of kind even
            // though the base class is the same.
            bool sameKind =
                baseClass(request.newClass) == baseClass(note.noteClass) &&
                (request.newClass & VNOTE_CLASS_PRIVATE) == (note.noteClass & VNOTE_CLASS_PRIVATE);
            if (!sameKind && !mayCreate(a, request.newClass)) return VERR_ACL_NO_UPDATE;
            return VNOERROR;
        }
        case NoteOperation::Delete:
            if (!mayChange(who, note)) return VERR_ACL_NO_DELETE;
            if (isDocument(note.noteClass) && (a.flags & ACL_FLAG_NODELETE) != 0)
                return VERR_ACL_NO_DELETE;
            return VNOERROR;
    }
    return VERR_BAD_PARAM;
}

bool namedAsReader(const IdentityAccess &who, const std::vector<std::string> &names) {
    return who.everyNote || named(who, names);
}

bool mayReadNote(const IdentityAccess &who, uint16_t noteClass,
                 const std::vector<std::string> &readers) {
    // The request carries no readers, so checkNoteAccess judges the level alone. The list is
    // matched afterwards through namedAsReader, since it may hold Authors entries too.
    NoteAccessRequest request;
    request.note.noteClass = noteClass;
    if (checkNoteAccess(who, request) != VNOERROR) return false;
    return readers.empty() || namedAsReader(who, readers);
}

VSTATUS checkDatabaseLevel(const IdentityAccess &who, uint16_t level) {
    if (who.access.level >= level) return VNOERROR;
    return level >= ACL_LEVEL_MANAGER ? VERR_ACL_NOT_MANAGER : VERR_ACL_NOT_DESIGNER;
}

bool isPrivateDesign(uint16_t noteClass) {
    return (noteClass & VNOTE_CLASS_PRIVATE) != 0 && !isDocument(noteClass);
}

// The first Readers entry is the candidate, and every other entry must match it. "Ann/Org" with
// "CN=Ann/O=Org" gives one owner; adding "Writers" to either item leaves none.
std::string privateOwner(const NoteFacts &note) {
    if (note.damaged || note.readers.empty()) return {};
    const std::string owner = matchKey(note.readers.front());
    if (owner.empty()) return {};
    for (const std::vector<std::string> *entries : {&note.readers, &note.authors})
        for (const std::string &entry : *entries)
            if (!sameName(matchKey(entry), owner)) return {};
    return owner;
}

VSTATUS checkPrivateOwner(const IdentityAccess &who, const NoteFacts &note) {
    if (!isPrivateDesign(note.noteClass)) return VNOERROR;
    // The owner is required before everyNote is looked at, so even the server cannot store a
    // private note without one. The comparison uses self and not names, so sharing a group or role
    // with the owner is not enough.
    const std::string owner = privateOwner(note);
    if (owner.empty()) return VERR_NOTE_PRIVATE_OWNER;
    if (who.everyNote) return VNOERROR;
    return !who.self.empty() && sameName(owner, who.self) ? VNOERROR : VERR_NOTE_PRIVATE_OWNER;
}

// VERR_NOTE_NOT_FOUND, VERR_NOTE_DAMAGED and VERR_NOTE_PRIVATE_OWNER are not refusals in this
// sense, so a caller has to handle them separately.
bool isRefusal(VSTATUS st) {
    return st == VERR_ACL_NO_ACCESS || st == VERR_ACL_NO_READ || st == VERR_ACL_NO_CREATE ||
           st == VERR_ACL_NO_UPDATE || st == VERR_ACL_NO_DELETE;
}

}  // namespace vantra::acl
