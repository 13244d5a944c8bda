// What the access control list allows the ID in use to do with a note. The rules are pure: the
// store supplies the facts (see stored_acl.h for the calls it makes inside its transactions).
//
//   level       read                 create                  change / delete
//   No Access   nothing (VERR_ACL_NO_ACCESS for every operation)
//   Depositor   design notes only    documents               nothing
//   Reader      every note           private design notes*   own private design notes*
//   Author      every note           documents (not with     documents naming them in an
//                                    ACL_FLAG_AUTHOR_NOCREATE), private design notes*
//                                                            Authors item
//   Editor      every note           documents, private*     every document
//   Designer    every note           every note but the ACL  every note
//   Manager     as Designer; only a Manager stores the ACL (VSFDbStoreACL)
//   * a private view or folder needs ACL_FLAG_CREATE_PRFOLDER, a private agent
//     ACL_FLAG_CREATE_PRAGENT, below Designer.
// ACL_FLAG_NODELETE forbids deleting documents at every level. A change that moves a note into
// another class needs the right to create a note of that class as well.
//
// Readers items. A note with a Readers item (VITEM_READERS) naming anyone is readable only by the
// names listed in its Readers and Authors items (names, groups and "[role]"s), at any level, and
// a note one may not read cannot be changed or deleted either: for everyone else it does not
// exist (VERR_NOTE_NOT_FOUND). The server acting as itself on its own databases reads every note
// (see stored_acl.h).
//
// Private design notes (class with VNOTE_CLASS_PRIVATE: personal agents, views and folders)
// belong to one ID, their owner: the one name their Readers items give, which their Authors
// items may repeat but no item widens. Such a note is stored only with its owner named so, and
// only by its owner (the server acting as itself stores any owner's, as replication does): so a
// private note is read, listed and run by its owner alone, whoever else has rights in the
// database.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "acl/acl_lookup.h"
#include "acl/acl_model.h"

namespace vantra::acl {

enum class NoteOperation { Read, Create, Update, Delete };

// What the check needs to know of a note.
struct NoteFacts {
    uint16_t noteClass = 0;            // as stored, VNOTE_CLASS_DEFAULT and _PRIVATE included
    std::vector<std::string> authors;  // entries of the note's Authors items
    std::vector<std::string> readers;  // entries of the note's Readers items
    bool damaged = false;              // its stored items cannot be read: it cannot be read either

    // Takes the entries of an item when it is an Authors item (VITEM_READWRITERS) or a Readers
    // item (VITEM_READERS) holding text or a text list; `value` is the canonical value, type word
    // first. Other items are ignored.
    void addItem(uint16_t itemFlags, std::span<const unsigned char> value);
};

struct NoteAccessRequest {
    NoteOperation operation = NoteOperation::Read;
    NoteFacts note;         // Read, Update, Delete: the note as stored; Create: the new note
    uint16_t newClass = 0;  // Update: the class the note is stored with now
};

// The access of the ID in use to one database.
struct IdentityAccess {
    bool listed = false;  // the database has an ACL
    Access access;
    std::vector<std::string> names;  // its name, its groups and "[role]" for each named role
    bool everyNote = false;          // Readers items do not limit it (the server as itself)
    std::string self;                // the match key of its own name; empty: no ID
};

// The ID in use's access under `acl` (null: the database has none, and everyone is Manager).
// A failure to read the ID in use, or of the group resolver, is returned: nothing is granted.
VSTATUS identityAccess(const Acl *acl, IdentityAccess &out);

// The same for the ID named `me` (identityName of acl_model.h; empty: no ID).
VSTATUS identityAccess(const Acl *acl, const std::string &me, IdentityAccess &out);

// VNOERROR when the operation is allowed; else VERR_ACL_NO_ACCESS, VERR_ACL_NO_READ,
// VERR_ACL_NO_CREATE, VERR_ACL_NO_UPDATE or VERR_ACL_NO_DELETE, VERR_NOTE_NOT_FOUND for a
// stored note the Readers items keep from the ID, and VERR_NOTE_DAMAGED for reading a note whose
// items are damaged (one with the right to change it may still replace or delete it).
VSTATUS checkNoteAccess(const IdentityAccess &who, const NoteAccessRequest &request);

// True when the ID is among `names` (the names that may read a restricted note: Readers and
// Authors entries), or Readers items do not limit it.
bool namedAsReader(const IdentityAccess &who, const std::vector<std::string> &names);

// True when the ID may read a note of this class and these readers (empty: not restricted), as
// far as its level and the Readers items go.
bool mayReadNote(const IdentityAccess &who, uint16_t noteClass,
                 const std::vector<std::string> &readers);

// The level an operation on the database as a whole needs (deleting, replacing or compacting it,
// its information and replication settings: Manager; its full-text index: Designer) is met:
// VNOERROR, else VERR_ACL_NOT_MANAGER or VERR_ACL_NOT_DESIGNER.
VSTATUS checkDatabaseLevel(const IdentityAccess &who, uint16_t level);

// True for a private design note: a design class with VNOTE_CLASS_PRIVATE.
bool isPrivateDesign(uint16_t noteClass);

// The owner of a private design note: the one name its Readers items give, when they and its
// Authors items name that name and no other (as match keys); empty when there is none.
std::string privateOwner(const NoteFacts &note);

// The ID may store this private design note (`note`: its new class and items): it names an owner
// and the owner is the ID, or the ID is the server acting as itself. VERR_NOTE_PRIVATE_OWNER
// otherwise; VNOERROR for every other note.
VSTATUS checkPrivateOwner(const IdentityAccess &who, const NoteFacts &note);

// True for a refusal by the ACL (the operation may be passed over by callers that walk many
// notes): the VERR_ACL_NO_* statuses.
bool isRefusal(VSTATUS st);

}  // namespace vantra::acl
