/* Searches: VSFSearch over the notes of a database or the files of a directory, and the summary
   buffers it hands its callback. VSFSearch, its callback and match record and the summary-buffer
   readers VSFSummaryFind / VSFSummaryEntry are declared in vformula.h (included here); this
   header adds what the file search needs. Every call is thread-safe.

   File search: VSFSearch(directory handle, no formula, NULL, VSEARCH_FILES | VSEARCH_SUMMARY,
   file class | VSEARCH_LIST_ flags, since or NULL, callback, context, until). The callback gets,
   per entry, a match record (id 0, class 0, VSEARCH_MATCH_MATCHES, `modified` the database's
   last data or design change) and, with VSEARCH_SUMMARY, a summary buffer holding:
     "$Path"  text: the path relative to the data directory of the directory's server ('/'
              between components; absolute when the directory lies outside it); for another
              server VSFDbOpen takes it behind that server's network prefix ("server!!")
     "$Type"  text: "$DIR" for a directory, "$NOTEFILE" for a database or template
     "$Info"  text, databases only: the information text (vdb.h), whose first line is the title
   Entries come in name order; with VSEARCH_LIST_RECURSIVE the entries of a subdirectory follow
   right after the subdirectory's own place. Hidden names (starting with '.') are passed over, and
   symbolic links to directories are listed but not searched. Files that are not databases of
   this platform are never listed. `since` (not the wildcard) lists only databases changed after
   it; *until receives a stamp just before the search started (to pass as `since` next time: a
   database changed while the search ran is listed again rather than missed). A formula (other than
   the empty one) or a class above VSEARCH_CLASS_LAST gives VERR_SEARCH_FILE_CLASS. */
#ifndef VANTRA_VSEARCH_H
#define VANTRA_VSEARCH_H

#include "vantra/vformula.h"
#include "vantra/vtypes.h"

VANTRA_EXTERN_C_BEGIN

/* File classes (the low 13 bits of the class argument of a file search). */
#define VSEARCH_CLASS_DATABASES_TEMPLATES 0 /* ".vsf" and ".vtf" files */
#define VSEARCH_CLASS_ANY_DATABASE 1        /* every file holding a database, whatever its name */
#define VSEARCH_CLASS_OTHER_DATABASE 2      /* as 1, but not ".vsf" or ".vtf" ("mail.box") */
#define VSEARCH_CLASS_DATABASES 4           /* ".vsf" files */
#define VSEARCH_CLASS_TEMPLATES 5           /* ".vtf" files */
/* Classes 3 and 6-9 list no files (only directories, with VSEARCH_LIST_SUBDIRS). */
#define VSEARCH_CLASS_LAST 9
#define VSEARCH_CLASS_MASK 0x1FFF

/* List flags, added to the file class. */
#define VSEARCH_LIST_RECURSIVE 0x2000 /* search subdirectories too */
#define VSEARCH_LIST_NO_PARENT 0x4000 /* no entry for the parent directory */
#define VSEARCH_LIST_SUBDIRS 0x8000   /* list subdirectories as entries ("$Type" "$DIR") */
/* With VSEARCH_LIST_SUBDIRS and without VSEARCH_LIST_NO_PARENT, a search below the top of the
   data directory first gives an entry for the parent directory: its "$Path" is the searched
   directory's path followed by "/.." (VSFDbOpen takes it to the parent). */

/* Summary item names and "$Type" values of a file search. */
#define VSEARCH_ITEM_PATH "$Path"
#define VSEARCH_ITEM_TYPE "$Type"
#define VSEARCH_ITEM_INFO "$Info"
#define VSEARCH_TYPE_DIRECTORY "$DIR"
#define VSEARCH_TYPE_DATABASE "$NOTEFILE"

VANTRA_EXTERN_C_END

#endif
