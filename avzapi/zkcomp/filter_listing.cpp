// ZKCompositeListImport and ZKCompositeListExport: the import and export filters the settings
// "EDITIMPn" and "EDITEXPn" (n from 1 to 99, with gaps) describe, listed one per call.
#include <strings.h>
#include <cstdio>

#include "vantra/vruntime.h"
#include "zkcomp/import_export.h"
#include "zksess/call_boundary.h"
#include "zksess/callframe.h"
#include "zksupp/lists/listiter.h"

namespace {

constexpr uint32_t kLastFilter = 99;

const char *prefixOf(ZKIFilterKind kind) {
    return kind == ZKIFilterKind::Import ? "EDITIMP" : "EDITEXP";
}

uint32_t &positionOf(SESSION *session, ZKIFilterKind kind) {
    return session->importExportState[kind == ZKIFilterKind::Import ? 0 : 1];
}

// The settings variable of the filter at a position.
void variableOf(ZKIFilterKind kind, uint32_t position, char (&variable)[16]) {
    std::snprintf(variable, sizeof variable, "%s%u", prefixOf(kind), position);
}

// Reads the filter at a position. ZKFAIL_NOT_FOUND when its setting is missing;
// ZKFAIL_INVALID_IMPEXP when it exists but a field does not fit.
uint32_t readFilter(SESSION *session, ZKIFilterKind kind, uint32_t position, char *displayName,
                    char *extensions) {
    char variable[16];
    variableOf(kind, position, variable);
    const uint32_t status = _GetImpExpEntry(session, variable, displayName, ZKI_FILTER_TEXT_SIZE,
                                            extensions, ZKI_FILTER_TEXT_SIZE, nullptr);
    if (status == ZKSUCCESS) return ZKSUCCESS;
    char probe[2];
    return OSGetEnvironmentString(variable, probe, 1) ? status : ZKFAIL_NOT_FOUND;
}

// ZKCompositeListImport and ZKCompositeListExport from the frame to the listing.
uint32_t listCall(ZKIFilterKind kind, uint32_t mode, char *displayName, char *extensions) {
    SESSION *session = nullptr;
    const uint32_t status = ZKIEnterCall(&session);
    if (status != ZKSUCCESS) return status;
    if (displayName == nullptr) return ZKError(ZKFAIL_NULL_PARAMETER);
    const uint32_t listed = ZKIListFilters(session, kind, mode, displayName, extensions);
    return listed == ZKSUCCESS ? ZKSUCCESS : ZKError(listed);
}

}  // namespace

extern "C" {

uint32_t ZKIListFilters(SESSION *session, ZKIFilterKind kind, uint32_t mode, char *displayName,
                        char *extensions) {
    displayName[0] = '\0';
    if (extensions != nullptr) extensions[0] = '\0';
    uint32_t position = positionOf(session, kind);
    uint32_t status = ListIterate(mode, &position, kLastFilter);
    if (status != ZKSUCCESS) return status;
    // A missing setting is a gap: the listing moves on in the mode's direction.
    const int step = mode == ZKLIST_LAST || mode == ZKLIST_PREVIOUS ? -1 : 1;
    while (true) {
        status = readFilter(session, kind, position, displayName, extensions);
        if (status == ZKSUCCESS) break;
        if (status != ZKFAIL_NOT_FOUND) return status;
        // The current filter is gone: the same position is not tried again.
        if (mode == ZKLIST_CURRENT) return ZKFAIL_DATA_UNAVAIL;
        if ((step < 0 && position == 1) || (step > 0 && position == kLastFilter))
            return ZKFAIL_END_OF_DATA;
        position += step;
    }
    positionOf(session, kind) = position;
    return ZKSUCCESS;
}

uint32_t ZKIFindFilter(SESSION *session, ZKIFilterKind kind, const char *displayName,
                       ZKIFILTERENTRY *entry) {
    uint32_t &position = positionOf(session, kind);
    const uint32_t saved = position;
    *entry = ZKIFILTERENTRY{};
    char name[ZKI_FILTER_TEXT_SIZE];
    uint32_t status = ZKIListFilters(session, kind, ZKLIST_FIRST, name, nullptr);
    while (status == ZKSUCCESS && strcasecmp(name, displayName) != 0)
        status = ZKIListFilters(session, kind, ZKLIST_NEXT, name, nullptr);
    if (status == ZKSUCCESS) {
        char variable[16];
        variableOf(kind, position, variable);
        status = _GetImpExpEntry(session, variable, entry->displayName, sizeof entry->displayName,
                                 nullptr, 0, entry);
    } else if (status == ZKFAIL_END_OF_DATA) {
        status = ZKFAIL_INVALID_IMPEXP;
    }
    position = saved;
    return status;
}

ZKSTATUS ZKCompositeListImport(uint32_t mode, char *displayName, char *extensions) {
    return ZKICallBoundary([&]() -> uint32_t {
        return listCall(ZKIFilterKind::Import, mode, displayName, extensions);
    });
}

ZKSTATUS ZKCompositeListExport(uint32_t mode, char *displayName, char *extensions) {
    return ZKICallBoundary([&]() -> uint32_t {
        return listCall(ZKIFilterKind::Export, mode, displayName, extensions);
    });
}

}  // extern "C"
