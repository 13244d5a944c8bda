/*
 * Zelkon API indexes: walking a view, a folder or a search result of one database, finding
 * documents by key, by formula and by full text.
 *
 * An index handle belongs to the thread that opened it and is closed with ZKIndexClose, or with
 * its database. ZKIndexOpen makes an empty index; a view, folder or search fills it and replaces
 * what it held (a failed fill leaves it empty). Moves report the entry's note id, or
 * ZKINDEXDOCID_CATEGORY / ZKINDEXDOCID_TOTAL for rows that are not documents. Every call reports
 * its failure through ZKError. Plain C, usable from C and C++.
 */
#ifndef ZKINDEX_H
#define ZKINDEX_H

#include <stdint.h>

#include "zkbase.h"   /* ZKSTATUS, ZKHANDLE, ZKAPI_EXPORT */
#include "zkvalues.h" /* ZKDATETIME */

#ifdef __cplusplus
extern "C" {
#endif

#include "zkpackon.h"

/* A key of ZKIndexKeySearch and ZKIndexListKey: the 1-based column of the view (counting all
 * columns), the value type (ZKTYPE_), and the value: for ZKTYPE_TEXT the address of a
 * NUL-terminated text, else the 8-byte value itself. */
typedef struct {
    uint32_t column;
    uint32_t type;
    union {
        const char *text;
        double number;
        ZKDATETIME datetime;
        unsigned char bytes[8];
    } value;
} ZKINDEXKEY;

#include "zkpackoff.h"

/* Opens an empty index on the database.
 * Gives:   *index, a new handle (0 after a failure); close it with ZKIndexClose.
 * Fails:   ZKFAIL_NULL_PARAMETER, ZKFAIL_INVALID_DATABASE, ZKFAIL_OUT_OF_MEMORY. */
ZKAPI_EXPORT ZKSTATUS ZKIndexOpen(ZKHANDLE database, ZKHANDLE *index);

/* Closes the index with everything it holds.
 * Fails:   ZKFAIL_INVALID_INDEX. */
ZKAPI_EXPORT ZKSTATUS ZKIndexClose(ZKHANDLE index);

/* Loads the view or folder `viewId` of `viewDatabase` (0: the index's own database) over the
 * index's database and puts the index before its first entry. `flags`: ZKOPENVIEWF_. The cache
 * rows come from the database's property ZKDATABASE_VIEW_CACHE_ROWS.
 * Fails:   ZKFAIL_NULL_PARAMETER (note id 0), ZKFAIL_INVALID_INDEX, ZKFAIL_INVALID_DATABASE,
 *          ZKFAIL_INVALID_VIEW, a platform status. */
ZKAPI_EXPORT ZKSTATUS ZKIndexOpenView(ZKHANDLE index, ZKHANDLE viewDatabase, uint32_t viewId,
                                      uint32_t flags);

/* As ZKIndexOpenView; a folder that cannot be read gives ZKFAIL_INVALID_FOLDER. */
ZKAPI_EXPORT ZKSTATUS ZKIndexOpenViewFolder(ZKHANDLE index, ZKHANDLE viewDatabase, uint32_t noteId,
                                            uint32_t flags);

/* The number of entries: ids found by a formula search, hits of a full-text search, all entries
 * of a flat view, else the view's top-level entries (one more for a grand-total row). 0 after a
 * failure. */
ZKAPI_EXPORT uint32_t ZKIndexGetCount(ZKHANDLE index);

/* Reads an index property (ZKINDEX_ codes 1 to 14) into `value` (any alignment): a 32-bit
 * number, an 8-byte time (code 12), a text (codes 8 and 11; code 11 needs 130 bytes, 66 for
 * callers older than 0x20306) or six 32-bit words (code 14).
 * Fails:   ZKFAIL_NULL_PARAMETER, ZKFAIL_INVALID_INDEX, ZKFAIL_INVALID_PROPERTY,
 *          ZKFAIL_INVALID_DOCUMENT (title of a category or total row), a move's failure. */
ZKAPI_EXPORT ZKSTATUS ZKIndexGetProperty(ZKHANDLE index, uint32_t code, void *value);

/* Changes index property 1 (bound form; a list, form or binding held is dropped first), 10 (note
 * class), 11 (a form still to be created) or 13 (cache rows; 0 counts as 1, 1 is no cache).
 * Fails:   ZKFAIL_NULL_PARAMETER, ZKFAIL_INVALID_INDEX, ZKFAIL_INVALID_PROPERTY,
 *          ZKFAIL_READONLY_PROPERTY, ZKFAIL_NO_HIERARCHY (cache rows without a view or on a flat
 *          view), ZKFAIL_INVALID_FORM, ZKFAIL_DUPLICATE (code 11: a form of that name exists). */
ZKAPI_EXPORT ZKSTATUS ZKIndexSetProperty(ZKHANDLE index, uint32_t code, const void *value);

/* Moves the index (ZKNAV_ code, ZKNAVF_ flags); with ZKNAVF_PEEK it only reports the target.
 * Gives:   *noteId (may be null): the entry's note id, or a ZKINDEXDOCID_ value; *level (may be
 *          null): a document's indent, a category's indent within its column, else 0.
 * Fails:   ZKFAIL_INVALID_INDEX, ZKFAIL_END_OF_DATA (no entry that way), ZKFAIL_DATA_UNAVAIL (no
 *          current entry, or an empty index), ZKFAIL_ILLEGAL_ENUM, ZKFAIL_NO_ACTION (backward
 *          child), ZKFAIL_NO_HIERARCHY (hierarchy move on a list), a platform status. */
ZKAPI_EXPORT ZKSTATUS ZKIndexNavigate(ZKHANDLE index, uint32_t code, uint32_t flags,
                                      uint32_t *noteId, uint16_t *level);

/* The 1-based number of the current entry: 0 before the first, count + 1 past the last; the
 * failure's status after a failure. */
ZKAPI_EXPORT uint32_t ZKIndexGetPosition(ZKHANDLE index);

/* Puts the index on entry `ordinal` (0: before the first; count + 1: past the last).
 * Fails:   ZKFAIL_INVALID_INDEX, ZKFAIL_DATA_UNAVAIL (empty index), ZKFAIL_END_OF_DATA. */
ZKAPI_EXPORT ZKSTATUS ZKIndexSetPosition(ZKHANDLE index, uint32_t ordinal);

/* The place of the current view entry as "n.n.n" (one number per level) in `buffer`, which holds
 * `length` bytes (0: enough).
 * Fails:   ZKFAIL_NULL_PARAMETER, ZKFAIL_INVALID_INDEX, ZKFAIL_NO_HIERARCHY (flat view or list),
 *          ZKFAIL_DATA_UNAVAIL (no view), ZKFAIL_OVERFLOW (the buffer then holds ""). */
ZKAPI_EXPORT ZKSTATUS ZKIndexGetViewPosition(ZKHANDLE index, uint32_t length, char *buffer);

/* Puts the index on the view entry at "n.n.n". ZKFAIL_END_OF_DATA, returned without being
 * recorded, when no entry stands there; the index stays where it was.
 * Fails:   ZKFAIL_NULL_PARAMETER, ZKFAIL_INVALID_INDEX, ZKFAIL_NO_HIERARCHY, ZKFAIL_DATA_UNAVAIL,
 *          ZKFAIL_BAD_FORMAT (not a position), a platform status. */
ZKAPI_EXPORT ZKSTATUS ZKIndexSetViewPosition(ZKHANDLE index, const char *text);

/* Brings the view up to date and counts it again; the index keeps its place where it can.
 * Fails:   ZKFAIL_INVALID_INDEX, ZKFAIL_NO_VIEW (no view, or a full-text result on it), a
 *          platform status. */
ZKAPI_EXPORT ZKSTATUS ZKIndexRefresh(ZKHANDLE index);

/* Deletes every document the index holds; the index itself is unchanged.
 * Gives:   *count (may be null): the number of documents deleted.
 * Fails:   ZKFAIL_INVALID_INDEX, ZKFAIL_DATA_UNAVAIL (empty index), a platform status. */
ZKAPI_EXPORT ZKSTATUS ZKIndexDeleteAllEntries(ZKHANDLE index, uint32_t *count);

/* ---- Searching ----
 * A formula or full-text search on an index without a view replaces what it held; a full-text
 * search on a view keeps the view and walks its hits. */

/* Fills the index with the notes of its note class (ZKINDEX_NOTE_CLASS) that `formula` selects
 * (null or empty: the platform's choice), only those of form `formId` when it is not 0 (the form
 * becomes the bound form), only those saved after `*since` when given. The index stands before
 * its first entry.
 * Fails:   ZKFAIL_INVALID_INDEX, ZKFAIL_NO_ACTION (a form on an index of another note class),
 *          ZKFAIL_INVALID_FORM, ZKFAIL_INVALID_FORMULA (with the text near the error), a platform
 *          status. The index is left empty after a failure. */
ZKAPI_EXPORT ZKSTATUS ZKIndexSearch(ZKHANDLE index, const char *formula, uint32_t formId,
                                    const ZKDATETIME *since);

/* Full-text search of the database (an index without contents), of the documents the index holds,
 * or of its view. `flags`: ZKFTSEARCHF_; ZKFTSEARCHF_REFINE searches the last result again,
 * ZKFTSEARCHF_CANCEL gives back what the index held before its first full-text search (no query
 * needed). `sort`: 0 none, 1 by score, 2 by score ascending (both need ZKFTSEARCHF_SCORE), 3 by
 * date, 4 by date ascending. `maximum` (0: all) keeps the best hits.
 * Fails:   ZKFAIL_INVALID_INDEX, ZKFAIL_DATA_UNAVAIL (refine or cancel without a search),
 *          ZKFAIL_OVERFLOW (maximum above 65535), ZKFAIL_ILLEGAL_ENUM (sort),
 *          ZKFAIL_NULL_PARAMETER (no query), ZKFAIL_NO_ACTION (sort and score do not fit),
 *          ZKFAIL_NOT_FOUND (no hit), a platform status. A failed search changes nothing. */
ZKAPI_EXPORT ZKSTATUS ZKIndexFTSearch(ZKHANDLE index, const char *query, uint32_t flags,
                                      uint32_t sort, uint32_t maximum);

/* Puts the index on the first view entry whose leading sorted columns equal the keys; the keys
 * name exactly the first `count` sorted columns, in any order. `flags`: ZKKEYSEARCHF_.
 * Gives:   *matches (may be null): the number of entries that match.
 * Fails:   ZKFAIL_NULL_PARAMETER, ZKFAIL_INVALID_INDEX, ZKFAIL_NO_ACTION (no keys, a null text),
 *          ZKFAIL_NO_HIERARCHY (no view, a flat view or a full-text result),
 *          ZKFAIL_INVALID_INDEXKEY, ZKFAIL_NOT_FOUND. The index is unchanged by a failure. */
ZKAPI_EXPORT ZKSTATUS ZKIndexKeySearch(ZKHANDLE index, uint32_t count, const ZKINDEXKEY *keys,
                                       uint32_t flags, uint32_t *matches);

/* The sorted columns of the view, one per call: `mode` 1 or 2 the first, 3 the last, 4 the next,
 * 5 the previous, 6 the current. *key gets the column and its type (the value stays zero).
 * Fails:   ZKFAIL_NULL_PARAMETER, ZKFAIL_INVALID_INDEX, ZKFAIL_NO_HIERARCHY, ZKFAIL_END_OF_DATA,
 *          ZKFAIL_DATA_UNAVAIL (mode 6 before the first), ZKFAIL_ILLEGAL_ENUM. */
ZKAPI_EXPORT ZKSTATUS ZKIndexListKey(ZKHANDLE index, uint32_t mode, ZKINDEXKEY *key);

/* ---- View cells and the subtree of the current entry ---- */

/* The length of column `column` (1-based) of the current view entry as `type` (0: text).
 * Gives:   *length, 0 for a column without a value.
 * Fails:   ZKFAIL_NULL_PARAMETER, ZKFAIL_INVALID_INDEX, ZKFAIL_NO_VIEW, ZKFAIL_INVALID_COLUMN,
 *          ZKFAIL_DATA_UNAVAIL (no entry at the index's place), a conversion's failure. */
ZKAPI_EXPORT ZKSTATUS ZKViewcellGetLength(ZKHANDLE index, uint32_t column, uint32_t type,
                                          uint32_t *length);

/* The value of column `column` of the current view entry as the view shows it, converted to
 * *type (null or 0: text; 0 comes back as ZKTYPE_TEXT). *length holds the buffer's size (null or
 * 0: enough) and receives the value's length; a column without a value gives length 0. An empty
 * category reads "(Not Categorized)"; texts come without line breaks.
 * Fails:   as ZKViewcellGetLength, and ZKFAIL_OVERFLOW when the value does not fit. */
ZKAPI_EXPORT ZKSTATUS ZKViewcellFetch(ZKHANDLE index, uint32_t column, uint32_t *type,
                                      uint32_t *length, void *buffer);

/* Binds the caller's buffer (`size` bytes, 0: enough) and length to view column `column`:
 * ZKIndexLoadDocument fills them. Binding a column again replaces its binding.
 * Fails:   ZKFAIL_NULL_PARAMETER, ZKFAIL_INVALID_INDEX, ZKFAIL_INVALID_COLUMN (no view, or no
 *          such column). */
ZKAPI_EXPORT ZKSTATUS ZKIndexBindViewcell(ZKHANDLE index, uint32_t column, uint32_t type,
                                          uint32_t size, void *buffer, uint32_t *length);

/* Removes the binding of view column `column`.
 * Fails:   ZKFAIL_INVALID_INDEX, ZKFAIL_INVALID_COLUMN (none bound). */
ZKAPI_EXPORT ZKSTATUS ZKIndexUnbindViewcell(ZKHANDLE index, uint32_t column);

/* ---- Bound items and the documents of an index ---- */

/* Binds the caller's buffer (`size` bytes, 0: enough; holding `bufferType`, 0: the item's type),
 * value length, skip flag and changed flag (each may be null) to the item `name` (binding it again
 * updates the binding). With a bound form the item must be one of its fields and `type` must
 * convert to the field's; with a form still to be created (ZKINDEX_NEW_FORM) `type` is needed.
 * Fails:   ZKFAIL_NULL_PARAMETER, ZKFAIL_INVALID_INDEX, ZKFAIL_INVALID_FIELD,
 *          ZKFAIL_ILLEGAL_ENUM (a type of 9 or more), ZKFAIL_OVERFLOW (name too long). */
ZKAPI_EXPORT ZKSTATUS ZKIndexBindItem(ZKHANDLE index, const char *name, uint32_t type,
                                      uint32_t size, uint32_t bufferType, void *buffer,
                                      uint32_t *length, uint32_t *skip, uint32_t *changed);

/* Removes the binding of the item `name`.
 * Fails:   ZKFAIL_NULL_PARAMETER, ZKFAIL_INVALID_INDEX, ZKFAIL_INVALID_ITEM (none bound). */
ZKAPI_EXPORT ZKSTATUS ZKIndexUnbindItem(ZKHANDLE index, const char *name);

/* Reads the current entry again and fills every bound buffer: items from its document (opened
 * with ZKDOCOPENF_ `flags`; an item the document lacks sets the skip flag to 1), view cells from
 * the entry; every changed flag becomes 0.
 * Gives:   *document (may be null): the current document's handle (the index handle with bit 31
 *          set) when an item binding loaded it, else 0. It lives until the index moves; the
 *          caller does not close it.
 * Fails:   ZKFAIL_INVALID_INDEX, ZKFAIL_DATA_UNAVAIL (an empty index, or a category or total row
 *          for item bindings), a move's, a read's or a conversion's failure. */
ZKAPI_EXPORT ZKSTATUS ZKIndexLoadDocument(ZKHANDLE index, uint32_t flags, ZKHANDLE *document);

/* A new document of the index's database from the item bindings (those whose skip flag is 1
 * left out), of the bound form (a form still to be created is made first from the bindings).
 * Gives:   *document, a new unsaved document; save and close it with the document calls.
 * Fails:   ZKFAIL_NULL_PARAMETER, ZKFAIL_INVALID_INDEX, a form's, a create's or a conversion's
 *          failure (nothing is left open then). */
ZKAPI_EXPORT ZKSTATUS ZKIndexStoreDocument(ZKHANDLE index, ZKHANDLE *document);

/* Writes the item bindings whose changed flag is set into the current document and saves it
 * (computed with its bound form). `flags`: ZKDOCWRITEF_; ZKDOCWRITEF_DISCARD_CHANGES only drops
 * its changes.
 * Fails:   ZKFAIL_INVALID_INDEX, ZKFAIL_DATA_UNAVAIL (no loaded current document), a conversion's
 *          or a save's failure. */
ZKAPI_EXPORT ZKSTATUS ZKIndexUpdateDocument(ZKHANDLE index, uint32_t flags);

/* Copies the document of the current view entry and every response below it into `database`,
 * keeping their response structure.
 * Gives:   *newId (may be null): the copy's note id; *count (may be null): documents copied.
 * Fails:   ZKFAIL_INVALID_INDEX, ZKFAIL_INVALID_DATABASE, ZKFAIL_NO_HIERARCHY (no view),
 *          ZKFAIL_DATA_UNAVAIL (not a document), a copy's failure. */
ZKAPI_EXPORT ZKSTATUS ZKIndexCopyHierarchy(ZKHANDLE index, ZKHANDLE database, uint32_t *newId,
                                           uint32_t *count);

/* Deletes the document of the current view entry and every response below it. `flags`:
 * ZKDOCDELETEF_. The index itself is unchanged.
 * Gives:   *count (may be null): the number of documents deleted.
 * Fails:   ZKFAIL_INVALID_INDEX, ZKFAIL_NO_HIERARCHY (no view), ZKFAIL_DATA_UNAVAIL (a category
 *          or total row, or no entry), a platform status. */
ZKAPI_EXPORT ZKSTATUS ZKIndexDeleteHierarchy(ZKHANDLE index, uint32_t flags, uint32_t *count);

#ifdef __cplusplus
}
#endif

#endif
