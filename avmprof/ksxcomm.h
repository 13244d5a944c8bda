// The extension's entry points, class registration and toolkit checks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vantra/vscript.h"

// The entry points and the few calls other programs may bind by name.
#if defined(_WIN32)
#define AVMPROF_EXPORT __declspec(dllexport)
#else
#define AVMPROF_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {
AVMPROF_EXPORT void MainEntryPoint(KSXMAININFO *info, void *parameter);
AVMPROF_EXPORT intptr_t KSXMsgProc(uint32_t message, KSADTMSGPARAM param1, KSADTMSGPARAM param2);
AVMPROF_EXPORT uint16_t KSXClassControl(KSsKsxInstance *instance, uint32_t message,
                                        KSADTINSTDESC *descriptor, KSADTMSGPARAM parameter);
AVMPROF_EXPORT uint16_t RegisterClientClasses(KSsKsxInstance *instance, void *module,
                                              const char *libraryName);
}

// Registers one class with the engine; the descriptor arrays are copied and their names looked
// up by id, and everything is freed again after the engine's call. Returns the engine's status.
uint16_t KSXRegisterOneClass(KSsKsxInstance *instance, uint16_t classId, uint16_t parentId,
                             const uint16_t *propertyNameIds, const KSADTPROPDESCR *properties,
                             uint16_t propertyCount, const uint16_t *methodNameIds,
                             const KSADTMETHODDESCR *methods, uint16_t methodCount,
                             const uint16_t *eventNameIds, const KSADTEVENTDESCR *events,
                             uint16_t eventCount, KSREGNAMETYPE nameKind,
                             KSREGNAMETYPE secondNameKind, const char *libraryName,
                             const char *classControlName, void *module, uint16_t callerWord,
                             uint32_t callerWord1, uint32_t callerWord2);

// The library name the engine gave (message 11): a 257-byte buffer.
char *KSXGetDLLName();
const char *KSXGetVersionString();
struct KSXVERSION {
    uint32_t words[2];
};
KSXVERSION KSXGetVersion();

// Toolkit checks: a failed check reports itself on the standard error stream and the caller goes
// on; no result changes. The Windows build leaves them out.
void KSXAssert(const char *expression, const char *file, int line);
#if defined(_WIN32)
#define KSX_ASSERT(expression) ((void)sizeof((expression) ? 1 : 0))
#else
#define KSX_ASSERT(expression) \
    ((expression) ? (void)0 : KSXAssert(#expression, __FILE__, __LINE__))
#endif
