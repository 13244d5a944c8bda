// The library's own description of a view or folder (VIEWSPEC with its COLUMNSPECs): read from a
// view note and kept in the database's design cache, or built from a caller's ZKVIEW and ZKCOLUMN
// records to write a new view note. Also the translations between the public enumerations and the
// platform's view and column flag words.
//
// A kept spec is shared by every record of its database in the session and lives until its note
// is deleted through the library or the design cache goes. Nothing here is exported; statuses are
// returned, not reported.
#pragma once

#include <cstdint>

#include "avzapi.h"
#include "vantra/vformat.h"
#include "vantra/vtypes.h"
#include "vantra/vviewformat.h"
#include "zkdbase/database.h"

// View flag bits of the platform's view table record beside the public ones.
inline constexpr uint32_t ZKI_VIEW_FLAGS_MASK = 0xF8014A8Bu;  // the public ZKVIEWF_ bits
inline constexpr uint32_t ZKI_COLUMN_FLAGS_MASK = 0xC4F8u;    // the public ZKCOLUMNF_ bits
inline constexpr uint16_t ZKI_COLUMN_SORTED = VCOLUMN_SORTED;
inline constexpr uint16_t ZKI_COLUMN_CATEGORY = VCOLUMN_CATEGORY;
inline constexpr uint16_t ZKI_COLUMN_DESCENDING = VCOLUMN_DESCENDING;
inline constexpr uint16_t ZKI_COLUMN_SECOND_SORT = 0x1000;
inline constexpr uint16_t ZKI_COLUMN_SECOND_DESCENDING = 0x2000;

// The column item names "$0001" ... are five bytes.
inline constexpr uint16_t ZKI_COLUMN_NAME_LENGTH = 5;

struct COLUMNSPEC {
    char *title;  // null when none
    uint16_t flags;
    uint16_t width;
    uint32_t headingFont;
    uint32_t columnFont;
    uint16_t secondarySortColumn;  // 0-based
    UNID targetView;
    uint16_t categoryOrdinal;
    VNUMFMT numberFormat;
    VTIMEFMT timeFormat;
    uint16_t listSeparator;
    uint16_t headingAlignment;
    uint16_t columnAlignment;
    uint16_t totals;
    void *constantValue;  // host copy with its type word, or null
    uint16_t constantLength;
    uint32_t needsTranslation;
    uint32_t valueType;     // ZKTYPE_
    void *compiledFormula;  // the stored compiled formula (read notes), else null
    uint16_t compiledLength;
    char *formulaText;  // the formula text (kept, given, or turned back on demand)
};

struct VIEWSPEC {
    ZKIDESIGNSPEC head;  // next spec, note id (0 for a spec built for creation), deleted mark
    uint32_t designKinds;
    uint32_t hidden;
    char *name;
    char *menuName;     // null when none
    char *cascadeName;  // null when none
    uint16_t nameLength;
    uint32_t flags;          // ZKVIEWF_ form with the platform's view table bits
    uint32_t formatVersion;  // 1 or 2
    uint32_t columnCount;
    uint32_t responsesOnlyColumn;     // 1-based, 0 none
    uint32_t columnsWithoutConstant;  // columns that have a value of their own
    uint32_t firstCategoryColumn;     // 1-based, 0 none
    uint8_t headingLines;
    uint8_t rowLines;
    uint32_t spacing;  // 1 to 5 (0 when the stored byte is out of range)
    uint32_t fonts[3];
    uint16_t backgroundColor;
    uint16_t alternateColor;
    uint16_t extendedSetting;
    uint32_t columnCursor;  // current column of ZKColumnList, 0 none
    INDEX *showingIndex;    // an index of another database that shows this view; not dropped
    void *compiledSelection;
    uint16_t selectionLength;
    char *selectionText;
    void *compiledForm;
    uint16_t formLength;
    char *formText;
    COLUMNSPEC *columns;
};

extern "C" {

// ---- Specs ----

// A new empty spec with `columns` cleared column entries; null when out of memory.
VIEWSPEC *ZKIViewSpecAllocate(uint32_t columns);
// Frees a spec with everything it owns.
void ClearView(VIEWSPEC *spec);
// A malloc'd copy of the text into *out, which stays null for an empty text. False when out of
// memory.
bool ZKIViewCopyIfGiven(const char *text, char **out);
// The text of a formula: the kept text, else the compiled formula turned back into text and kept
// there (null when it cannot be).
char *ZKIViewFormulaText(char **kept, const void *compiled, uint32_t selection);
// True for the public sort values the stored column flags can hold (others are refused, never
// dropped).
bool ZKIColumnSortStorable(uint32_t sort);

// Validates the caller's records and builds a spec of format version 2 from them; *spec is set
// only on success. The records' fonts are normalised in place. Returns the first failing check.
uint32_t _ZKIViewCreateSpec(SESSION *session, DATABASE *database, ZKVIEW *view, ZKCOLUMN *columns,
                            uint32_t count, VIEWSPEC **spec);
uint32_t _ZKIViewValidateVIEW(SESSION *session, DATABASE *database, ZKVIEW *view, ZKCOLUMN *columns,
                              uint32_t count);
uint32_t ZKIColumnValidateCOLUMN(DATABASE *database, uint32_t count, uint32_t index,
                                 ZKCOLUMN *column);

// Fills an already cleared public record from a spec; the formula texts only under the design-
// formula option of `database` (the record of the current call), turned back from the compiled
// formulas on demand and kept in the spec.
void ZKIViewGetVIEWFromSpec(VIEWSPEC *spec, const DATABASE *database, ZKVIEW *view);
void ZKIColumnGetCOLUMNFromSpec(const DATABASE *database, COLUMNSPEC *column, ZKCOLUMN *out);

// Steps the record's listing `list` (ZKI_LIST_VIEWS or ZKI_LIST_FOLDERS) of view-class notes of
// `kinds` by `mode` into a current listing entry. Returns the walk's status.
uint32_t ZKIViewListWalk(DATABASE *database, uint32_t list, uint32_t kinds, uint32_t mode,
                         ZKVIEWSUMMARY *entry);

// ---- Reading and writing view notes ----

// The spec of a view or folder note from the design cache, read into it on first use.
// ZKFAIL_INVALID_VIEW (no such view or folder, or no "$TITLE" or "$ViewFormat"),
// ZKFAIL_BAD_FORMAT (damaged records), ZKFAIL_OUT_OF_MEMORY.
uint32_t ZKIViewGetSpec(DATABASE *database, NOTEID noteId, VIEWSPEC **spec);
// Writes a new view note from the spec; `newId` may be null. Nothing is stored after a failure.
uint32_t _ZKIViewCreateFromSpec(SESSION *session, DATABASE *database, VIEWSPEC *spec,
                                NOTEID *newId);
// "$Flags" of a view note: read into the spec's flags (always 0), written from them.
uint32_t ZKIViewGetDesignFlags(VHANDLE note, VIEWSPEC *spec);
uint32_t ZKIViewSetDesignFlags(VHANDLE note, const VIEWSPEC *spec);
// The compiled "$Formula" and "$FormFormula" of the note into the spec (none when absent).
uint32_t ZKIViewLoadFormulas(VHANDLE note, VIEWSPEC *spec);
// Keeps a host copy of a constant column value (canonical, with its type word; the column's
// constant length set); a type the library does not show keeps none.
uint32_t ZKIColumnSetConstant(COLUMNSPEC *column, const void *value);
// "$" and the 1-based column number as four upper-case hexadecimal digits, no terminator.
void ZKIColumnCreateItemName(uint32_t column, char *name);
// True when the cached spec of that view or folder records an index showing it.
bool ZKIViewSpecIsShown(DBINFO *dbInfo, NOTEID noteId);
// Drops the kept spec of a view or folder: 0 (also when none is kept), ZKFAIL_ACTIVE_RESULT
// while an index of the session on this database uses it or the spec records an index of
// another database showing it.
uint32_t ZKIDbInfoClearViewFolder(SESSION *session, DATABASE *database, NOTEID viewId);

// ---- Translations: direction 1 platform to public, 2 public to platform ----

uint32_t ZKIViewTranslateOpen(uint32_t direction, int32_t *value, uint32_t *flags);
uint32_t ZKIViewTranslateRefresh(uint32_t direction, int32_t *value, uint32_t *flags);
uint32_t ZKIViewTranslateHeading(uint32_t direction, int32_t *value, uint32_t *flags);
uint32_t ZKIViewTranslateUnread(uint32_t direction, int32_t *value, uint32_t *flags);
uint32_t ZKIViewTranslateSpacing(uint32_t direction, int32_t *value, uint8_t *spacingByte);
uint32_t ZKIColumnTranslateColSort(uint32_t direction, uint32_t *value, uint16_t *flags);
uint32_t ZKIColumnTranslateSecondColSort(uint32_t direction, uint32_t *value, uint16_t *flags);
uint32_t ZKIColumnTranslateAction(uint32_t direction, uint32_t *value, uint16_t *flags);
uint32_t ZKIColumnTranslateAlignment(uint32_t direction, int32_t *value, uint16_t *stored);

}  // extern "C"

// The last step of building a spec from a caller's records: each column built from its record by
// `build`; after a failure the spec is freed and the status returned, else it is handed out.
template <class Column, class Build>
uint32_t ZKIViewFinishSpec(VIEWSPEC *spec, const Column *columns, uint32_t count, Build build,
                           VIEWSPEC **result) {
    for (uint32_t i = 0; i < count; ++i) {
        if (const uint32_t status = build(columns[i], spec->columns[i]); status != ZKSUCCESS) {
            ClearView(spec);
            return status;
        }
    }
    *result = spec;
    return ZKSUCCESS;
}
