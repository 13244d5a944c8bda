/*
 * Zelkon API design elements: navigators, agents, views and columns, folders, forms and subforms,
 * fields.
 *
 * Design elements are found by their name: the last '|' part of their title ("Menu\Cascade|Name"
 * gives the name "Name" and the menu and cascade names "Menu" and "Cascade"). A database handle
 * belongs to the thread that opened it. Every call reports its failure through ZKError. Plain C,
 * usable from C and C++.
 */
#ifndef ZKDESIGN_H
#define ZKDESIGN_H

#include <stdint.h>

#include "zkbase.h"   /* ZKSTATUS, ZKHANDLE, ZKAPI_EXPORT */
#include "zkvalues.h" /* ZKFORMAT */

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

/* ---- Agents ----
 *
 * An agent holds a formula and the rules for when and on which documents it runs. The codes of
 * its trigger, search, interval type, code type and formula operation are listed with ZKAGENT. */

#if defined(_WIN32)
#pragma pack(push, 1)
#endif

/* When a scheduled agent runs (triggers 2 and 6). */
typedef struct {
    int32_t intervalType; /* 0 none, 1 several times a day, 2 daily, 3 weekly, 4 the old
                             format's period, 5 monthly */
    uint32_t flags;       /* ZKAGTSCHEDF_ bits */
    uint32_t interval;    /* 16 bits kept */
    uint32_t firstTime;   /* hundredths of a second since midnight, at most 8640000 */
    uint32_t secondTime;  /* interval type 1: a time as above (0: the end of the day); 3: a day
                             of the week 1 to 7; 5: a day of the month 1 to 31 */
    ZKDATETIME start;
    ZKDATETIME end;
    char *runServer; /* the server that runs the agent; null or empty: the default */
} ZKAGENTSCHEDULE;

/* An agent as ZKAgentFetch gives it and ZKAgentCreate takes it.
 * Triggers: 0 none; 1 when asked; 2 on a schedule; 3 and 4 two older triggers (4 works on the
 *   selected documents and modifies them); 5 without a search; 6 without a search on an empty
 *   schedule; 7 on new mail (search 5, run on the "MailServer").
 * Searches: 0 none; 1 and 2 every document; 3 the documents of an index's view; 4 the documents
 *   selected in an index; 5 new mail; 6 the documents made or changed since the last run; 7 a
 *   platform search of its own.
 * Code types: 0 none, 1 formula, 2 script, 3 other. Formula operations: 0 none, 1 modify the
 *   documents, 2 select them, 3 make new documents from them.
 * A record with ZKAGENTF_PERSONAL or ZKAGENTF_SEARCH_BAR, trigger 5 to 7, search 7, interval type
 * 5 or any schedule flag makes a new-format agent; others are stored in the old format. */
typedef struct {
    uint32_t flags;  /* ZKAGENTF_ bits; others are neither given nor taken */
    int32_t trigger; /* see above */
    ZKAGENTSCHEDULE schedule;
    int32_t search;
    int32_t codeType;
    int32_t formulaOperation;
    char *codeText; /* the formula (or script) source */
    char *comment;
    char *query;                          /* a full-text query that narrows the documents */
    char name[ZKMAXLEN_DESIGN_NAME];      /* at most 129 characters */
    char menuName[ZKMAXLEN_MENU_NAME];    /* at most 64 characters */
    char cascadeName[ZKMAXLEN_MENU_NAME]; /* at most 64 characters */
} ZKAGENT;

/* One agent as ZKAgentList gives it. */
typedef struct {
    uint32_t noteId;
    uint32_t hidden;      /* 1 when hidden from menus */
    uint32_t privateNote; /* 1 for a private agent */
    char name[ZKMAXLEN_DESIGN_NAME];
    char menuName[ZKMAXLEN_MENU_NAME];
    char cascadeName[ZKMAXLEN_MENU_NAME];
} ZKAGENTSUMMARY;

#if defined(_WIN32)
#pragma pack(pop)
typedef char zkagentschedule_size_check[sizeof(void *) != 4 || sizeof(ZKAGENTSCHEDULE) == 40 ? 1 : -1];
typedef char zkagent_size_check[sizeof(void *) != 4 || sizeof(ZKAGENT) == 332 ? 1 : -1];
#else
typedef char
    zkagentschedule_size_check[sizeof(ZKAGENTSCHEDULE) == (sizeof(void *) == 4 ? 40 : 48) ? 1 : -1];
typedef char zkagent_size_check[sizeof(ZKAGENT) == (sizeof(void *) == 4 ? 332 : 360) ? 1 : -1];
#endif
typedef char zkagentsummary_size_check[sizeof(ZKAGENTSUMMARY) == 272 ? 1 : -1];

/* The record a new agent starts from: every field 0 or null but trigger 1 (when asked), search 3
 * (an index's view), code type 1 (formula) and formula operation 1 (modify). With a name and a
 * formula it describes an old-format agent. */
ZKAPI_EXPORT extern const ZKAGENT ZKAGENT_DEFAULT;

/* Walks the database's agents (shared and private) by `mode` (ZKLIST_; ZKLIST_FIRST lists them
 * anew, other modes walk the listing kept with the handle, so agents made or deleted since are
 * seen after the next ZKLIST_FIRST). Callers built before interface version 0x40000 get the
 * older entry without the private mark (with 66-, 33- and 33-byte names before 0x20306).
 * Fails:   ZKFAIL_NULL_PARAMETER, ZKFAIL_INVALID_DATABASE, ZKFAIL_END_OF_DATA (past either end),
 *          ZKFAIL_DATA_UNAVAIL (ZKLIST_CURRENT before any listing), ZKFAIL_PROGRAM, a platform
 *          status. The entry is cleared first. */
ZKAPI_EXPORT ZKSTATUS ZKAgentList(ZKHANDLE database, uint32_t mode, ZKAGENTSUMMARY *entry);

/* The note id of the agent of that name: a shared agent before the user's private one. 0 after
 * a failure (ZKFAIL_NULL_PARAMETER, ZKFAIL_INVALID_DATABASE, ZKFAIL_INVALID_AGENT: none; a
 * platform status). */
ZKAPI_EXPORT uint32_t ZKAgentLocateByName(ZKHANDLE database, const char *name);

/* Describes an agent. The code text is given only under the database's
 * ZKDATABASE_FETCH_DESIGN_FORMULA option; the text pointers point at text the library keeps until
 * the session's last handle of the database is closed: the caller never frees them. Callers
 * built before interface version 0x40000 get the older record, which holds old-format agents
 * only.
 * Fails:   ZKFAIL_NULL_PARAMETER, ZKFAIL_INVALID_DATABASE, ZKFAIL_INVALID_AGENT (no agent, a
 *          deleted one, or a new-format agent for an older caller), ZKFAIL_OUT_OF_MEMORY, a
 *          platform status. The record is cleared first. */
ZKAPI_EXPORT ZKSTATUS ZKAgentFetch(ZKHANDLE database, uint32_t noteId, ZKAGENT *agent);

/* Copies an agent into `target` (either handle of the calling thread) as a new agent titled
 * `newName` (null or empty: its own title, which one database cannot hold twice). `newId` (may be
 * null) receives its note id.
 * Fails:   ZKFAIL_INVALID_DATABASE, ZKFAIL_OVERFLOW (a name over 129 characters),
 *          ZKFAIL_DUPLICATE (the name is taken), ZKFAIL_INVALID_AGENT (no such agent, or the copy
 *          failed: nothing is stored), a platform status. */
ZKAPI_EXPORT ZKSTATUS ZKAgentCopy(ZKHANDLE source, uint32_t noteId, ZKHANDLE target,
                                  const char *newName, uint32_t *newId);

/* Deletes an agent; the thread sees it as gone from then on (fetching or running it fails).
 * Fails:   ZKFAIL_INVALID_DATABASE, ZKFAIL_INVALID_AGENT (note id 0, no such note, not an
 *          agent), a platform status. */
ZKAPI_EXPORT ZKSTATUS ZKAgentDelete(ZKHANDLE database, uint32_t noteId);

/* Creates an agent from the record, in the format the record asks for (see ZKAGENT). `newId` (may
 * be null) receives its note id. Callers built before interface version 0x40000 pass the older
 * record, which makes old-format agents only.
 * Fails:   ZKFAIL_NULL_PARAMETER, ZKFAIL_INVALID_DATABASE, ZKFAIL_BAD_FORMAT (no formula and no
 *          query, a bad title, a trigger and search or schedule that do not fit),
 *          ZKFAIL_ILLEGAL_ENUM (a code out of range), ZKFAIL_DUPLICATE (the name is taken),
 *          ZKFAIL_NOT_SUPPORTED (a new-format agent of another code type than formula),
 *          ZKFAIL_INVALID_DATETIME (a start or end date), ZKFAIL_INVALID_FORMULA (the formula
 *          does not compile: the message quotes it), ZKFAIL_VANTRA_VERSION (a new-format agent
 *          in a database older than ZKVERSION_KV_R4), ZKFAIL_OUT_OF_MEMORY, a platform status.
 *          Nothing is stored after a failure. */
ZKAPI_EXPORT ZKSTATUS ZKAgentCreate(ZKHANDLE database, ZKAGENT *agent, uint32_t *newId);

/* Runs an agent of `database` over its documents; `index` (0: none) supplies the documents of
 * searches 3 and 4 and receives those a selecting agent selects. `processed` and `changed` (each
 * may be null) receive the number of documents looked at and of those deleted, saved or
 * selected (new-format agents give no changed count: 0).
 * Fails:   ZKFAIL_INVALID_DATABASE, ZKFAIL_INVALID_INDEX (no such index, or none where the
 *          agent needs one), ZKFAIL_NO_VIEW, ZKFAIL_INVALID_AGENT (no agent or a deleted one), a
 *          platform status. Documents changed before a failure stay changed. */
ZKAPI_EXPORT ZKSTATUS ZKAgentExecute(ZKHANDLE database, uint32_t noteId, ZKHANDLE index,
                                     uint32_t *processed, uint32_t *changed);

/* ---- Views and columns ---- */

/* A font style: face in bits 24-31, ZKFONTF_ attributes in bits 16-23, colour in bits 8-15,
 * point size in bits 0-7. */
typedef uint32_t ZKFONTSTYLE;

#if defined(_WIN32)
#pragma pack(push, 1)
#endif

/* A view as ZKViewFetch gives it and ZKViewCreate takes it. */
typedef struct {
    uint32_t flags;                       /* ZKVIEWF_ bits; other bits are not kept */
    int32_t open;                         /* position on opening, 1 to 3 */
    int32_t refresh;                      /* position on refresh, 1 to 4 */
    int32_t heading;                      /* heading style, 1 to 3 */
    uint8_t headingLines;                 /* 1 to ZKMAX_VIEW_HEADING_LINES */
    uint8_t rowLines;                     /* 1 to ZKMAX_VIEW_ROW_LINES */
    int32_t spacing;                      /* row spacing 1 to 5 */
    int32_t unread;                       /* 0 none, ZKVIEWUNREAD_MAIN, ZKVIEWUNREAD_ALL */
    uint32_t backgroundColor;             /* ZKCOLOR_ value (16 bits kept) */
    uint32_t alternateColor;              /* ZKCOLOR_ value of alternate rows (16 bits kept) */
    ZKFONTSTYLE fonts[3];                 /* the view's three font styles */
    uint32_t extendedSetting;             /* 16 bits, carried unchanged */
    char *selectionFormula;               /* null or empty: every document */
    char *formFormula;                    /* null or empty: none */
    char name[ZKMAXLEN_DESIGN_NAME];      /* at most 129 characters */
    char menuName[ZKMAXLEN_MENU_NAME];    /* at most 64 characters */
    char cascadeName[ZKMAXLEN_MENU_NAME]; /* at most 64 characters */
} ZKVIEW;

/* One column of a view. */
typedef struct {
    uint32_t flags;               /* ZKCOLUMNF_ bits */
    uint32_t sort;                /* 0, 1 ascending, 3 descending, 4 categorised, 7 categorised
                                     descending (ZKCOLSORTF_DESCEND, ZKCOLSORTF_CATEGORY) */
    uint32_t action;              /* heading click: 0, 0x100 and 0x200 resort, 0x800 switch view */
    uint32_t secondarySortColumn; /* 1-based, 0 none */
    uint32_t secondarySort;       /* 0, 1 ascending, 3 descending */
    uint8_t targetView[16];       /* universal id of the view action 0x800 switches to */
    int32_t totals;               /* totals kind 0 (none) to 5 */
    uint32_t width;               /* display width */
    int32_t headingAlignment;     /* 0 to 2 */
    ZKFONTSTYLE headingFont;
    int32_t columnAlignment; /* 0 to 2 */
    ZKFONTSTYLE columnFont;
    ZKFORMAT format;                   /* how numbers, date-times and lists show */
    int32_t valueType;                 /* ZKTYPE_ of the column's values */
    char *formula;                     /* the column formula; required on creation */
    char title[ZKMAXLEN_COLUMN_TITLE]; /* at most 80 characters */
} ZKCOLUMN;

/* One view (or folder, for ZKFolderList) as a listing gives it. */
typedef struct {
    uint32_t noteId;
    uint32_t hidden;      /* 1 when the title is in parentheses */
    uint32_t privateNote; /* 1 for a private view */
    char name[ZKMAXLEN_DESIGN_NAME];
    char menuName[ZKMAXLEN_MENU_NAME];
    char cascadeName[ZKMAXLEN_MENU_NAME];
} ZKVIEWSUMMARY;

#if defined(_WIN32)
#pragma pack(pop)
typedef char zkview_size_check[sizeof(void *) != 4 || sizeof(ZKVIEW) == 318 ? 1 : -1];
typedef char zkcolumn_size_check[sizeof(void *) != 4 || sizeof(ZKCOLUMN) == 185 ? 1 : -1];
#else
typedef char zkview_size_check[sizeof(ZKVIEW) == (sizeof(void *) == 4 ? 320 : 336) ? 1 : -1];
typedef char zkcolumn_size_check[sizeof(ZKCOLUMN) == (sizeof(void *) == 4 ? 188 : 200) ? 1 : -1];
#endif
typedef char zkviewsummary_size_check[sizeof(ZKVIEWSUMMARY) == 272 ? 1 : -1];

/* The records a new view and a new column start from: a view shown with conflicts, opened and
 * refreshed in the first way, one heading and one row line, white backgrounds, default fonts; a
 * column 80 wide with default fonts and one decimal place. */
ZKAPI_EXPORT extern const ZKVIEW ZKVIEW_DEFAULT;
ZKAPI_EXPORT extern const ZKCOLUMN ZKCOLUMN_DEFAULT;

/* Walks the database's views (shared and private) by `mode` (ZKLIST_; ZKLIST_FIRST lists them
 * anew, other modes walk the listing kept with the handle). Callers built for an interface
 * version below 0x40000 see folders among the views.
 * Fails:   ZKFAIL_NULL_PARAMETER, ZKFAIL_INVALID_DATABASE, ZKFAIL_END_OF_DATA,
 *          ZKFAIL_DATA_UNAVAIL (ZKLIST_CURRENT before any listing), a platform status. The entry
 *          is cleared first. */
ZKAPI_EXPORT ZKSTATUS ZKViewList(ZKHANDLE database, uint32_t mode, ZKVIEWSUMMARY *entry);

/* The note id of the view of that name: a shared view before a private one of the same name.
 * 0 after a failure (ZKFAIL_NULL_PARAMETER, ZKFAIL_INVALID_DATABASE, ZKFAIL_INVALID_VIEW: none,
 * or the name is a folder's or navigator's; a platform status). */
ZKAPI_EXPORT uint32_t ZKViewLocateByName(ZKHANDLE database, const char *name);

/* Describes a view. The formula pointers are filled only under the database's
 * ZKDATABASE_FETCH_DESIGN_FORMULA option; they point at text the library keeps until the
 * database is closed.
 * Fails:   ZKFAIL_NULL_PARAMETER, ZKFAIL_INVALID_DATABASE, ZKFAIL_INVALID_VIEW (not a view, or a
 *          view note that cannot be read), ZKFAIL_BAD_FORMAT (a damaged view note: a record or
 *          compiled formula that passes the end of its item), ZKFAIL_OUT_OF_MEMORY. The record
 *          is cleared first. */
ZKAPI_EXPORT ZKSTATUS ZKViewFetch(ZKHANDLE database, uint32_t noteId, ZKVIEW *view);

/* Copies a view into `target` (either handle of the calling thread) as a new note that is not
 * the default, titled `newName` (null or empty: its own title). `newId` may be null.
 * Fails:   ZKFAIL_INVALID_DATABASE, ZKFAIL_OVERFLOW (a name over 129 characters),
 *          ZKFAIL_DUPLICATE (the name is taken), ZKFAIL_INVALID_VIEW (no such view, or the copy
 *          failed: nothing is stored). */
ZKAPI_EXPORT ZKSTATUS ZKViewCopy(ZKHANDLE source, uint32_t noteId, ZKHANDLE target,
                                 const char *newName, uint32_t *newId);

/* Deletes a view.
 * Fails:   ZKFAIL_INVALID_DATABASE, ZKFAIL_INVALID_VIEW (note id 0 or not a view),
 *          ZKFAIL_ACTIVE_RESULT (an open index of the thread shows it: nothing is deleted), a
 *          platform status. */
ZKAPI_EXPORT ZKSTATUS ZKViewDelete(ZKHANDLE database, uint32_t noteId);

/* Creates a view of `count` columns (`columns` must not be null). The fonts of the records are
 * normalised in place. A private view (ZKVIEWF_PERSONAL) in a database of this machine needs
 * the right to create private views. `newId` may be null.
 * Fails:   ZKFAIL_NULL_PARAMETER, ZKFAIL_INVALID_DATABASE, ZKFAIL_BAD_FORMAT (a bad title or
 *          line count), ZKFAIL_DUPLICATE (the name is taken), ZKFAIL_ILLEGAL_ENUM (a value out of
 *          range), ZKFAIL_INVALID_FORMULA (an empty formula, or one that does not compile: the
 *          message quotes it), ZKFAIL_INVALID_COLUMN (a bad secondary sort column or target
 *          view), ZKFAIL_NOT_FOUND (no target view), ZKFAIL_OUT_OF_MEMORY, platform status 0x246
 *          (no right to private views), a platform status. Nothing is stored after a failure. */
ZKAPI_EXPORT ZKSTATUS ZKViewCreate(ZKHANDLE database, ZKVIEW *view, uint32_t count,
                                   ZKCOLUMN *columns, uint32_t *newId);

/* The number of columns of a view or folder; 0 after a failure (ZKFAIL_INVALID_DATABASE,
 * ZKFAIL_INVALID_VIEW). */
ZKAPI_EXPORT uint32_t ZKColumnGetCount(ZKHANDLE database, uint32_t viewId);

/* Walks the columns of a view or folder by `mode` (ZKLIST_); `column` receives the 1-based
 * number of the column given (0 after a failure). The position belongs to the view and is
 * shared by every handle of the thread on the same database.
 * Fails:   ZKFAIL_NULL_PARAMETER, ZKFAIL_INVALID_DATABASE, ZKFAIL_INVALID_VIEW,
 *          ZKFAIL_END_OF_DATA, ZKFAIL_DATA_UNAVAIL, ZKFAIL_ILLEGAL_ENUM (an unknown mode). */
ZKAPI_EXPORT ZKSTATUS ZKColumnList(ZKHANDLE database, uint32_t viewId, uint32_t mode,
                                   uint32_t *column, ZKCOLUMN *entry);

/* Describes column `column` (1-based) of a view or folder. The formula pointer is filled only
 * under the database's ZKDATABASE_FETCH_DESIGN_FORMULA option.
 * Fails:   ZKFAIL_NULL_PARAMETER, ZKFAIL_INVALID_DATABASE, ZKFAIL_INVALID_VIEW,
 *          ZKFAIL_INVALID_COLUMN (0 or above the count). */
ZKAPI_EXPORT ZKSTATUS ZKColumnFetch(ZKHANDLE database, uint32_t viewId, uint32_t column,
                                    ZKCOLUMN *entry);

/* ---- Forms and subforms ---- */

#if defined(_WIN32)
#pragma pack(push, 1)
#endif

/* A form as ZKFormFetch gives it and ZKFormCreate takes it. */
typedef struct {
    uint32_t flags;                       /* ZKFORMF_ bits (mask 0x1F3F73) */
    int32_t type;                         /* ZKFORMTYPE_ */
    int32_t versioning;                   /* ZKFORMUPDATE_ */
    int32_t versionTrigger;               /* 0 (no versioning) or ZKFORMTRIGGER_ */
    int32_t conflictAction;               /* ZKCONFLICT_ */
    uint32_t openFlags;                   /* ZKFORMOPENF_ bits */
    uint32_t backgroundColor;             /* ZKCOLOR_ value */
    char *windowTitleFormula;             /* formula text; null or empty: none */
    char name[ZKMAXLEN_DESIGN_NAME];      /* at most 129 characters: the alias, else the title */
    char menuName[ZKMAXLEN_MENU_NAME];    /* at most 64 characters */
    char cascadeName[ZKMAXLEN_MENU_NAME]; /* at most 64 characters */
} ZKFORM;

/* A subform as ZKSubformFetch gives it and ZKSubformCreate takes it. */
typedef struct {
    uint32_t flags; /* ZKSUBFORMF_ bits; others are dropped on create */
    char name[ZKMAXLEN_DESIGN_NAME];
    char menuName[ZKMAXLEN_MENU_NAME];
} ZKSUBFORM;

/* One form as ZKFormList gives it. */
typedef struct {
    uint32_t noteId;
    uint32_t hidden; /* 1 when hidden from menus: title in parentheses, or no compose menu */
    char name[ZKMAXLEN_DESIGN_NAME];
    char menuName[ZKMAXLEN_MENU_NAME];
    char cascadeName[ZKMAXLEN_MENU_NAME];
} ZKFORMSUMMARY;

/* One subform as ZKSubformList gives it. */
typedef struct {
    uint32_t noteId;
    char name[ZKMAXLEN_DESIGN_NAME];
    char menuName[ZKMAXLEN_MENU_NAME];
} ZKSUBFORMSUMMARY;

#if defined(_WIN32)
#pragma pack(pop)
typedef char zkform_size_check[sizeof(void *) != 4 || sizeof(ZKFORM) == 292 ? 1 : -1];
typedef char zksubform_size_check[sizeof(ZKSUBFORM) == 199 ? 1 : -1];
typedef char zksubformsummary_size_check[sizeof(ZKSUBFORMSUMMARY) == 199 ? 1 : -1];
#else
typedef char zkform_size_check[sizeof(ZKFORM) == (sizeof(void *) == 4 ? 292 : 304) ? 1 : -1];
typedef char zksubform_size_check[sizeof(ZKSUBFORM) == 200 ? 1 : -1];
typedef char zksubformsummary_size_check[sizeof(ZKSUBFORMSUMMARY) == 200 ? 1 : -1];
#endif
typedef char zkformsummary_size_check[sizeof(ZKFORMSUMMARY) == 268 ? 1 : -1];

/* The record a new form starts from: a document form with a white background, no versioning. */
ZKAPI_EXPORT extern const ZKFORM ZKFORM_DEFAULT;

/* Walks the database's forms by `mode` (ZKLIST_; ZKLIST_FIRST lists them anew, other modes walk
 * the listing kept with the handle, so forms made or deleted since are seen after the next
 * ZKLIST_FIRST). Callers built before interface version 0x20306 get 66-, 33- and 33-byte names.
 * Fails:   ZKFAIL_NULL_PARAMETER, ZKFAIL_INVALID_DATABASE, ZKFAIL_END_OF_DATA,
 *          ZKFAIL_DATA_UNAVAIL (ZKLIST_CURRENT before any listing), a platform status. The entry
 *          is cleared first. */
ZKAPI_EXPORT ZKSTATUS ZKFormList(ZKHANDLE database, uint32_t mode, ZKFORMSUMMARY *entry);

/* The note id of the form of that name; 0 after a failure (ZKFAIL_NULL_PARAMETER,
 * ZKFAIL_INVALID_DATABASE, ZKFAIL_INVALID_FORM: none, or the name is a subform's; a platform
 * status). */
ZKAPI_EXPORT uint32_t ZKFormLocateByName(ZKHANDLE database, const char *name);

/* Describes a form. The window-title formula is given only under the database's
 * ZKDATABASE_FETCH_DESIGN_FORMULA option; it points at text the library keeps until the
 * database is closed. Callers built before interface version 0x40000 get the older record.
 * Fails:   ZKFAIL_NULL_PARAMETER, ZKFAIL_INVALID_DATABASE, ZKFAIL_INVALID_FORM (not a form,
 *          deleted, or without its form record), ZKFAIL_NOT_FOUND (no body),
 *          ZKFAIL_INVALID_FIELD, ZKFAIL_SHARED_FIELD_NOT_FOUND, ZKFAIL_BAD_FORMAT (a damaged
 *          field record or compiled formula), ZKFAIL_OUT_OF_MEMORY, a platform status. The
 *          record is cleared first. */
ZKAPI_EXPORT ZKSTATUS ZKFormFetch(ZKHANDLE database, uint32_t noteId, ZKFORM *form);

/* Copies a form into `target` (either handle of the calling thread; they may be the same
 * database) as a new note that is not the default, titled `newName` (null or empty: its own
 * title, which one database cannot hold twice). `newId` (may be null) receives its note id.
 * Fails:   ZKFAIL_INVALID_DATABASE, ZKFAIL_OVERFLOW (a name over 129 characters),
 *          ZKFAIL_DUPLICATE (the name is taken), ZKFAIL_INVALID_FORM (no such form, or the copy
 *          failed: nothing is stored). */
ZKAPI_EXPORT ZKSTATUS ZKFormCopy(ZKHANDLE source, uint32_t noteId, ZKHANDLE target,
                                 const char *newName, uint32_t *newId);

/* Deletes a form; the thread sees it as gone from then on.
 * Fails:   ZKFAIL_INVALID_DATABASE, ZKFAIL_INVALID_FORM (note id 0, no such note, not of the form
 *          class), ZKFAIL_ACTIVE_RESULT (an open index on this handle is bound to it: nothing is
 *          deleted), a platform status. */
ZKAPI_EXPORT ZKSTATUS ZKFormDelete(ZKHANDLE database, uint32_t noteId);

/* Creates a form from the record and the composite `body` (its records become the form's body;
 * the composite stays open and unchanged). Every field record of the body gets its name entered
 * in the form's field table. `newId` may be null. Callers built before interface version 0x40000
 * pass the older record.
 * Fails:   ZKFAIL_NULL_PARAMETER, ZKFAIL_INVALID_DATABASE, ZKFAIL_BAD_FORMAT and ZKFAIL_OVERFLOW
 *          (a bad or too long title), ZKFAIL_DUPLICATE (the name is taken), ZKFAIL_ILLEGAL_ENUM
 *          (a value out of range), ZKFAIL_INVALID_FORMULA (the window title does not compile:
 *          the message quotes it), ZKFAIL_INVALID_COMPOSITE, ZKFAIL_DUPLICATE_FIELD_NAME (two
 *          fields share a name, or a field is named like an item of the form itself;
 *          ZKFAIL_INVALID_FIELD before interface version 0x20325), ZKFAIL_OUT_OF_MEMORY, a
 *          platform status. Nothing is stored after a failure. */
ZKAPI_EXPORT ZKSTATUS ZKFormCreate(ZKHANDLE database, ZKFORM *form, ZKHANDLE body, uint32_t *newId);

/* The subform calls: as the form calls, for subforms. */
ZKAPI_EXPORT ZKSTATUS ZKSubformList(ZKHANDLE database, uint32_t mode, ZKSUBFORMSUMMARY *entry);
/* 0 after a failure (ZKFAIL_INVALID_SUBFORM: none, or the name is a form's). */
ZKAPI_EXPORT uint32_t ZKSubformLocateByName(ZKHANDLE database, const char *name);
/* Fails:   ZKFAIL_NULL_PARAMETER, ZKFAIL_INVALID_DATABASE, ZKFAIL_INVALID_SUBFORM (not a subform
 *          or deleted), ZKFAIL_INVALID_FIELD, ZKFAIL_SHARED_FIELD_NOT_FOUND,
 *          ZKFAIL_OUT_OF_MEMORY. */
ZKAPI_EXPORT ZKSTATUS ZKSubformFetch(ZKHANDLE database, uint32_t noteId, ZKSUBFORM *subform);
/* Fails:   ZKFAIL_INVALID_DATABASE, ZKFAIL_OVERFLOW, ZKFAIL_DUPLICATE, ZKFAIL_INVALID_SUBFORM. */
ZKAPI_EXPORT ZKSTATUS ZKSubformCopy(ZKHANDLE source, uint32_t noteId, ZKHANDLE target,
                                    const char *newName, uint32_t *newId);
/* Fails:   ZKFAIL_INVALID_DATABASE, ZKFAIL_INVALID_SUBFORM (note id 0, no such note, not a
 *          subform), a platform status. */
ZKAPI_EXPORT ZKSTATUS ZKSubformDelete(ZKHANDLE database, uint32_t noteId);
/* As ZKFormCreate; a body that inserts a subform (named or chosen by a formula) gives
 * ZKFAIL_NESTED_SUBFORM. */
ZKAPI_EXPORT ZKSTATUS ZKSubformCreate(ZKHANDLE database, ZKSUBFORM *subform, ZKHANDLE body,
                                      uint32_t *newId);

/* ---- Folders ----
 *
 * A folder is a view whose documents are filed in it and taken out by explicit calls. Views and
 * folders share one name space in a database. */

/* Walks the database's folders (shared and private) by `mode` (ZKLIST_; ZKLIST_FIRST lists them
 * anew, other modes walk the listing kept with the handle, apart from the view listing). The
 * entry has this layout for every caller.
 * Fails:   as ZKViewList. The entry is cleared first. */
ZKAPI_EXPORT ZKSTATUS ZKFolderList(ZKHANDLE database, uint32_t mode, ZKVIEWSUMMARY *entry);

/* The note id of the folder of that name: a shared folder before a private one of the same name.
 * 0 after a failure (ZKFAIL_NULL_PARAMETER, ZKFAIL_INVALID_DATABASE, ZKFAIL_INVALID_FOLDER: none,
 * or the name is a view's; a platform status). */
ZKAPI_EXPORT uint32_t ZKFolderLocateByName(ZKHANDLE database, const char *name);

/* Deletes a folder; the documents filed in it stay in the database.
 * Fails:   ZKFAIL_INVALID_DATABASE, ZKFAIL_INVALID_FOLDER (note id 0 or not a folder),
 *          ZKFAIL_ACTIVE_RESULT (an open index of the thread shows it: nothing is deleted), a
 *          platform status. */
ZKAPI_EXPORT ZKSTATUS ZKFolderDelete(ZKHANDLE database, uint32_t noteId);

/* The number of documents filed in a folder; 0 after a failure (ZKFAIL_INVALID_DATABASE,
 * ZKFAIL_INVALID_FOLDER, a platform status). */
ZKAPI_EXPORT uint32_t ZKFolderGetCount(ZKHANDLE database, uint32_t noteId);

/* Copies a folder into `target` (either handle of the calling thread). Within one database the
 * copy keeps the folder's documents and needs a new name; into another database only its design
 * is copied, under `newName` (null or empty: its own title). `newId` may be null.
 * Fails:   ZKFAIL_INVALID_DATABASE, ZKFAIL_INVALID_FOLDER (no such folder, or the copy failed:
 *          nothing is stored), ZKFAIL_OVERFLOW (a name over 129 characters), ZKFAIL_DUPLICATE
 *          (no new name within one database, or the name is taken), a platform status (running
 *          out of memory is passed on as such, also into another database). */
ZKAPI_EXPORT ZKSTATUS ZKFolderCopy(ZKHANDLE source, uint32_t noteId, ZKHANDLE target,
                                   const char *newName, uint32_t *newId);

/* Files `count` documents in a folder, or takes them out of it: `noteIds` holds their note ids
 * (32-bit, the array need not be aligned). 0 and the ids of category and total rows
 * (ZKINDEXDOCID_CATEGORY, ZKINDEXDOCID_TOTAL) are passed over. Documents already filed stay once;
 * ids not filed are passed over on removal.
 * Fails:   ZKFAIL_NULL_PARAMETER, ZKFAIL_INVALID_DATABASE, ZKFAIL_INVALID_FOLDER,
 *          ZKFAIL_NO_ACTION (a count of 0), ZKFAIL_PROGRAM (no ID table could be made, for
 *          another reason than running out of memory), a platform status (an id that names no
 *          document: nothing is filed). */
ZKAPI_EXPORT ZKSTATUS ZKFolderAddEntries(ZKHANDLE database, uint32_t folderId, uint32_t count,
                                         const void *noteIds);
ZKAPI_EXPORT ZKSTATUS ZKFolderRemoveEntries(ZKHANDLE database, uint32_t folderId, uint32_t count,
                                            const void *noteIds);

/* Takes every document out of a folder.
 * Fails:   ZKFAIL_INVALID_DATABASE, ZKFAIL_INVALID_FOLDER, a platform status. */
ZKAPI_EXPORT ZKSTATUS ZKFolderRemoveAllEntries(ZKHANDLE database, uint32_t noteId);

/* Creates an empty folder whose design is that of the view or folder `noteId` of `database`,
 * named `name` (null or empty: the source's title, which one database cannot hold twice);
 * ZKFOLDERF_PERSONAL makes it private. `second` (0 for none) is handed to the platform as the
 * database the design is read from. `newId` may be null.
 * Fails:   ZKFAIL_INVALID_DATABASE, ZKFAIL_INVALID_FOLDER (the source is no view or folder),
 *          ZKFAIL_DUPLICATE (the name is taken), ZKFAIL_BAD_FORMAT (the source has no title), a
 *          platform status. */
ZKAPI_EXPORT ZKSTATUS ZKFolderCreateFromViewFolder(ZKHANDLE database, ZKHANDLE second,
                                                   uint32_t noteId, uint32_t flags,
                                                   const char *name, uint32_t *newId);

/* One field of a form or subform as ZKFieldList and ZKFieldFetch give it. The texts and the
 * keywords point into the database's cached form and stay valid until the session's last handle
 * of the database is closed; the caller never frees them. The three formulas are given only while
 * the database's ZKDATABASE_FETCH_DESIGN_FORMULA option is on. 140 bytes on 32-bit builds (137
 * in the Windows build, which packs public records). */
#if defined(_WIN32)
#pragma pack(push, 1)
#endif
typedef struct {
    uint32_t value_type;   /* ZKTYPE_ */
    uint32_t flags;        /* ZKFIELDF_ */
    uint32_t keyword_kind; /* ZKKEYWORDS_ */
    uint32_t font;         /* ZKFONTSTYLE word */
    ZKFORMAT format;
    const char *description; /* or null */
    const void *keywords;    /* text list, or a 0 count and the compiled keyword formula; or null */
    const char *default_formula;
    const char *translation_formula;
    const char *validation_formula;
    char name[ZKMAXLEN_FIELD_NAME];
} ZKFIELD;
#if defined(_WIN32)
#pragma pack(pop)
typedef char zkfield_size_check[sizeof(void *) != 4 || sizeof(ZKFIELD) == 137 ? 1 : -1];
#else
typedef char zkfield_size_check[sizeof(void *) != 4 || sizeof(ZKFIELD) == 140 ? 1 : -1];
#endif

/* The number of fields of a form or subform (with those of its inserted subforms while the
 * database's ZKDATABASE_READ_SUBFORM_FIELDS option is on); 0 after a failure
 * (ZKFAIL_INVALID_DATABASE, ZKFAIL_INVALID_FORM). */
ZKAPI_EXPORT uint32_t ZKFieldGetCount(ZKHANDLE database, uint32_t noteId);

/* Moves the form's field position by `mode` (ZKLIST_) and describes the field there. The
 * position is kept per form and session; ZKLIST_NEXT from a fresh form gives its first field.
 * Fails:   ZKFAIL_NULL_PARAMETER, ZKFAIL_INVALID_DATABASE, ZKFAIL_INVALID_FORM,
 *          ZKFAIL_BAD_FORMAT (a damaged form note), ZKFAIL_OUT_OF_MEMORY, ZKFAIL_END_OF_DATA,
 *          ZKFAIL_DATA_UNAVAIL, ZKFAIL_ILLEGAL_ENUM. `field` is cleared first. */
ZKAPI_EXPORT ZKSTATUS ZKFieldList(ZKHANDLE database, uint32_t noteId, uint32_t mode,
                                  ZKFIELD *field);

/* Describes the field of that name (letter case aside; `name` may be field->name).
 * Fails:   ZKFAIL_NULL_PARAMETER (also an empty name), ZKFAIL_INVALID_DATABASE,
 *          ZKFAIL_INVALID_FORM, ZKFAIL_INVALID_FIELD. `field` is cleared first. */
ZKAPI_EXPORT ZKSTATUS ZKFieldFetch(ZKHANDLE database, uint32_t noteId, const char *name,
                                   ZKFIELD *field);

#ifdef __cplusplus
}
#endif

#endif
