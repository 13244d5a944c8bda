// The extension's entry points and the registration of its class.
#include "ksxcomm.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "ksxapplx.h"
#include "ksxbase.h"
#include "ksxsess.h"

namespace {
// Message 11 fills this buffer and registerUnderTrap reads it, so the name has to arrive before
// message 2, or the class is registered under an empty library name. It is shared by all engine
// instances in the process.
char gLibraryName[257];

// The answer to a finished member enumeration: KSXClassControl puts it in place of a 0 status for
// message 279.
constexpr uint16_t KSX_MEMBER_END = 57;

// Registration table of the Documentprofile class.
const uint32_t kNewTypes[] = {0x001C8209, 0xFFFF8209, 0x0806, 0x0806, 0x0806};
const uint32_t kIndexToShort[] = {0x0801, 0xFFFF8209, 0x0801};
const uint32_t kIndexToText[] = {0x0806, 0xFFFF8209, 0x0801};
const uint32_t kKeywordTypes[] = {0x0806, 0xFFFF8209, 0x0801, 0x0801};

// Runs parallel to kProperties: copyDescriptors pairs the two by index, so both need the same
// order and length.
const uint16_t kPropertyNameIds[] = {ID_FIELDCOUNT, ID_STATE};
const KSADTPROPDESCR kProperties[] = {
    {nullptr, ID_FIELDCOUNT, {1, 1, 0}},
    {nullptr, ID_STATE, {1, 1, 0}},
};
const uint16_t kMethodNameIds[] = {ID_NEW,         ID_ISFIELDREQUIRED, ID_FIELDNAME,
                                   ID_DEFAULTVALUE, ID_USENAMES,       ID_FIELDTYPE,
                                   ID_ALLOWNEWKEYWORDS, ID_KEYWORDCOUNT, ID_KEYWORDVALUE};
// The names are null here and are filled in only in the copies made for a registration. The fifth
// value is one less than the length of the type array: 2 goes with three entries, 4 with the five
// of kNewTypes.
const KSADTMETHODDESCR kMethods[] = {
    {nullptr, ID_NEW, kNewTypes, 0, 4, 0x0030, 0},
    {nullptr, ID_ISFIELDREQUIRED, kIndexToShort, 0, 2, 0x0020, 0},
    {nullptr, ID_FIELDNAME, kIndexToText, 0, 2, 0x0020, 0},
    {nullptr, ID_DEFAULTVALUE, kIndexToText, 0, 2, 0x0020, 0},
    {nullptr, ID_USENAMES, kIndexToShort, 0, 2, 0x0020, 0},
    {nullptr, ID_FIELDTYPE, kIndexToShort, 0, 2, 0x0020, 0},
    {nullptr, ID_ALLOWNEWKEYWORDS, kIndexToShort, 0, 2, 0x0020, 0},
    {nullptr, ID_KEYWORDCOUNT, kIndexToShort, 0, 2, 0x0020, 0},
    {nullptr, ID_KEYWORDVALUE, kKeywordTypes, 0, 3, 0x0020, 0},
};

// A name from the name table, in engine memory: platform text, or for name kind 1 the engine
// string's units. None when the memory cannot be had.
void *copyName(KSsKsxInstance *instance, uint16_t nameId, KSREGNAMETYPE kind) {
    char name[256];
    const uint16_t length = KSXGetTextString(nameId, name, sizeof name);
    if (kind != KSREGNAME_WIDE) {
        // The extra byte takes the terminator along, so a name of length 5 such as "State" needs 6
        // bytes.
        void *copy = KSXAllocate(instance, length + 1u);
        if (copy != nullptr) std::memcpy(copy, name, length + 1u);
        return copy;
    }
    // The string belongs to the engine and goes back through freeString once its units are copied,
    // even when the allocation for the copy fails.
    KSCHAR *string = instance->services->makeString(instance, name, KSSTR_TO_TERMINATOR, KSSTR_PLATFORM);
    if (string == nullptr) return nullptr;
    std::size_t units = 0;
    while (string[units] != 0) ++units;
    // Two bytes for each unit, with the closing zero unit included: 5 units take 12 bytes.
    void *copy = KSXAllocate(instance, (units + 1) * 2);
    if (copy != nullptr) std::memcpy(copy, string, (units + 1) * 2);
    instance->services->freeString(instance, string);
    return copy;
}

// Makes a byte copy of a constant table and gives each entry its own name, looked up through
// nameIds. Other pointers, such as the argument types, still lead to the static arrays. An empty
// table or a failed allocation gives null, which KSXRegisterOneClass turns into a count of 0. The
// caller owns the result and releases it with freeDescriptors.
template <class Descriptor>
Descriptor *copyDescriptors(KSsKsxInstance *instance, const Descriptor *source, uint16_t count,
                            const uint16_t *nameIds, KSREGNAMETYPE kind) {
    if (source == nullptr || count == 0) return nullptr;
    auto *copy = static_cast<Descriptor *>(KSXAllocate(instance, sizeof(Descriptor) * count));
    KSX_ASSERT(copy != nullptr);
    if (copy == nullptr) return nullptr;
    std::memcpy(copy, source, sizeof(Descriptor) * count);
    for (uint16_t i = 0; i < count; ++i) {
        KSX_ASSERT(nameIds[i] != 0);
        copy[i].name = copyName(instance, nameIds[i], kind);
        KSX_ASSERT(copy[i].name != nullptr);
    }
    return copy;
}

// The names go first because they can be reached only through the array. The count must be the one
// given to copyDescriptors. Type arrays are left alone, since they were never copied.
template <class Descriptor>
void freeDescriptors(KSsKsxInstance *instance, Descriptor *copy, uint16_t count) {
    if (copy == nullptr) return;
    for (uint16_t i = 0; i < count; ++i) KSXFree(instance, const_cast<void *>(copy[i].name));
    KSXFree(instance, copy);
}

// Registration inside an engine error trap: an engine error during it returns here as a second
// return of setjmp, and the trap's status is the outcome. Nothing in this frame or below it up to
// the engine holds an object with a destructor.
intptr_t registerUnderTrap(KSsKsxInstance *instance, void *module) {
    KSTRAPSERVICE *traps = instance->context->trap;
    KSTRAPRECORD trap;
    std::memset(&trap, 0, sizeof trap);
    traps->install(traps, &trap);
    // The direct call returns 0 and goes on to the registration. An engine error jumps back here
    // with a nonzero value, and that path calls recover where the normal one calls remove.
    if (setjmp(trap.jumpBuffer) != 0) {
        traps->recover(traps);
        return static_cast<intptr_t>(trap.status);
    }
    const uint16_t status = RegisterClientClasses(instance, module, gLibraryName);
    // The trap record lives in this stack frame, so the engine must let go of it before the
    // function returns.
    traps->remove(traps, &trap);
    return status;
}
}  // namespace

// Hands out the buffer itself and not a copy, so a later message 11 changes what the caller sees.
char *KSXGetDLLName() {
    return gLibraryName;
}

const char *KSXGetVersionString() {
    return "2.0.0.0A";
}

KSXVERSION KSXGetVersion() {
    return KSXVERSION{{0x00020000u, 2u}};
}

void KSXAssert(const char *expression, const char *file, int line) {
    char report[512];
    std::snprintf(report, sizeof report, "Assert (%s): line %d in %s\n", expression, line, file);
    std::fputs(report, stderr);
    std::fprintf(stderr, "Assert (%s) - check your code!\n", expression);
}

// The first contact with the engine: it leaves the interface version and the address of
// KSXMsgProc, through which the later messages come. A null info is ignored.
extern "C" void MainEntryPoint(KSXMAININFO *info, void *) {
    if (info == nullptr) return;
    info->version = KSX_INTERFACE_VERSION;
    info->msgProc = KSXMsgProc;
}

// The two parameters are plain integers whose meaning depends on the message: an instance, a text
// pointer, an index or a selector. The result also differs by message and may be a status, a
// count, a class id or a function address. Unknown messages give -1.
extern "C" intptr_t KSXMsgProc(uint32_t message, KSADTMSGPARAM param1, KSADTMSGPARAM param2) {
    switch (message) {
    case 0:
        // Message 0 asks about the message number in param1: 0 for the listed ones and 2 for the
        // rest, so 5 gives 0 and 6 gives 2.
        switch (param1) {
        case 0: case 1: case 2: case 3: case 4: case 5: case 11: case 4096: return 0;
        default: return 2;
        }
    case 1:
        if (param1 != 0) reinterpret_cast<KSXMAININFO *>(param1)->version = KSX_INTERFACE_VERSION;
        return 0;
    case 2:
        return registerUnderTrap(reinterpret_cast<KSsKsxInstance *>(param1),
                                 reinterpret_cast<void *>(param2));
    case 3:
        TerminateKSISession(reinterpret_cast<KSsKsxInstance *>(param1));
        return 0;
    case 4:
        // param2 selects the address to hand out; any other value gives 1, which is no address.
        if (param2 == 1) return reinterpret_cast<intptr_t>(&MainEntryPoint);
        if (param2 == 2) return reinterpret_cast<intptr_t>(&KSXClassControl);
        return 1;
    case 5:
        return 1;
    case 6:
        // Both ends count: the ids 27 and 28 give 28 - 27 + 1 = 2. The session class is included,
        // although only class 28 is registered by name.
        return KSXGetLastClassId() - KSXGetFirstClassId() + 1;
    case 7:
        // param1 is an index from zero: 0 gives class 27, 1 gives class 28, and 2 is past the end
        // and gives 1.
        if (param1 > static_cast<KSADTMSGPARAM>(KSXGetLastClassId() - KSXGetFirstClassId())) return 1;
        return KSXGetFirstClassId() + static_cast<intptr_t>(param1);
    case 8:
        return -1;
    case 9:
    case 10:
        // A negated string literal is false, so the check reports each time it is reached and
        // shows the text in its output.
        KSX_ASSERT(!"message not supported");
        return -1;
    case 11: {
        // Clearing all 257 bytes and copying at most 256 keeps the last byte zero, so a name of
        // 300 characters is cut to 256 and still terminated. A null name leaves the buffer empty.
        std::memset(gLibraryName, 0, sizeof gLibraryName);
        const char *name = reinterpret_cast<const char *>(param1);
        if (name != nullptr) std::strncpy(gLibraryName, name, sizeof gLibraryName - 1);
        return 0;
    }
    case 4096:
        KSX_ASSERT(!"message not supported");
        return -1;
    default:
        return -1;
    }
}

// The engine's single way into objects of this extension. It finds the object behind the
// descriptor and passes the request to the matching KSXBase method. Most requests that need an
// object answer KSX_NOT_SUPPORTED without one, while the event requests 268 and 269 then do
// nothing and answer 0.
extern "C" uint16_t KSXClassControl(KSsKsxInstance *instance, uint32_t message,
                                    KSADTINSTDESC *descriptor, KSADTMSGPARAM parameter) {
    // The descriptor holds an interface pointer, as given by GetInterfacePtr, so it must be
    // converted back and not merely cast.
    KSXBase *object = descriptor != nullptr && descriptor->object != nullptr
                          ? KSXBase::FromInterfacePtr(descriptor->object)
                          : nullptr;
    if (message != 275 && descriptor != nullptr) {
        // The first GUID word is base plus offset plus class id, so the subtraction leaves 27 or
        // 28. The arithmetic is unsigned: a smaller word wraps to a huge number and fails the
        // upper bound.
        const uint32_t classId = descriptor->classId.data1 - (KSXGetGUIDBase() + KSXGetGUIDOffset());
        KSX_ASSERT(classId >= KSXGetFirstClassId() && classId <= KSXGetLastClassId());
    }
    uint16_t status = 0;
    switch (message) {
    case KSADT_CREATE:
        // Any failure code becomes 1 here; a 23 from CreateClientObjects, for example, is not
        // passed on.
        status = CreateClientObjects(instance, descriptor, parameter) != 0 ? 1 : 0;
        break;
    case KSADT_DELETE:
        KSX_ASSERT(object != nullptr);
        KSXDestroy(object);
        break;
    case 259:
    case 270:
        status = object != nullptr ? object->KSXQueryBindMember(parameter) : KSX_NOT_SUPPORTED;
        break;
    case KSADT_ADDREF:
        KSX_ASSERT(object != nullptr);
        if (object != nullptr) object->AddRef();
        break;
    case KSADT_DROPREF:
        KSX_ASSERT(object != nullptr);
        // DropRef stands early in the condition so that the count falls in every case. A session
        // is not destroyed by its last reference but ends with message 3, and the InDestructor
        // test keeps an object already being destroyed from being destroyed twice.
        if (object != nullptr && object->DropRef() == 0 &&
            object->KSXGetClassIDRef() != KSX_CLASS_SESSION && !object->InDestructor())
            KSXDestroy(object);
        break;
    case KSADT_GETPROP:
        KSX_ASSERT(object != nullptr);
        status = object != nullptr
                     ? object->KSXGetProp(descriptor, reinterpret_cast<KSADTMSGPROP *>(parameter))
                     : KSX_NOT_SUPPORTED;
        break;
    case KSADT_SETPROP:
        KSX_ASSERT(object != nullptr);
        status = object != nullptr
                     ? object->KSXSetProp(descriptor, reinterpret_cast<KSADTMSGPROP *>(parameter))
                     : KSX_NOT_SUPPORTED;
        break;
    case KSADT_METHOD:
        status = object != nullptr
                     ? object->KSXDispatchMethod(reinterpret_cast<KSADTMSGMETHOD *>(parameter))
                     : KSX_NOT_SUPPORTED;
        break;
    case 268:
        // The engine's event number is first mapped to a base event; Documentprofile objects map
        // every number to bit 0.
        if (object != nullptr) object->KSXEventHook(object->KSXBaseEventOf(static_cast<uint32_t>(parameter)));
        break;
    case 269:
        if (object != nullptr) object->KSXEventRemove(object->KSXBaseEventOf(static_cast<uint32_t>(parameter)));
        break;
    case 271: status = object != nullptr ? object->KSXCollectItem(parameter) : KSX_NOT_SUPPORTED; break;
    case 272: status = object != nullptr ? object->KSXCollectOpen(parameter) : KSX_NOT_SUPPORTED; break;
    case 273: status = object != nullptr ? object->KSXCollectNext(parameter) : KSX_NOT_SUPPORTED; break;
    case 274: status = object != nullptr ? object->KSXCollectClose(parameter) : KSX_NOT_SUPPORTED; break;
    case 275:
        break;
    case 277:
        status = object != nullptr ? object->KSXEnumMemberBegin(instance, parameter) : KSX_NOT_SUPPORTED;
        break;
    case 278:
        status = object != nullptr ? object->KSXEnumMemberNext(instance, parameter) : KSX_NOT_SUPPORTED;
        break;
    case 279:
        if (object != nullptr) status = object->KSXEnumMemberEnd(instance, parameter);
        // Without an object the status is still 0, so that case ends with 57 too. Another answer,
        // such as 18, passes unchanged.
        if (status == 0) status = KSX_MEMBER_END;
        break;
    default:
        // Messages 381 to 391 are refused before the object sees them, while 392 reaches its own
        // KSXClassControl.
        if (message >= 381 && message <= 391)
            status = KSX_NOT_SUPPORTED;
        else
            status = object != nullptr ? object->KSXClassControl(message, descriptor, parameter)
                                       : KSX_NOT_SUPPORTED;
        break;
    }
    KSX_ASSERT(status == 0 || status == KSX_NOT_SUPPORTED || status == KSX_MEMBER_END);
    return status;
}

extern "C" uint16_t RegisterClientClasses(KSsKsxInstance *instance, void *module,
                                          const char *libraryName) {
    // The counts 2 and 9 are written by hand and must follow the tables, because the copies are
    // made by count. A new member needs its descriptor, its name id in the same position, and a
    // higher count.
    return KSXRegisterOneClass(instance, KSX_CLASS_DOCUMENTPROFILE, 0, kPropertyNameIds, kProperties,
                               2, kMethodNameIds, kMethods, 9, nullptr, nullptr, 0,
                               KSREGNAME_PLATFORM, KSREGNAME_PLATFORM, libraryName,
                               KSX_CLASS_CONTROL_ENTRY, module, 0, 0, 1);
}

uint16_t KSXRegisterOneClass(KSsKsxInstance *instance, uint16_t classId, uint16_t parentId,
                             const uint16_t *propertyNameIds, const KSADTPROPDESCR *properties,
                             uint16_t propertyCount, const uint16_t *methodNameIds,
                             const KSADTMETHODDESCR *methods, uint16_t methodCount,
                             const uint16_t *eventNameIds, const KSADTEVENTDESCR *events,
                             uint16_t eventCount, KSREGNAMETYPE nameKind,
                             KSREGNAMETYPE secondNameKind, const char *libraryName,
                             const char *classControlName, void *module, uint16_t callerWord,
                             uint32_t callerWord1, uint32_t callerWord2) {
    KSADTPROPDESCR *propertyCopy =
        copyDescriptors(instance, properties, propertyCount, propertyNameIds, nameKind);
    KSADTMETHODDESCR *methodCopy = copyDescriptors(instance, methods, methodCount, methodNameIds, nameKind);
    KSADTEVENTDESCR *eventCopy = copyDescriptors(instance, events, eventCount, eventNameIds, nameKind);
    // The class id also serves as the id of the class name: 28 looks up "Documentprofile".
    void *className = copyName(instance, classId, nameKind);
    KSX_ASSERT(className != nullptr);

    KSCLASSDESCR descriptor;
    std::memset(&descriptor, 0, sizeof descriptor);
    descriptor.nameKind = nameKind;
    descriptor.className = className;
    descriptor.classId = classId;
    descriptor.parentId = parentId;
    descriptor.version = KSXGetClassVersion(classId);
    descriptor.callerWord = callerWord;
    // The count follows the copy and not the argument, so a null array is always described as
    // empty.
    descriptor.propertyCount = propertyCopy != nullptr ? propertyCount : 0;
    descriptor.properties = propertyCopy;
    descriptor.methodCount = methodCopy != nullptr ? methodCount : 0;
    descriptor.methods = methodCopy;
    descriptor.eventCount = eventCopy != nullptr ? eventCount : 0;
    descriptor.events = eventCopy;
    descriptor.callerWords[0] = callerWord1;
    descriptor.callerWords[1] = callerWord2;

    const uint16_t status = instance->services->registerClass(
        instance, secondNameKind, libraryName, classControlName, 0, KSXGetClassIDTable(), &descriptor, 0, module);
    // A failed registration is reported, but the copies are still freed and the status goes back
    // to the caller.
    KSX_ASSERT(status == 0);

    freeDescriptors(instance, propertyCopy, propertyCount);
    freeDescriptors(instance, methodCopy, methodCount);
    freeDescriptors(instance, eventCopy, eventCount);
    KSXFree(instance, className);
    return status;
}
