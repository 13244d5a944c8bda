// Columns of views and folders: their count, a walk over them and one by number. The walk's
// position belongs to the kept spec, so every handle of the session on the database shares it.
#include "zkmeta/design.h"
#include "zksess/call_boundary.h"
#include "zksess/callframe.h"
#include "zksupp/lists/listiter.h"
#include "zkview/older_layouts.h"
#include "zkview/viewspec.h"

namespace {

// The start of the column calls after the frame: the caller's record (`size` bytes, 0: none)
// cleared and the spec of the view or folder. ZKFAIL_NULL_PARAMETER, ZKFAIL_INVALID_DATABASE,
// ZKFAIL_INVALID_VIEW, running out of memory.
uint32_t findView(SESSION *session, ZKHANDLE handle, NOTEID viewId, void *record, std::size_t size,
                  DATABASE **database, VIEWSPEC **spec) {
    if (const uint32_t status = ZKIDesignCallStart(session, handle, record, size, database);
        status != ZKSUCCESS)
        return status;
    // A view that cannot be read is none, unless memory ran out while reading it.
    const uint32_t status = ZKIViewGetSpec(*database, viewId, spec);
    if (status == ZKSUCCESS || ZKIRanOutOfMemory(status)) return status;
    return ZKFAIL_INVALID_VIEW;
}

// Fills the caller's record, in the layout of its version, from the column's spec.
void giveColumn(const SESSION *session, const DATABASE *database, COLUMNSPEC *column,
                ZKCOLUMN *entry) {
    const uint32_t version = session->interfaceVersion;
    if (version < ZKI_VERSION_NEW_LAYOUTS)
        BCKWColumnGetOldCOLUMNFromSpec(version, column, database,
                                       reinterpret_cast<ZKIOLDCOLUMN *>(entry));
    else
        ZKIColumnGetCOLUMNFromSpec(database, column, entry);
}

}  // namespace

extern "C" {

uint32_t ZKColumnGetCount(ZKHANDLE handle, NOTEID viewId) {
    return ZKIValueBoundary([&]() -> uint32_t {
        SESSION *session = nullptr;
        if (ZKIEnterCallWithHandle(handle, &session) != ZKSUCCESS) return 0;
        DATABASE *database = nullptr;
        VIEWSPEC *spec = nullptr;
        if (ZKError(findView(session, handle, viewId, nullptr, 0, &database, &spec)) != ZKSUCCESS)
            return 0;
        return spec->columnCount;
    });
}

ZKSTATUS ZKColumnList(ZKHANDLE handle, NOTEID viewId, uint32_t mode, uint32_t *column,
                      ZKCOLUMN *entry) {
    return ZKICallBoundary([&]() -> uint32_t {
        SESSION *session = nullptr;
        if (const uint32_t status = ZKIEnterCallWithHandle(handle, &session); status != ZKSUCCESS)
            return status;
        if (entry != nullptr && column != nullptr) *column = 0;
        DATABASE *database = nullptr;
        VIEWSPEC *spec = nullptr;
        if (const uint32_t status =
                findView(session, handle, viewId, entry,
                         ZKIColumnRecordSize(session->interfaceVersion), &database, &spec);
            status != ZKSUCCESS)
            return ZKError(status);
        if (const uint32_t status = ListIterate(mode, &spec->columnCursor, spec->columnCount);
            status != ZKSUCCESS)
            return ZKError(status);
        giveColumn(session, database, &spec->columns[spec->columnCursor - 1], entry);
        if (column != nullptr) *column = spec->columnCursor;
        return ZKSUCCESS;
    });
}

ZKSTATUS ZKColumnFetch(ZKHANDLE handle, NOTEID viewId, uint32_t column, ZKCOLUMN *entry) {
    return ZKICallBoundary([&]() -> uint32_t {
        SESSION *session = nullptr;
        if (const uint32_t status = ZKIEnterCallWithHandle(handle, &session); status != ZKSUCCESS)
            return status;
        DATABASE *database = nullptr;
        VIEWSPEC *spec = nullptr;
        if (const uint32_t status =
                findView(session, handle, viewId, entry,
                         ZKIColumnRecordSize(session->interfaceVersion), &database, &spec);
            status != ZKSUCCESS)
            return ZKError(status);
        if (column == 0 || column > spec->columnCount) return ZKError(ZKFAIL_INVALID_COLUMN);
        giveColumn(session, database, &spec->columns[column - 1], entry);
        return ZKSUCCESS;
    });
}

}  // extern "C"
