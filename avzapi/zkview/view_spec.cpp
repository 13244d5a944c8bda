// View specs made from the caller's ZKVIEW and ZKCOLUMN records (checked first), and the public
// records filled from a spec.
#include <cstdlib>
#include <cstring>

#include "vantra/vdb.h"
#include "zkconv/types/format.h"
#include "zkconv/types/valuetypes.h"
#include "zkmeta/design.h"
#include "zktext/kmbcs_split.h"
#include "zkview/viewspec.h"

namespace {

constexpr uint32_t kToPublic = 1;
constexpr uint32_t kToPlatform = 2;

bool isEmpty(const char *text) {
    return text == nullptr || text[0] == '\0';
}

// Copies at most room - 1 bytes of `text` and a NUL, never cutting a character.
void cutCopy(char *out, uint32_t room, const char *text) {
    // room is unsigned and must be at least 1, since 0 would wrap to 4294967295. The callers here
    // pass the size of a fixed array in a public record.
    ZKICopyTextCut(out, text, room - 1);
}

// Both ends belong to the range.
bool inRange(int32_t value, int32_t low, int32_t high) {
    return value >= low && value <= high;
}

uint32_t checkTargetView(const DATABASE *database, const ZKCOLUMN *column) {
    UNID unid{};
    static_assert(sizeof unid == sizeof column->targetView);
    // The record holds the ID as raw bytes, so it is copied into a real UNID; the assertion above
    // keeps the two sizes equal.
    std::memcpy(&unid, column->targetView, sizeof unid);
    uint16_t noteClass = 0;
    // Whatever the reason the lookup fails, the caller gets ZKFAIL_NOT_FOUND.
    if (VSFDbGetNoteInfoByUNID(database->vantraHandle, &unid, nullptr, nullptr, nullptr,
                               &noteClass) != VNOERROR)
        return ZKFAIL_NOT_FOUND;
    // Tests one class bit instead of comparing the whole word, so a view note that carries further
    // class bits still passes.
    return (noteClass & VNOTE_CLASS_VIEW) != 0 ? ZKSUCCESS : ZKFAIL_INVALID_COLUMN;
}

// Step 5 of the build for one column.
uint32_t buildColumn(const ZKCOLUMN &from, COLUMNSPEC &to) {
    // The copies go straight into the spec's column. If the second one fails, the first stays
    // there for ClearView to free, so nothing is released here.
    if (!ZKIViewCopyIfGiven(from.title, &to.title) ||
        !ZKIViewCopyIfGiven(from.formula, &to.formulaText))
        return ZKFAIL_OUT_OF_MEMORY;
    // This assignment replaces the whole word, so it must come before the translators below, which
    // add their bits with OR.
    to.flags = static_cast<uint16_t>(from.flags & ZKI_COLUMN_FLAGS_MASK);
    // The translators take a pointer to a changeable value while `from` is const, hence the local
    // copies. The status can be dropped because validation has let through just the sorts that
    // have bits; sort 4, for example, adds 0x3.
    uint32_t sort = from.sort;
    ZKIColumnTranslateColSort(kToPlatform, &sort, &to.flags);
    // The public number is one-based with 0 for none, and the stored one is zero-based. Column 1
    // becomes 0 with secondary sort 1 adding 0x1000, so it is the flag, not the stored number,
    // that shows a secondary sort exists.
    if (from.secondarySortColumn != 0) {
        to.secondarySortColumn = static_cast<uint16_t>(from.secondarySortColumn - 1);
        uint32_t secondary = from.secondarySort;
        ZKIColumnTranslateSecondColSort(kToPlatform, &secondary, &to.flags);
    }
    uint32_t action = from.action;
    ZKIColumnTranslateAction(kToPlatform, &action, &to.flags);
    to.width = static_cast<uint16_t>(from.width);
    to.headingFont = from.headingFont;
    to.columnFont = from.columnFont;
    // For other actions the stored ID keeps the zeros it was allocated with.
    if (from.action == 0x800) std::memcpy(&to.targetView, from.targetView, sizeof to.targetView);
    if (const uint32_t status =
            PutFormat(&from.format, &to.numberFormat, &to.timeFormat, &to.listSeparator);
        status != ZKSUCCESS)
        return status;
    int32_t alignment = from.headingAlignment;
    ZKIColumnTranslateAlignment(kToPlatform, &alignment, &to.headingAlignment);
    alignment = from.columnAlignment;
    ZKIColumnTranslateAlignment(kToPlatform, &alignment, &to.columnAlignment);
    to.totals = static_cast<uint16_t>(from.totals);
    to.valueType = static_cast<uint32_t>(from.valueType);
    return ZKSUCCESS;
}

}  // namespace

extern "C" {

// Empty and null text both succeed and leave *out null, so false means that memory ran out. An old
// pointer in *out is overwritten without being freed, so the slot must not own a string yet.
bool ZKIViewCopyIfGiven(const char *text, char **out) {
    *out = nullptr;
    if (isEmpty(text)) return true;
    const std::size_t length = std::strlen(text);
    *out = static_cast<char *>(std::malloc(length + 1));
    if (*out == nullptr) return false;
    // The extra byte carries the terminating NUL.
    std::memcpy(*out, text, length + 1);
    return true;
}

// These are the values in the table of ZKIColumnTranslateColSort. The two lists must change
// together: buildColumn ignores the translator's status, so a value accepted here but absent there
// would be stored as unsorted.
bool ZKIColumnSortStorable(uint32_t sort) {
    return sort == 0 || sort == 1 || sort == 3 || sort == 4 || sort == 7;
}

// Formula text is fetched on demand. The caller's slot is handed to FetchDesignFormula, and a slot
// that is already filled is returned without another fetch. With neither text nor compiled formula
// the result is null. Callers pass 1 for a view's selection formula and 0 for form and column
// formulas.
char *ZKIViewFormulaText(char **kept, const void *compiled, uint32_t selection) {
    if (*kept != nullptr || compiled == nullptr) return *kept;
    return FetchDesignFormula(compiled, kept, selection);
}

VIEWSPEC *ZKIViewSpecAllocate(uint32_t columns) {
    // Zeroed memory makes every owned pointer null, which lets ClearView run at any stage of the
    // build.
    auto *spec = static_cast<VIEWSPEC *>(std::calloc(1, sizeof(VIEWSPEC)));
    if (spec == nullptr) return nullptr;
    // The hook receives just the head, and the cast back to VIEWSPEC holds only while head is the
    // first member.
    spec->head.release = [](ZKIDESIGNSPEC *head) { ClearView(reinterpret_cast<VIEWSPEC *>(head)); };
    // A view without columns keeps a null array, which ClearView accepts.
    if (columns > 0) {
        spec->columns = static_cast<COLUMNSPEC *>(std::calloc(columns, sizeof(COLUMNSPEC)));
        if (spec->columns == nullptr) {
            // A plain free is enough here, as the spec owns nothing else yet.
            std::free(spec);
            return nullptr;
        }
    }
    spec->columnCount = columns;
    return spec;
}

// Null is accepted, so callers can clear after a build that produced no spec. A new owned pointer
// in VIEWSPEC or COLUMNSPEC needs its free here.
void ClearView(VIEWSPEC *spec) {
    if (spec == nullptr) return;
    for (uint32_t i = 0; spec->columns != nullptr && i < spec->columnCount; ++i) {
        // The column's strings go first, because the array that holds their pointers is freed
        // after the loop.
        COLUMNSPEC &column = spec->columns[i];
        std::free(column.title);
        std::free(column.constantValue);
        std::free(column.compiledFormula);
        std::free(column.formulaText);
    }
    std::free(spec->columns);
    std::free(spec->name);
    std::free(spec->menuName);
    std::free(spec->cascadeName);
    std::free(spec->compiledSelection);
    std::free(spec->selectionText);
    std::free(spec->compiledForm);
    std::free(spec->formText);
    std::free(spec);
}

// index is zero-based while secondarySortColumn is one-based. With count 3 and index 1, a
// secondary sort column of 2 is refused as the column itself and 4 as beyond the view, while 1 and
// 3 pass.
uint32_t ZKIColumnValidateCOLUMN(DATABASE *database, uint32_t count, uint32_t index,
                                 ZKCOLUMN *column) {
    if (isEmpty(column->formula)) return ZKFAIL_INVALID_FORMULA;
    // Values the stored flags cannot hold are refused here rather than dropped when stored.
    if (!ZKIColumnSortStorable(column->sort) || column->secondarySort > 3 ||
        column->secondarySort == 2 || !inRange(column->totals, 0, 5) ||
        (column->action & ~0xB00u) != 0 || !inRange(column->headingAlignment, 0, 2) ||
        !inRange(column->columnAlignment, 0, 2) || !inRange(column->valueType, 0, 9))
        return ZKFAIL_ILLEGAL_ENUM;
    // A secondary sort column names another column of the view, whatever the action.
    if (column->secondarySortColumn != 0 &&
        (column->secondarySortColumn > count || column->secondarySortColumn == index + 1))
        return ZKFAIL_INVALID_COLUMN;
    // The target ID is read for this action alone, so with other actions its bytes may hold
    // anything.
    if (column->action == 0x800) {
        if (const uint32_t status = checkTargetView(database, column); status != ZKSUCCESS)
            return status;
    }
    CheckFont(&column->headingFont);
    CheckFont(&column->columnFont);
    return ZKSUCCESS;
}

// The first failed check decides the status: names, then uniqueness, then view settings, then
// columns in order. The session's scratch buffer is overwritten on the way.
uint32_t _ZKIViewValidateVIEW(SESSION *session, DATABASE *database, ZKVIEW *view, ZKCOLUMN *columns,
                              uint32_t count) {
    if (ZKIDesignNoteMakeName(view->name, view->menuName, view->cascadeName, session->scratch) !=
        ZKSUCCESS)
        return ZKFAIL_BAD_FORMAT;
    // The private bit goes into the uniqueness query, so the personal flag must be right before
    // the names are checked.
    const uint32_t kind =
        (view->flags & ZKVIEWF_PERSONAL) != 0 ? ZKIDESIGN_VIEW | ZKIDESIGN_PRIVATE : ZKIDESIGN_VIEW;
    if (_ZKIDesignNoteIsVIFNameUnique(session, database, kind, view->name, view->menuName,
                                      view->cascadeName) == 0)
        return ZKFAIL_DUPLICATE;
    // unread has just an upper limit here. A negative value passes, and ZKIViewTranslateUnread
    // then sets no bits for it.
    if (!inRange(view->open, 1, 3) || !inRange(view->refresh, 1, 4) ||
        !inRange(view->heading, 1, 3) || !inRange(view->spacing, 1, 5) || view->unread > 2)
        return ZKFAIL_ILLEGAL_ENUM;
    if (view->headingLines < 1 || view->headingLines > ZKMAX_VIEW_HEADING_LINES ||
        view->rowLines < 1 || view->rowLines > ZKMAX_VIEW_ROW_LINES)
        return ZKFAIL_BAD_FORMAT;
    for (ZKFONTSTYLE &font : view->fonts) CheckFont(&font);
    for (uint32_t i = 0; i < count; ++i) {
        if (const uint32_t status = ZKIColumnValidateCOLUMN(database, count, i, &columns[i]);
            status != ZKSUCCESS)
            return status;
    }
    return ZKSUCCESS;
}

uint32_t _ZKIViewCreateSpec(SESSION *session, DATABASE *database, ZKVIEW *view, ZKCOLUMN *columns,
                            uint32_t count, VIEWSPEC **result) {
    *result = nullptr;
    // Must stay ahead of the translations below, whose statuses are not looked at.
    if (const uint32_t status = _ZKIViewValidateVIEW(session, database, view, columns, count);
        status != ZKSUCCESS)
        return status;
    VIEWSPEC *spec = ZKIViewSpecAllocate(count);
    if (spec == nullptr) return ZKFAIL_OUT_OF_MEMORY;
    // The chain stops at the first failed copy. Slots not reached are still null, so ClearView
    // frees exactly what was copied.
    if (!ZKIViewCopyIfGiven(view->name, &spec->name) ||
        !ZKIViewCopyIfGiven(view->menuName, &spec->menuName) ||
        !ZKIViewCopyIfGiven(view->cascadeName, &spec->cascadeName) ||
        !ZKIViewCopyIfGiven(view->selectionFormula, &spec->selectionText) ||
        !ZKIViewCopyIfGiven(view->formFormula, &spec->formText)) {
        ClearView(spec);
        return ZKFAIL_OUT_OF_MEMORY;
    }
    spec->nameLength = static_cast<uint16_t>(std::strlen(spec->name));
    // The mask is assigned first and the four translators then add to it. Open 2, refresh 3 and
    // heading 2 add 0x20, 0x1000 and 0x400, together 0x1420.
    spec->flags = view->flags & ZKI_VIEW_FLAGS_MASK;
    spec->hidden = (view->flags & ZKVIEWF_HIDDEN) != 0 ? 1 : 0;
    ZKIViewTranslateOpen(kToPlatform, &view->open, &spec->flags);
    ZKIViewTranslateRefresh(kToPlatform, &view->refresh, &spec->flags);
    ZKIViewTranslateHeading(kToPlatform, &view->heading, &spec->flags);
    ZKIViewTranslateUnread(kToPlatform, &view->unread, &spec->flags);
    spec->formatVersion = 2;
    spec->headingLines = view->headingLines;
    spec->rowLines = view->rowLines;
    // The spec keeps the public spacing number, 1 to 5, not the zero-based byte that
    // ZKIViewTranslateSpacing produces.
    spec->spacing = static_cast<uint32_t>(view->spacing);
    std::memcpy(spec->fonts, view->fonts, sizeof spec->fonts);
    spec->backgroundColor = static_cast<uint16_t>(view->backgroundColor);
    spec->alternateColor = static_cast<uint16_t>(view->alternateColor);
    spec->extendedSetting = static_cast<uint16_t>(view->extendedSetting);
    // The spec is handed over together with result, and this function does not free it after this
    // point.
    return ZKIViewFinishSpec(spec, columns, count, buildColumn, result);
}

void ZKIViewGetVIEWFromSpec(VIEWSPEC *spec, const DATABASE *database, ZKVIEW *view) {
    view->flags = spec->flags & ZKI_VIEW_FLAGS_MASK;
    ZKIViewTranslateOpen(kToPublic, &view->open, &spec->flags);
    ZKIViewTranslateRefresh(kToPublic, &view->refresh, &spec->flags);
    ZKIViewTranslateHeading(kToPublic, &view->heading, &spec->flags);
    ZKIViewTranslateUnread(kToPublic, &view->unread, &spec->flags);
    view->headingLines = spec->headingLines;
    view->rowLines = spec->rowLines;
    view->spacing = static_cast<int32_t>(spec->spacing);
    view->backgroundColor = spec->backgroundColor;
    view->alternateColor = spec->alternateColor;
    view->extendedSetting = spec->extendedSetting;
    std::memcpy(view->fonts, spec->fonts, sizeof view->fonts);
    // With the option off, both formula pointers in the caller's record stay as they were. With it
    // on, they can point at strings the spec owns, which last until ClearView.
    if (database->options.fetchDesignFormula != 0) {
        view->selectionFormula = const_cast<char *>(
            ZKIViewFormulaText(&spec->selectionText, spec->compiledSelection, 1));
        view->formFormula =
            const_cast<char *>(ZKIViewFormulaText(&spec->formText, spec->compiledForm, 0));
    }
    cutCopy(view->name, sizeof view->name, spec->name);
    cutCopy(view->menuName, sizeof view->menuName, spec->menuName);
    cutCopy(view->cascadeName, sizeof view->cascadeName, spec->cascadeName);
}

void ZKIColumnGetCOLUMNFromSpec(const DATABASE *database, COLUMNSPEC *column, ZKCOLUMN *out) {
    out->flags = column->flags & ZKI_COLUMN_FLAGS_MASK;
    ZKIColumnTranslateColSort(kToPublic, &out->sort, &column->flags);
    // The flag must be tested because a stored 0 means the first column, public number 1. Without
    // the flag both secondary fields of the record are left untouched.
    if ((column->flags & ZKI_COLUMN_SECOND_SORT) != 0) {
        out->secondarySortColumn = column->secondarySortColumn + 1u;
        ZKIColumnTranslateSecondColSort(kToPublic, &out->secondarySort, &column->flags);
    }
    out->totals = column->totals;
    ZKIColumnTranslateAction(kToPublic, &out->action, &column->flags);
    // Relies on the action translated just above, so the two steps cannot be swapped.
    if (out->action == 0x800)
        std::memcpy(out->targetView, &column->targetView, sizeof out->targetView);
    out->width = column->width;
    ZKIColumnTranslateAlignment(kToPublic, &out->headingAlignment, &column->headingAlignment);
    out->headingFont = column->headingFont;
    ZKIColumnTranslateAlignment(kToPublic, &out->columnAlignment, &column->columnAlignment);
    out->columnFont = column->columnFont;
    GetFormat(&out->format, &column->numberFormat, &column->timeFormat, &column->listSeparator);
    out->valueType = static_cast<int32_t>(column->valueType);
    cutCopy(out->title, sizeof out->title, column->title);
    if (database->options.fetchDesignFormula != 0)
        out->formula = const_cast<char *>(
            ZKIViewFormulaText(&column->formulaText, column->compiledFormula, 0));
}

}  // extern "C"
