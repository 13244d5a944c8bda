// Making and ending a SESSION, and the handles of the objects it holds.
#include <cstdlib>
#include <cstring>
#include <new>

#include "vantra/vdb.h"
#include "vantra/vintl.h"
#include "vantra/vmem.h"
#include "vantra/vruntime.h"
#include "zksess/session.h"
#include "zksess/unit_hooks.h"

namespace {

// The platform's release text holds at most 80 characters.
constexpr uint16_t kReleaseTextSize = 81;

// The platform's release text without trailing blanks, as a malloc'd copy; null when out of
// memory.
char *loadReleaseText() {
    char buffer[kReleaseTextSize] = {};
    uint16_t length = OSLoadString(0, VSTR_RELEASE, buffer, sizeof buffer);
    while (length > 0 && buffer[length - 1] == ' ') --length;
    char *copy = static_cast<char *>(std::malloc(length + 1u));
    if (copy == nullptr) return nullptr;
    std::memcpy(copy, buffer, length);
    copy[length] = '\0';
    return copy;
}

// The build number of this installation, read from its top data directory (the empty path).
// A platform that cannot say leaves it 0; the session works without it.
uint16_t readPlatformBuild() {
    VHANDLE directory = VNULLHANDLE;
    uint16_t build = 0;
    if (VSFDbOpen("", &directory) == VNOERROR) {
        VSFDbGetBuildVersion(directory, &build);
        VSFDbClose(directory);
    }
    return build;
}

uint16_t separatorLength(const char *text, std::size_t size) {
    return static_cast<uint16_t>(strnlen(text, size));
}

}  // namespace

extern "C" {

uint32_t ZKISessionCreate(SESSION **session, uint32_t interfaceVersion) {
    *session = nullptr;
    // Value-initialised: zero-filled, then the initial values of the record.
    SESSION *created = new (std::nothrow) SESSION();
    if (created == nullptr) return ZKFAIL_OUT_OF_MEMORY;

    created->platformBuild = readPlatformBuild();
    created->releaseText = loadReleaseText();
    if (created->releaseText == nullptr) {
        delete created;
        return ZKFAIL_OUT_OF_MEMORY;
    }
    created->itemDeletionList = created->itemDeletionArea;
    created->interfaceVersion = interfaceVersion;
    created->owningThread = ZKIThreadGetID();

    OSGetIntlSettings(&created->intl, sizeof created->intl);
    const VINTL &intl = created->intl;
    created->separatorLengths[0] = separatorLength(intl.date, sizeof intl.date);
    created->separatorLengths[1] = separatorLength(intl.time, sizeof intl.time);
    created->separatorLengths[2] = separatorLength(intl.am, sizeof intl.am);
    created->separatorLengths[3] = separatorLength(intl.pm, sizeof intl.pm);

    *session = created;
    return ZKSUCCESS;
}

void ZKISessionCloseAll(SESSION *session) {
    ZKIHookCloseDatabases(session);
    ZKIHookClearSessionStates(session);
    ZKIHookReleaseUnitResources(session);

    // The servers unit owns the console reply and released it among the unit resources.
    std::free(session->localServerName);
    session->localServerName = nullptr;
    std::free(session->releaseText);
    session->releaseText = nullptr;
}

void ZKISessionFree(SESSION **session) {
    ZKIHookCloseProxyCache(*session);
    delete *session;
    *session = nullptr;
}

uint32_t ZKISessionDestroy(SESSION **session) {
    if (session == nullptr || *session == nullptr) return ZKFAIL_NULL_PARAMETER;
    ZKISessionCloseAll(*session);
    ZKISessionFree(session);
    return ZKSUCCESS;
}

bool ZKISessionHandleInUse(const SESSION *session, ZKHANDLE handle) {
    return session->databases.find(handle) != nullptr || session->indexes.find(handle) != nullptr ||
           session->documents.find(handle) != nullptr ||
           session->composites.find(handle) != nullptr;
}

ZKHANDLE ZKISessionNewHandle(SESSION *session) {
    const uint32_t sessionBits = static_cast<uint32_t>(session->sessionNumber)
                                 << ZKI_HANDLE_SESSION_SHIFT;
    // A long-running session wraps its counter rather than spilling into the session bits;
    // values still held by open objects are skipped.
    for (uint32_t tried = 0; tried < ZKI_HANDLE_COUNTER_MASK; ++tried) {
        uint32_t counter = session->handleCounter & ZKI_HANDLE_COUNTER_MASK;
        if (counter == 0) counter = 1;
        session->handleCounter = counter == ZKI_HANDLE_COUNTER_MASK ? 1 : counter + 1;
        const ZKHANDLE handle = counter | sessionBits;
        if (!ZKISessionHandleInUse(session, handle)) return handle;
    }
    return ZKNULLHANDLE;
}

DATABASE *_GetDatabase(SESSION *session, ZKHANDLE handle) {
    return reinterpret_cast<DATABASE *>(session->databases.findAndCache(handle));
}

INDEX *_GetIndex(SESSION *session, ZKHANDLE handle) {
    return reinterpret_cast<INDEX *>(session->indexes.findAndCache(handle));
}

DOCUMENT *_GetDocument(SESSION *session, ZKHANDLE handle) {
    if ((handle & ZKI_HANDLE_CURRENT_DOC) != 0) {
        INDEX *index = _GetIndex(session, handle & ~ZKI_HANDLE_CURRENT_DOC);
        return index != nullptr ? ZKIHookIndexCurrentDocument(index) : nullptr;
    }
    return reinterpret_cast<DOCUMENT *>(session->documents.findAndCache(handle));
}

COMPOSITE *_GetComposite(SESSION *session, ZKHANDLE handle) {
    return reinterpret_cast<COMPOSITE *>(session->composites.findAndCache(handle));
}

}  // extern "C"
