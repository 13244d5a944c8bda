// View cells: one column value of the current view entry as the view shows it, read directly or
// through a binding of the caller's buffer.
#include <cstdlib>
#include <cstring>
#include <memory>

#include "vantra/vmem.h"
#include "zkconv/engine/engine.h"
#include "zkconv/types/valuetypes.h"
#include "zkdoc/items/translate_item.h"
#include "zkindex/index.h"
#include "zkindex/index_bindings.h"
#include "zkprox/proxy.h"
#include "zksess/call_boundary.h"
#include "zktext/kmbcs_split.h"
#include "zkview/viewspec.h"

namespace {

// The text of an empty category.
constexpr char kNotCategorized[] = "(Not Categorized)";
// What a view cell reads of an entry: note id, indent level and summary values.
constexpr uint32_t kCellReadMask = VREAD_NOTEID | VREAD_INDENT | VREAD_SUMMARY_VALUES;

// Copied with memcpy because the words read here sit at byte offsets in packed buffers, with no
// promise of alignment.
uint16_t read16(const uint8_t *at) {
    uint16_t value = 0;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// A borrowed view of one entry: `summary` points into the cache or the index's `entryBuffer` and
// holds only as long as that storage does.
struct Entry {
    NOTEID noteId;
    uint16_t level;
    const uint8_t *summary;  // null: no values
};

// The top two bits alone tell a category row; the other 30 bits of the id are ignored.
bool isCategory(NOTEID id) {
    return (id & 0xC0000000u) == VROW_CATEGORY;
}

// The entry the cell belongs to: the cache's current entry, the entry last read, or the entry at
// the index's position read now.
uint32_t currentEntry(INDEX *index, Entry *entry) {
    // While `ftState` is set the cache is passed over, so that entry goes through `entryBuffer`
    // below, where its level can be overridden.
    if (index->cache != nullptr && index->ftState == nullptr && index->cache->currentEntry) {
        ZKIVCACHEENTRY cached{};
        ZKIVCacheEntryDescribe(index->cache, index->cache->currentEntry, &cached);
        *entry = {cached.noteId, cached.indent, cached.summary};
        return ZKSUCCESS;
    }
    // A non-zero `entryBuffer` is reused as it is, so fetching several columns of one entry costs
    // one read. It must therefore be cleared when the index moves to another entry, or cells would
    // show the old one.
    if (index->entryBuffer == 0) {
        const bool ft = index->ftState != nullptr;
        VHANDLE buffer = 0;
        if (const uint32_t status = ZKIIndexReadEntryAt(index, kCellReadMask, &buffer);
            status != ZKSUCCESS)
            return status;
        // The buffer stays locked and owned by the index on return, since `entrySummary` points
        // into it. The layout is packed: note id at 0, indent at 4, summary at 6.
        const auto *bytes = static_cast<const uint8_t *>(OSLockObject(buffer));
        index->entryBuffer = buffer;
        std::memcpy(&index->entryNoteId, bytes, sizeof index->entryNoteId);
        index->entryMarker = index->entryNoteId & 0xFF000000u;
        index->entryLevel = read16(bytes + 4);
        index->entrySummary = bytes + 6;
        // A response found this way gets level 0xFFFF. `hiddenFor` only asks whether the level is
        // 0, so any non-zero value makes the response column rules apply.
        if (ft && !isCategory(index->entryNoteId) && ZKIIndexFtResponse(index, index->entrySummary))
            index->entryLevel = 0xFFFF;
    }
    *entry = {index->entryNoteId, index->entryLevel, index->entrySummary};
    return ZKSUCCESS;
}

// Whether the view shows no value in the column for this entry.
bool hiddenFor(const VIEWSPEC *view, uint32_t column, const Entry &entry) {
    // Column numbers start at 1, the array at 0; callers must have checked the range.
    const COLUMNSPEC &spec = view->columns[column - 1];
    const bool category = isCategory(entry.noteId);
    if ((spec.flags & ZKCOLUMNF_HIDDEN) != 0) return true;
    if ((spec.flags & ZKCOLUMNF_RESPONSES_ONLY) != 0 && entry.level == 0) return true;
    // An indented entry shows nothing to the right of the responses-only column. With that column
    // at 2, a level 1 entry loses column 3 onwards, while columns 1 and 2 are not affected by this
    // test.
    if (entry.level != 0 && view->responsesOnlyColumn != 0 && view->responsesOnlyColumn < column)
        return true;
    // Category columns have a value on category rows only, so documents below do not repeat it.
    if ((spec.flags & ZKI_COLUMN_CATEGORY) != 0 && !category) return true;
    // On a category row, columns right of the first category column stay empty unless they are
    // categories or carry totals. Columns to its left are still shown.
    return category && (spec.flags & ZKI_COLUMN_CATEGORY) == 0 && spec.totals == 0 &&
           view->firstCategoryColumn != 0 && column > view->firstCategoryColumn;
}

// The value with its special codes filled in for the index's current entry (in the session's
// scratch area), or null when that fails: the column then shows no value.
const uint8_t *translated(SESSION *session, INDEX *index, const uint8_t *value, uint32_t *length,
                          uint32_t canonical) {
    // The translation takes a 16-bit length, so the value is narrowed on the way in and widened
    // again afterwards.
    uint16_t translatedLength = static_cast<uint16_t>(*length);
    if (ZKITranslateItemAs(session, index, nullptr, value, &translatedLength, canonical) !=
        ZKSUCCESS) {
        *length = 0;
        return nullptr;
    }
    *length = translatedLength;
    // The result lives in the session's scratch area and must be used before that is written
    // again. It has to keep the byte order named by `canonical`, because `_GetViewField` derives
    // the order from the column and not from this call.
    return reinterpret_cast<const uint8_t *>(session->scratch);
}

// The stored value of the column (type word first), or null with length 0. A value holding
// special codes is given with them filled in.
const uint8_t *storedValue(SESSION *session, INDEX *index, uint32_t column, const Entry &entry,
                           uint32_t *length) {
    *length = 0;
    const VIEWSPEC *view = index->viewSpec;
    const COLUMNSPEC &spec = view->columns[column - 1];
    // Constants come from the view spec and need no summary, so they are handled before the check
    // for a missing one.
    if (spec.constantValue != nullptr) {
        const auto *constant = static_cast<const uint8_t *>(spec.constantValue);
        *length = spec.constantLength;
        // The spec keeps its constants in host order.
        return spec.needsTranslation != 0 ? translated(session, index, constant, length, 0)
                                          : constant;
    }
    if (entry.summary == nullptr) return nullptr;
    // Constant columns take no slot in the summary. If column 2 of three is constant, column 3 has
    // place 1, not 2.
    uint32_t place = 0;  // among the columns that have a value of their own
    for (uint32_t c = 1; c < column; ++c)
        if (view->columns[c - 1].constantValue == nullptr) ++place;
    // The summary holds a word that is skipped here, the value count, one 16-bit length per value,
    // then the values end to end. With lengths 4, 10 and 6, values start at 4 + 2 * 3 = 10, and
    // place 2 starts at 10 + 4 + 10 = 24.
    const uint16_t count = read16(entry.summary + 2);
    // An entry may carry fewer values than the view has columns; reading on would take value bytes
    // for lengths.
    if (place >= count) return nullptr;
    const uint8_t *value = entry.summary + 4 + 2 * count;
    for (uint32_t k = 0; k < place; ++k) value += read16(entry.summary + 4 + 2 * k);
    *length = read16(entry.summary + 4 + 2 * place);
    if (_ItemTranslate(value, *length, 1) != 0) return translated(session, index, value, length, 1);
    return value;
}

// A text that holds a line feed loses every line feed and carriage return.
void closeUpLines(char *text, uint32_t *length) {
    // Without a line feed the text is left alone, even if it holds carriage returns.
    if (std::memchr(text, '\n', *length) == nullptr) return;
    uint32_t kept = 0;
    // Compacts in place, which works because `kept` never passes `i`. "a\r\nb" of length 4 becomes
    // "ab" of length 2.
    for (uint32_t i = 0; i < *length; ++i)
        if (text[i] != '\n' && text[i] != '\r') text[kept++] = text[i];
    // There is room for the terminator, since at least one line feed was dropped and `kept` is
    // below the old length.
    text[kept] = '\0';
    *length = kept;
}

}  // namespace

extern "C" {

// Finds the entry, then the column's stored value, then either measures it or converts it into
// `buffer`. `type` works both ways: 0 asks for text and is replaced by the type used on success.
// With `lengthOnly` the buffer is not touched and may be null.
uint32_t _GetViewField(SESSION *session, INDEX *index, uint32_t column, uint32_t *type,
                       uint32_t limit, void *buffer, uint32_t *length, bool lengthOnly) {
    const VIEWSPEC *view = index->viewSpec;
    if (column < 1 || column > view->columnCount) return ZKFAIL_INVALID_COLUMN;
    Entry entry{};
    if (const uint32_t status = currentEntry(index, &entry); status != ZKSUCCESS) return status;
    const COLUMNSPEC &spec = view->columns[column - 1];
    uint32_t valueLength = 0;
    const uint8_t *value = hiddenFor(view, column, entry)
                               ? nullptr
                               : storedValue(session, index, column, entry, &valueLength);
    const uint32_t wanted = type != nullptr && *type != 0 ? *type : ZKTYPE_TEXT;
    // `wanted` indexes `min_length` further down, so it has to be in range before that.
    if (wanted >= ZKI_TYPE_COUNT) return ZKFAIL_ILLEGAL_ENUM;
    const ZKIVALUEFORMAT columnFormat{spec.numberFormat, spec.timeFormat, spec.listSeparator, 0};
    const ZKIVALUEFORMAT *format =
        (spec.flags & ZKCOLUMNF_DISPLAY_ICON) != 0 ? &session->format : &columnFormat;

    uint16_t storedType = 0;
    const uint8_t *data = nullptr;
    uint32_t dataLength = 0;
    // Declared out here so the host-order copy outlives the block that fills it; `data` points
    // into it during the conversion.
    std::unique_ptr<uint8_t, decltype(&std::free)> hostCopy(nullptr, &std::free);
    // The first two bytes are the type word, so a value of length 2 or less has no data and is
    // treated as missing.
    if (value != nullptr && valueLength > 2) {
        // The entry's summary values are canonical; a constant was turned into host order when
        // the view was read.
        const bool canonical = spec.constantValue == nullptr;
        const uint16_t word = ZKI_KVDataTypeRead(value, canonical ? 1 : 0);
        storedType = GetZKType(word);
        // A type word that `GetZKType` maps to 0 is passed on unchanged.
        if (storedType == 0) storedType = word;
        data = value + 2;
        dataLength = valueLength - 2;
        if (canonical) {
            hostCopy.reset(static_cast<uint8_t *>(std::malloc(dataLength)));
            if (!hostCopy) return ZKFAIL_OUT_OF_MEMORY;
            ZKIValueCanonToHost(storedType, data, dataLength, hostCopy.get());
            data = hostCopy.get();
        }
    } else if ((spec.flags & ZKI_COLUMN_CATEGORY) != 0 && isCategory(entry.noteId) &&
               index->position.level - entry.level == spec.categoryOrdinal) {
        // An empty category still needs a label, but only in the column of its own depth. With
        // position level 1 and indent 0 the difference is 1, so the column with `categoryOrdinal`
        // 1 gets the text.
        storedType = ZKTYPE_TEXT;
        data = reinterpret_cast<const uint8_t *>(kNotCategorized);
        dataLength = sizeof kNotCategorized - 1;
    } else {
        // No value is a success with length 0, not an error.
        if (length != nullptr) *length = 0;
        if (!lengthOnly && type != nullptr && buffer != nullptr) {
            // Clears the smaller of `limit` and the type's minimum length. A `limit` of 0 means no
            // size was given, so the buffer must then hold at least that minimum.
            const uint32_t least = min_length[wanted];
            std::memset(buffer, 0, limit != 0 && limit < least ? limit : least);
        }
        if (type != nullptr && *type == 0) *type = wanted;
        return ZKSUCCESS;
    }

    uint32_t status = ZKSUCCESS;
    if (lengthOnly) {
        status = _DataLength(session, storedType, dataLength, data, static_cast<uint16_t>(wanted),
                             CONVF_FETCH, format, nullptr, length);
    } else {
        uint32_t produced = 0;
        status = _DataConvert(session, nullptr, storedType, dataLength, data, CONVF_FETCH, nullptr,
                              format, static_cast<uint16_t>(wanted), limit, buffer, &produced);
        // Closing up changes the length, so it comes before `produced` is handed out.
        if (status == ZKSUCCESS && wanted == ZKTYPE_TEXT)
            closeUpLines(static_cast<char *>(buffer), &produced);
        if (length != nullptr) *length = produced;
    }
    if (status == ZKSUCCESS && type != nullptr && *type == 0) *type = wanted;
    return status;
}

// `type` is a local copy here, so the default filled in by `_GetViewField` does not reach the
// caller.
ZKSTATUS ZKViewcellGetLength(ZKHANDLE handle, uint32_t column, uint32_t type, uint32_t *length) {
    return ZKIIndexCallBoundary(handle, [&](SESSION *session, INDEX *index) -> uint32_t {
        if (length == nullptr) return ZKError(ZKFAIL_NULL_PARAMETER);
        *length = 0;
        if (!ZKIIndexHasView(index)) return ZKError(ZKFAIL_NO_VIEW);
        return ZKError(_GetViewField(session, index, column, &type, 0, nullptr, length, true));
    });
}

ZKSTATUS ZKViewcellFetch(ZKHANDLE handle, uint32_t column, uint32_t *type, uint32_t *length,
                         void *buffer) {
    return ZKIIndexCallBoundary(handle, [&](SESSION *session, INDEX *index) -> uint32_t {
        if (buffer == nullptr) return ZKError(ZKFAIL_NULL_PARAMETER);
        // `length` brings in the buffer size and takes out the bytes produced, so it must be read
        // before it is zeroed. On failure it stays 0.
        const uint32_t limit = length != nullptr ? *length : 0;
        uint32_t produced = 0;
        if (length != nullptr) *length = 0;
        if (!ZKIIndexHasView(index)) return ZKError(ZKFAIL_NO_VIEW);
        const uint32_t status =
            _GetViewField(session, index, column, type, limit, buffer, &produced, false);
        if (status != ZKSUCCESS) return ZKError(status);
        // `_GetViewField` has already replaced a `*type` of 0, so this test also catches text
        // chosen by default. The call may alter `produced`, hence `length` is set after it.
        if ((type == nullptr || *type == ZKTYPE_TEXT) && produced != 0)
            ReviseSplitCharacter(&produced, static_cast<char *>(buffer), 1);
        if (length != nullptr) *length = produced;
        return ZKSUCCESS;
    });
}

// Binding a column again overwrites its record instead of adding a second one. The index keeps the
// `buffer` and `length` pointers themselves, so both must stay valid while the binding exists.
ZKSTATUS ZKIndexBindViewcell(ZKHANDLE handle, uint32_t column, uint32_t type, uint32_t size,
                             void *buffer, uint32_t *length) {
    return ZKIIndexCallBoundary(handle, [&](SESSION * /*session*/, INDEX *index) -> uint32_t {
        if (buffer == nullptr) return ZKError(ZKFAIL_NULL_PARAMETER);
        if (!ZKIIndexHasView(index) || column < 1 || column > index->viewSpec->columnCount)
            return ZKError(ZKFAIL_INVALID_COLUMN);
        BINDFIELD *binding = GetBindfield(index, nullptr, static_cast<uint16_t>(column));
        if (binding == nullptr) {
            // Zeroed memory leaves `name` null, which is how `ZKIndexUnbindViewcell` tells a
            // column binding from a named one.
            binding = static_cast<BINDFIELD *>(std::calloc(1, sizeof(BINDFIELD)));
            if (binding == nullptr) return ZKError(ZKFAIL_OUT_OF_MEMORY);
            binding->lengthOrColumn = static_cast<uint16_t>(column);
            binding->next = index->bindings;
            index->bindings = binding;
        }
        // `itemType` keeps the caller's 0, while `bufferType` holds the resolved type.
        binding->itemType = type;
        binding->bufferType = type != 0 ? type : ZKTYPE_TEXT;
        binding->formBound = 0;
        binding->field = nullptr;
        binding->bufferSize = size;
        binding->buffer = buffer;
        binding->length = length;
        return ZKSUCCESS;
    });
}

ZKSTATUS ZKIndexUnbindViewcell(ZKHANDLE handle, uint32_t column) {
    return ZKIIndexCallBoundary(handle, [&](SESSION * /*session*/, INDEX *index) -> uint32_t {
        // Walks the links rather than the records, so removing the first binding needs no special
        // case.
        for (BINDFIELD **link = &index->bindings; *link != nullptr; link = &(*link)->next) {
            BINDFIELD *binding = *link;
            // `name` is tested first because `lengthOrColumn` is a column number only in records
            // without a name.
            if (binding->name != nullptr || binding->lengthOrColumn != column) continue;
            *link = binding->next;
            // Frees the record alone; the bound buffer still belongs to the caller.
            std::free(binding);
            return ZKSUCCESS;
        }
        // Reached when the column has no binding, so unbinding twice gives an error the second
        // time.
        return ZKError(ZKFAIL_INVALID_COLUMN);
    });
}

}  // extern "C"
