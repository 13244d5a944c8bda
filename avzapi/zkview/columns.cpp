// Columns of views and folders: their count, a walk over them and one by number. The walk's
// position belongs to the kept spec, so every handle of the session on the database shares it.
#include <cstring>

#include "zksess/callframe.h"
#include "zksupp/lists/listiter.h"
#include "zkview/viewspec.h"

extern "C" {

uint32_t ZKColumnGetCount(ZKHANDLE handle, NOTEID viewId) {
    SESSION *session = nullptr;
    if (ZKIEnterCallWithHandle(handle, &session) != ZKSUCCESS) return 0;
    DATABASE *database = ZKIFindDatabase(session, handle);
    if (database == nullptr) {
        ZKError(ZKFAIL_INVALID_DATABASE);
        return 0;
    }
    VIEWSPEC *spec = nullptr;
    if (ZKIViewGetSpec(database, viewId, &spec) != ZKSUCCESS) {
        ZKError(ZKFAIL_INVALID_VIEW);
        return 0;
    }
    return spec->columnCount;
}

ZKSTATUS ZKColumnList(ZKHANDLE handle, NOTEID viewId, uint32_t mode, uint32_t *column,
                      ZKCOLUMN *entry) {
    SESSION *session = nullptr;
    if (const uint32_t status = ZKIEnterCallWithHandle(handle, &session); status != ZKSUCCESS)
        return status;
    if (entry == nullptr) return ZKError(ZKFAIL_NULL_PARAMETER);
    std::memset(entry, 0, sizeof *entry);
    if (column != nullptr) *column = 0;
    DATABASE *database = ZKIFindDatabase(session, handle);
    if (database == nullptr) return ZKError(ZKFAIL_INVALID_DATABASE);
    VIEWSPEC *spec = nullptr;
    if (ZKIViewGetSpec(database, viewId, &spec) != ZKSUCCESS) return ZKError(ZKFAIL_INVALID_VIEW);
    if (const uint32_t status = ListIterate(mode, &spec->columnCursor, spec->columnCount);
        status != ZKSUCCESS)
        return ZKError(status);
    ZKIColumnGetCOLUMNFromSpec(database, &spec->columns[spec->columnCursor - 1], entry);
    if (column != nullptr) *column = spec->columnCursor;
    return ZKSUCCESS;
}

ZKSTATUS ZKColumnFetch(ZKHANDLE handle, NOTEID viewId, uint32_t column, ZKCOLUMN *entry) {
    SESSION *session = nullptr;
    if (const uint32_t status = ZKIEnterCallWithHandle(handle, &session); status != ZKSUCCESS)
        return status;
    if (entry == nullptr) return ZKError(ZKFAIL_NULL_PARAMETER);
    std::memset(entry, 0, sizeof *entry);
    DATABASE *database = ZKIFindDatabase(session, handle);
    if (database == nullptr) return ZKError(ZKFAIL_INVALID_DATABASE);
    VIEWSPEC *spec = nullptr;
    if (ZKIViewGetSpec(database, viewId, &spec) != ZKSUCCESS) return ZKError(ZKFAIL_INVALID_VIEW);
    if (column == 0 || column > spec->columnCount) return ZKError(ZKFAIL_INVALID_COLUMN);
    ZKIColumnGetCOLUMNFromSpec(database, &spec->columns[column - 1], entry);
    return ZKSUCCESS;
}

}  // extern "C"
