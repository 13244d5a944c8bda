// Conversions between the older view records and the current records and specs.
#include "zkview/older_layouts.h"

#include <cstring>

#include "vantra/vcollection.h"
#include "zkconv/types/format.h"
#include "zkconv/types/valuetypes.h"
#include "zkmeta/design.h"
#include "zktext/kmbcs_split.h"

namespace {

// Direction for the translate helpers: kOldToPublic fills the caller's field from the spec,
// kOldToPlatform puts the caller's value into the spec.
constexpr uint32_t kOldToPublic = 1;
constexpr uint32_t kOldToPlatform = 2;
// The view flags an older record carries: opened collapsed, no hierarchy, conflicts, totals.
constexpr uint32_t kOldViewFlags = 0x1000B;
// The column flags an older record is given: hidden, responses only, hidden detail, icon.
constexpr uint32_t kOldColumnFlags = 0x78;

bool oldest(uint32_t version) {
    return version < ZKI_VERSION_LONG_NAMES;
}

bool isEmptyOldText(const char *text) {
    return text == nullptr || text[0] == '\0';
}

bool oldInRange(int32_t value, int32_t low, int32_t high) {
    return value >= low && value <= high;
}

// The order of checks decides the status of a column with several bad fields: totals 6 with an
// empty formula gives ZKFAIL_ILLEGAL_ENUM, since the formula comes last. A column refused for its
// value type or formula has had its font normalised already.
uint32_t validateOldColumn(ZKIOLDCOLUMN &column) {
    if (!ZKIColumnSortStorable(column.sort) || !oldInRange(column.columnAlignment, 0, 2) ||
        !oldInRange(column.totals, 0, 5))
        return ZKFAIL_ILLEGAL_ENUM;
    CheckFont(&column.columnFont);
    if (!oldInRange(column.valueType, 0, 9)) return ZKFAIL_ILLEGAL_ENUM;
    // Older callers learn of a missing formula as a bad record, not as a bad formula.
    if (isEmptyOldText(column.formula)) return ZKFAIL_BAD_FORMAT;
    return ZKSUCCESS;
}

// Passed to ZKIViewFinishSpec as a callback. It checks no ranges and relies on validateOldColumn
// having run, so that totals (0 to 5) and value type (0 to 9) survive the casts.
uint32_t buildOldColumn(const ZKIOLDCOLUMN &from, COLUMNSPEC &to) {
    if (!ZKIViewCopyIfGiven(from.title, &to.title) ||
        !ZKIViewCopyIfGiven(from.formula, &to.formulaText))
        return ZKFAIL_OUT_OF_MEMORY;
    to.flags = static_cast<uint16_t>(from.flags);
    // The sort goes into the flag word, so it is translated after the flags are assigned; the
    // other way round the assignment would wipe it out.
    uint32_t sort = from.sort;
    ZKIColumnTranslateColSort(kOldToPlatform, &sort, &to.flags);
    to.width = static_cast<uint16_t>(from.width);
    to.columnFont = from.columnFont;
    if (const uint32_t status =
            PutFormat(&from.format, &to.numberFormat, &to.timeFormat, &to.listSeparator);
        status != ZKSUCCESS)
        return status;
    int32_t alignment = from.columnAlignment;
    ZKIColumnTranslateAlignment(kOldToPlatform, &alignment, &to.columnAlignment);
    to.totals = static_cast<uint16_t>(from.totals);
    to.valueType = static_cast<uint32_t>(from.valueType);
    return ZKSUCCESS;
}

}  // namespace

std::size_t ZKIViewSummarySize(uint32_t version) {
    if (version >= ZKI_VERSION_NEW_LAYOUTS) return sizeof(ZKVIEWSUMMARY);
    return ZKIOlderSummarySize(version);
}

// The two older layouts differ only in the lengths of the names: 0x30000 gets ZKIOLDERVIEW,
// 0x20000 gets ZKIOLDESTVIEW.
std::size_t ZKIViewRecordSize(uint32_t version) {
    if (version >= ZKI_VERSION_NEW_LAYOUTS) return sizeof(ZKVIEW);
    return oldest(version) ? sizeof(ZKIOLDESTVIEW) : sizeof(ZKIOLDERVIEW);
}

// ZKColumnList and ZKColumnFetch have this many bytes of the caller's record cleared, so a size
// above the caller's own layout would reach memory behind the record.
std::size_t ZKIColumnRecordSize(uint32_t version) {
    return version >= ZKI_VERSION_NEW_LAYOUTS ? sizeof(ZKCOLUMN) : sizeof(ZKIOLDCOLUMN);
}

extern "C" {

void BCKWViewCopySummToOld(uint32_t version, void *old, const ZKVIEWSUMMARY *current) {
    ZKICopySummaryToOld(version, old, current);
}

uint32_t BCKWViewGetOldVIEWFromSpec(uint32_t version, VIEWSPEC *spec, const DATABASE *database,
                                    void *old) {
    // The lambda receives the record as the layout of the version, so one body serves both older
    // layouts and takes the field lengths from the type.
    ZKIWithOlderLayout<ZKIOLDVIEW>(version, old, [&](auto &view) {
        view.flags = spec->flags & kOldViewFlags;
        ZKIViewTranslateUnread(kOldToPublic, &view.unread, &spec->flags);
        // From format version 2 on the colour is mapped to the older palette. A version 1 spec,
        // such as BCKWViewCreateSpecFromOld builds, gives its colour unchanged.
        view.backgroundColor = spec->formatVersion >= 2
                                   ? MapExtColorToV3Color(spec->backgroundColor)
                                   : spec->backgroundColor;
        // The size is that of the record's array here and that of the spec's array in the reverse
        // copy, so both must stay equal.
        std::memcpy(view.fonts, spec->fonts, sizeof view.fonts);
        view.extendedSetting = spec->extendedSetting;
        // Without the option both pointers stay as cleared, even when the view has formulas.
        if (database->options.fetchDesignFormula != 0) {
            view.selectionFormula =
                ZKIViewFormulaText(&spec->selectionText, spec->compiledSelection, 1);
            view.formFormula = ZKIViewFormulaText(&spec->formText, spec->compiledForm, 0);
        }
        ZKICopyIntoField(view.name, spec->name);
        ZKICopyIntoField(view.menuName, spec->menuName);
        ZKICopyIntoField(view.cascadeName, spec->cascadeName);
    });
    return ZKSUCCESS;
}

uint32_t BCKWColumnGetOldCOLUMNFromSpec(uint32_t, COLUMNSPEC *column, const DATABASE *database,
                                        ZKIOLDCOLUMN *old) {
    old->flags = column->flags & kOldColumnFlags;
    ZKIColumnTranslateColSort(kOldToPublic, &old->sort, &column->flags);
    old->totals = column->totals;
    old->width = column->width;
    ZKIColumnTranslateAlignment(kOldToPublic, &old->columnAlignment, &column->columnAlignment);
    old->columnFont = column->columnFont;
    GetFormat(&old->format, &column->numberFormat, &column->timeFormat, &column->listSeparator);
    old->valueType = static_cast<int32_t>(column->valueType);
    ZKICopyIntoField(old->title, column->title);
    if (database->options.fetchDesignFormula != 0)
        old->formula = ZKIViewFormulaText(&column->formulaText, column->compiledFormula, 0);
    return ZKSUCCESS;
}

// Checks the view, then the columns in order, and stops at the first failure; fonts normalised up
// to then stay changed in the caller's records. With a count of 0 `columns` is not read.
uint32_t BCKWViewValidateOld(uint32_t version, SESSION *session, DATABASE *database, void *old,
                             ZKIOLDCOLUMN *columns, uint32_t count) {
    const uint32_t status =
        ZKIWithOlderLayout<ZKIOLDVIEW>(version, old, [&](auto &view) -> uint32_t {
            if (const uint32_t checked =
                    ZKIOlderTitleCheck(session, database, ZKIDESIGN_VIEW, view);
                checked != ZKSUCCESS)
                return checked;
            if (!oldInRange(view.unread, 0, 2)) return ZKFAIL_ILLEGAL_ENUM;
            for (ZKFONTSTYLE &font : view.fonts) CheckFont(&font);
            return ZKSUCCESS;
        });
    if (status != ZKSUCCESS) return status;
    for (uint32_t i = 0; i < count; ++i)
        if (const uint32_t checked = validateOldColumn(columns[i]); checked != ZKSUCCESS)
            return checked;
    return ZKSUCCESS;
}

uint32_t BCKWViewCreateSpecFromOld(uint32_t version, SESSION *session, DATABASE *database,
                                   VIEWSPEC **result, void *old, ZKIOLDCOLUMN *columns,
                                   uint32_t count) {
    *result = nullptr;
    // Comes before the allocation, so a refusal leaves nothing to free, and before the copying, so
    // the spec receives the normalised fonts.
    if (const uint32_t status =
            BCKWViewValidateOld(version, session, database, old, columns, count);
        status != ZKSUCCESS)
        return status;
    VIEWSPEC *spec = ZKIViewSpecAllocate(count);
    if (spec == nullptr) return ZKFAIL_OUT_OF_MEMORY;
    // False means a text could not be copied; the spec is then only partly filled and goes to
    // ClearView below.
    const bool copied = ZKIWithOlderLayout<ZKIOLDVIEW>(version, old, [&](auto &view) {
        if (!ZKIViewCopyIfGiven(view.name, &spec->name) ||
            !ZKIViewCopyIfGiven(view.menuName, &spec->menuName) ||
            !ZKIViewCopyIfGiven(view.cascadeName, &spec->cascadeName) ||
            !ZKIViewCopyIfGiven(view.selectionFormula, &spec->selectionText) ||
            !ZKIViewCopyIfGiven(view.formFormula, &spec->formText))
            return false;
        // Needs a name to be set, which holds because the check above refuses an empty one with
        // ZKFAIL_BAD_FORMAT.
        spec->nameLength = static_cast<uint16_t>(std::strlen(spec->name));
        spec->flags = view.flags & kOldViewFlags;
        // Writes into the flag word, so it has to follow the assignment above, which would
        // overwrite the unread marks.
        ZKIViewTranslateUnread(kOldToPlatform, &view.unread, &spec->flags);
        std::memcpy(spec->fonts, view.fonts, sizeof spec->fonts);
        // Stored unmapped, as the read path gives the colour of a version 1 spec back unmapped
        // too.
        spec->backgroundColor = static_cast<uint16_t>(view.backgroundColor);
        spec->extendedSetting = static_cast<uint16_t>(view.extendedSetting);
        return true;
    });
    if (!copied) {
        ClearView(spec);
        return ZKFAIL_OUT_OF_MEMORY;
    }
    // Older callers' views are written in the first format, whose records have no line counts or
    // spacing; a reader takes those as 1.
    spec->formatVersion = 1;
    spec->headingLines = 1;
    spec->rowLines = 1;
    spec->spacing = 1;
    // The columns are converted in this call, through buildOldColumn, and *result stays null until
    // it succeeds.
    return ZKIViewFinishSpec(spec, columns, count, buildOldColumn, result);
}

}  // extern "C"
