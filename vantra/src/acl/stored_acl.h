// The ACL of a database file, and the checks the store makes with it.
//
// The ACL is kept in the database file as one block (acl_block.h) in the table
//   acl(singleton INTEGER PRIMARY KEY CHECK (singleton = 1), block BLOB NOT NULL)
// made by the first VSFDbStoreACL. A database without that row has no ACL, and everyone has
// Manager access to it (that is how a new database starts, until its creator stores one). A
// stored block that is damaged fails every check with VERR_ACL_DAMAGED: the list is never
// guessed.
//
// Enforcement contract for the store. Every call runs on the database file's connection, inside
// the caller's read or write transaction, so the check and the work see the same ACL:
//   VSFNoteOpen            Read, with the facts of the stored note (the class of the icon note
//                          for a new one), before the note handle is given out.
//   VSFNoteUpdate          a note that is not stored yet (id 0 and its universal id unknown):
//                          Create with the facts of the new note; otherwise Update with the
//                          facts of the stored note (its class and Authors items as stored) and
//                          newClass = the class being stored; inside the write transaction
//                          before the row is written.
//   VSFNoteDelete and      Delete with the facts of the stored note, for every note, inside the
//   VSFDbDeleteDadid       write transaction before it is deleted (one refusal fails the whole
//                          transaction).
//   VSFDbCopy              Read on the source for every note copied; Create or Update, as for
//                          VSFNoteUpdate, on the destination.
//   views, folders, full   Read per note: a note hidden by its Readers items (or a document from
//   text, searches, note   a Depositor) is left out as if it did not exist; No Access refuses.
//   information, tables
//   whole-database calls   checkDatabaseLevel: Manager to delete, replace, compact the database
//                          or set its information or replication settings; Designer for its
//                          full-text index.
// A refusal returns its status from the call unchanged and writes nothing. The ACL's own row is
// written only by VSFDbStoreACL, which requires Manager access.
#pragma once

#include <optional>
#include <unordered_set>

#include "acl/note_access.h"
#include "store/sqlite_conn.h"

namespace vantra::acl {

// The database's ACL, or nothing when it has none. VERR_ACL_DAMAGED for a damaged block.
VSTATUS readStoredAcl(store::Connection &connection, std::optional<Acl> &acl);

// Stores the ACL (inside the caller's write transaction).
VSTATUS writeStoredAcl(store::Connection &connection, const Acl &acl);

// The ID in use's access to the database on `connection`.
VSTATUS identityAccess(store::Connection &connection, IdentityAccess &out);

// The same without copying what the connection keeps: `out` points at the kept access (valid
// until the next check on the connection) or, when it cannot be kept, at `worked`, which holds it.
VSTATUS identityAccess(store::Connection &connection, IdentityAccess &worked,
                       const IdentityAccess *&out);

// Right after a write transaction on `connection` committed that changed no row of the ACL and no
// Readers' row (a note's save that left its readers as they were): the access kept from the state
// the transaction began in is the access of the state it committed, so the next check need not
// read the ACL again.
void keepAccessAcrossCommit(store::Connection &connection);

// The store's hook: VNOERROR when the ID in use may carry out the request on this database,
// else the refusal (VERR_ACL_NO_ACCESS, _NO_READ, _NO_CREATE, _NO_UPDATE, _NO_DELETE) or the
// failure to read the ACL. For many notes at once, take identityAccess once and call the pure
// checkNoteAccess of note_access.h for each.
VSTATUS checkNoteAccess(store::Connection &connection, const NoteAccessRequest &request);

// The ID in use has at least `level` on the database: VNOERROR, else VERR_ACL_NOT_MANAGER or
// VERR_ACL_NOT_DESIGNER.
VSTATUS checkDatabaseLevel(store::Connection &connection, uint16_t level);

// The ID in use has some access to the database: VNOERROR, else VERR_ACL_NO_ACCESS.
VSTATUS checkAnyAccess(store::Connection &connection);

// The live notes of the database whose Readers items keep them from `who`.
VSTATUS hiddenNotes(store::Connection &connection, const IdentityAccess &who,
                    std::unordered_set<NOTEID> &hidden);

// May `who` read the stored note `id` of this class (its readers from the store's readers
// table)? VNOERROR; VERR_NOTE_NOT_FOUND when its Readers items hide it; else the refusal.
VSTATUS checkNoteVisible(store::Connection &connection, const IdentityAccess &who, NOTEID id,
                         uint16_t noteClass);

}  // namespace vantra::acl
