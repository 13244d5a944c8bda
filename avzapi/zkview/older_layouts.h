// The older layouts of the view records, for callers built for interface versions below 0x40000
// (older callers), and the conversions between them and the current records and specs. Below
// 0x20306 (oldest callers) the name, menu-name and cascade-name fields are shorter still.
//
// The older records are converted field by field, never by byte offset, so that they keep their
// field order and widths on every host (pointers are pointer-sized). Statuses are returned, not
// reported.
#pragma once

#include <cstddef>
#include <cstdint>

#include "avzapi.h"
#include "zkmeta/older_records.h"
#include "zkview/viewspec.h"

#if defined(_WIN32)
#pragma pack(push, 1)
#endif

// A view: flags, unread, background colour, fonts, extended setting, the two formulas and the
// names; nothing about opening, refreshing, headings, lines or spacing.
template <std::size_t Name, std::size_t Menu>
struct ZKIOLDVIEW {
    uint32_t flags;
    int32_t unread;
    uint32_t backgroundColor;
    ZKFONTSTYLE fonts[3];
    uint32_t extendedSetting;
    char *selectionFormula;
    char *formFormula;
    char name[Name];
    char menuName[Menu];
    char cascadeName[Menu];
};

// A column, the same for every older caller: no action, secondary sort, target view or heading.
struct ZKIOLDCOLUMN {
    uint32_t width;
    uint32_t flags;
    uint32_t sort;
    int32_t columnAlignment;
    int32_t totals;
    ZKFONTSTYLE columnFont;
    ZKFORMAT format;
    int32_t valueType;
    char *formula;
    char title[ZKMAXLEN_COLUMN_TITLE];
};

#if defined(_WIN32)
#pragma pack(pop)
#endif

using ZKIOLDERVIEW = ZKIOLDVIEW<ZKMAXLEN_DESIGN_NAME, ZKMAXLEN_MENU_NAME>;
using ZKIOLDESTVIEW = ZKIOLDVIEW<ZKI_OLDEST_NAME, ZKI_OLDEST_MENU>;

// The sizes the older layouts have in 32-bit builds.
static_assert(sizeof(void *) != 4 || (sizeof(ZKIOLDERVIEW) == 296 && sizeof(ZKIOLDESTVIEW) == 168));

// The size of the caller's record of each kind for an interface version.
std::size_t ZKIViewSummarySize(uint32_t version);
std::size_t ZKIViewRecordSize(uint32_t version);
std::size_t ZKIColumnRecordSize(uint32_t version);

extern "C" {

// A listing entry in the older layout of the version (the caller's record, cleared).
void BCKWViewCopySummToOld(uint32_t version, void *old, const ZKVIEWSUMMARY *current);
// The older view record of the version (the caller's, cleared) from a spec; the formula texts only
// under the design-formula option of `database`. Returns 0.
uint32_t BCKWViewGetOldVIEWFromSpec(uint32_t version, VIEWSPEC *spec, const DATABASE *database,
                                    void *old);
// The older column record (cleared) from a column spec, as above. Returns 0.
uint32_t BCKWColumnGetOldCOLUMNFromSpec(uint32_t version, COLUMNSPEC *column,
                                        const DATABASE *database, ZKIOLDCOLUMN *old);
// Checks an older view with its columns: ZKFAIL_BAD_FORMAT (a bad title, an empty formula),
// ZKFAIL_DUPLICATE (the name is taken), ZKFAIL_ILLEGAL_ENUM (a value out of range). The fonts
// are normalised in place.
uint32_t BCKWViewValidateOld(uint32_t version, SESSION *session, DATABASE *database, void *old,
                             ZKIOLDCOLUMN *columns, uint32_t count);
// A spec of format version 1 from an older view, checked first; *spec is set only on success.
uint32_t BCKWViewCreateSpecFromOld(uint32_t version, SESSION *session, DATABASE *database,
                                   VIEWSPEC **spec, void *old, ZKIOLDCOLUMN *columns,
                                   uint32_t count);

}  // extern "C"
