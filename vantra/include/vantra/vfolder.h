/* Folders: view-class design notes that hold the documents added to them. Every call is
   thread-safe.

   A folder is a note of class VNOTE_CLASS_VIEW (plus VNOTE_CLASS_PRIVATE for a private folder)
   whose "$Flags" text holds 'F'; a private folder's "$Flags" also holds 'V' and it carries owner
   items ("$Authors", "$Readers", "$UpdatedBy") naming the ID in use. Which documents a folder
   holds is kept in the database file beside the folder note, so a folder and its documents live
   in one database: every call takes the data database first and a folder database that is 0 or
   the same database (another database gives VERR_BAD_PARAM). A document deleted from the
   database drops out of every folder; deleting a folder forgets its documents. */
#ifndef VANTRA_VFOLDER_H
#define VANTRA_VFOLDER_H

#include "vantra/vtypes.h"

VANTRA_EXTERN_C_BEGIN

/* Folder types of FolderCreate. */
#define VFOLDER_TYPE_SHARED 0
#define VFOLDER_TYPE_PRIVATE 1

/* The longest folder name (the whole "$TITLE", aliases included) in bytes. */
#define VFOLDER_NAME_MAX 255

/* Creates a folder named `name` (`nameLength` bytes, 1 to VFOLDER_NAME_MAX, no NUL) in `dataDb`
   whose design is copied from the view or folder `formatNoteId` of `formatDb` (0: of `dataDb`):
   every item of the source except its title, flags, signature, revision and owner items. The new
   folder holds no documents. VERR_FOLDER_SOURCE when the source is not a view or folder,
   VERR_FOLDER_NAME for a bad name, VERR_BAD_PARAM for a type other than 0 or 1. `*noteId`
   (may be NULL) receives the new note id. */
VANTRA_API VSTATUS FolderCreate(VHANDLE dataDb, VHANDLE folderDb, NOTEID formatNoteId,
                                VHANDLE formatDb, const char *name, uint16_t nameLength,
                                uint32_t folderType, uint32_t flags, NOTEID *noteId);

/* Copies a folder, its design and its documents, under a new name within its database. */
VANTRA_API VSTATUS FolderCopy(VHANDLE db, VHANDLE folderDb, NOTEID folderNoteId, const char *name,
                              uint16_t nameLength, uint32_t flags, NOTEID *noteId);

/* Deletes a folder (leaving a deletion stub) and forgets its documents, in one transaction. */
VANTRA_API VSTATUS FolderDelete(VHANDLE db, VHANDLE folderDb, NOTEID folderNoteId, uint32_t flags);

/* Gives a folder a new "$TITLE". */
VANTRA_API VSTATUS FolderRename(VHANDLE dataDb, VHANDLE folderDb, NOTEID folderNoteId,
                                const char *name, uint16_t nameLength, uint32_t flags);

/* Adds the documents of an ID table (an empty table adds nothing). Every id must name a live
   document of the database (VERR_NOTE_NOT_FOUND, VERR_FOLDER_NOT_DOCUMENT); one bad id adds
   none. Documents already in the folder stay once. */
VANTRA_API VSTATUS FolderDocAdd(VHANDLE db, VHANDLE folderDb, NOTEID folderNoteId, VHANDLE table,
                                uint32_t flags);

/* Takes the documents of an ID table out of the folder; ids not in it are passed over. */
VANTRA_API VSTATUS FolderDocRemove(VHANDLE db, VHANDLE folderDb, NOTEID folderNoteId, VHANDLE table,
                                   uint32_t flags);

/* Empties the folder. */
VANTRA_API VSTATUS FolderDocRemoveAll(VHANDLE db, VHANDLE folderDb, NOTEID folderNoteId,
                                      uint32_t flags);

/* The number of live documents in the folder. */
VANTRA_API VSTATUS FolderDocCount(VHANDLE db, VHANDLE folderDb, NOTEID folderNoteId, uint32_t flags,
                                  uint32_t *count);

/* Every call above fails with VERR_FOLDER_NOT_FOLDER when the note is not a folder (note id 0,
   unknown, deleted, or a note of another kind), and with the access control list's refusal when
   the ID in use may not read it (or, for FolderDelete and FolderRename, change it). */

VANTRA_EXTERN_C_END

#endif
