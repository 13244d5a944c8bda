/*
 * Zelkon API design elements: navigators.
 *
 * Design elements are found by their name: the last '|' part of their title ("Menu\Cascade|Name"
 * gives the name "Name" and the menu and cascade names "Menu" and "Cascade"). A database handle
 * belongs to the thread that opened it. Every call reports its failure through ZKError. Plain C,
 * usable from C and C++.
 */
#ifndef ZKDESIGN_H
#define ZKDESIGN_H

#include <stdint.h>

#include "avzapi.h" /* ZKSTATUS, ZKHANDLE, ZKAPI_EXPORT */

#ifdef __cplusplus
extern "C" {
#endif

/* One navigator as ZKNavigatorList gives it. Texts are cut to their fields, never inside a
 * character. 200 bytes (199 in the Windows build, which packs public records). */
#if defined(_WIN32)
#pragma pack(push, 1)
#endif
typedef struct {
    uint32_t noteId;
    char name[ZKMAXLEN_DESIGN_NAME];   /* at most 129 characters */
    char menuName[ZKMAXLEN_MENU_NAME]; /* at most 64 characters; the name when it has none */
} ZKNAVIGATORSUMMARY;
#if defined(_WIN32)
#pragma pack(pop)
typedef char zknavigatorsummary_size_check[sizeof(ZKNAVIGATORSUMMARY) == 199 ? 1 : -1];
#else
typedef char zknavigatorsummary_size_check[sizeof(ZKNAVIGATORSUMMARY) == 200 ? 1 : -1];
#endif

/* Walks the database's navigators (shared and private) by `mode` (ZKLIST_; ZKLIST_FIRST lists
 * them anew, other modes walk the listing kept with the handle). Views and folders are never
 * listed; a navigator whose title cannot be read is left out.
 * Fails:   ZKFAIL_NULL_PARAMETER, ZKFAIL_INVALID_DATABASE, ZKFAIL_END_OF_DATA (past either end),
 *          ZKFAIL_DATA_UNAVAIL (ZKLIST_CURRENT before any listing), a platform status. The entry
 *          is cleared first. */
ZKAPI_EXPORT ZKSTATUS ZKNavigatorList(ZKHANDLE database, uint32_t mode, ZKNAVIGATORSUMMARY *entry);

/* The note id of the shared navigator of that name; 0 after a failure (ZKFAIL_NULL_PARAMETER,
 * ZKFAIL_INVALID_DATABASE, ZKFAIL_INVALID_NAVIGATOR: none, or the name is another kind's). */
ZKAPI_EXPORT uint32_t ZKNavigatorLocateByName(ZKHANDLE database, const char *name);

/* Copies a navigator into `target` (either handle of the calling thread; they may be the same
 * database) as a new note that is not the default, titled `newName` (null or empty: its own
 * title, which one database cannot hold twice). `newId` (may be null) receives its note id.
 * Fails:   ZKFAIL_INVALID_DATABASE, ZKFAIL_DUPLICATE (the name is taken in the target),
 *          ZKFAIL_INVALID_NAVIGATOR (no such navigator, or the copy failed: nothing is stored). */
ZKAPI_EXPORT ZKSTATUS ZKNavigatorCopy(ZKHANDLE source, uint32_t noteId, ZKHANDLE target,
                                      const char *newName, uint32_t *newId);

/* Deletes a navigator.
 * Fails:   ZKFAIL_INVALID_DATABASE, ZKFAIL_INVALID_NAVIGATOR (note id 0, no note, or not a
 *          navigator), a platform status. */
ZKAPI_EXPORT ZKSTATUS ZKNavigatorDelete(ZKHANDLE database, uint32_t noteId);

#ifdef __cplusplus
}
#endif

#endif
