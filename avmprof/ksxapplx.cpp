// The extension's tables and object creation.
#include "ksxapplx.h"

#include <cstdio>
#include <cstring>

#include "document.h"
#include "ksxcomm.h"
#include "ksxsess.h"

namespace {
// Holds the extension's fixed tables of class GUIDs, names, error texts and versions, and creates
// its objects. GUIDs are indexed by class id, while names and error texts are searched by number
// through one shared template that copies into the caller's buffer. CreateClientObjects makes sure
// the instance has a session, matches the requested GUID to a class id, then builds a
// DocumentProfile on that session. The GUID table, the base and offset functions and the class id
// constants depend on each other and have to change together.
#define KSX_PLATFORM_GUID(low) \
    { 0x6D4E5200 + (low), 0x7C2A, 0x1F08, { 0xA6, 0xE4, 0x3B, 0x9D, 0x0C, 0x8E, 0x7F, 0x61 } }
// The first field must equal base plus offset plus class id: 0xC1A60000 + 0x3A01 + 27 gives
// 0xC1A63A1C for the session, and 28 gives 0xC1A63A1D.
#define KSX_OWN_GUID(first) \
    { (first), 0x4E7B, 0x10C9, { 0xB8, 0xA3, 0x6D, 0x5E, 0x4F, 0x3A, 0x2B, 0x1C } }

// Entries 1 to 26 are the platform's own script classes (the form class ends in 1E).
const KSGUID guidTable[29] = {
    {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}},
    KSX_PLATFORM_GUID(0x01), KSX_PLATFORM_GUID(0x02), KSX_PLATFORM_GUID(0x03),
    KSX_PLATFORM_GUID(0x04), KSX_PLATFORM_GUID(0x05), KSX_PLATFORM_GUID(0x06),
    KSX_PLATFORM_GUID(0x07), KSX_PLATFORM_GUID(0x08), KSX_PLATFORM_GUID(0x09),
    KSX_PLATFORM_GUID(0x0A), KSX_PLATFORM_GUID(0x0B), KSX_PLATFORM_GUID(0x0C),
    KSX_PLATFORM_GUID(0x0D), KSX_PLATFORM_GUID(0x0E), KSX_PLATFORM_GUID(0x0F),
    KSX_PLATFORM_GUID(0x10), KSX_PLATFORM_GUID(0x11), KSX_PLATFORM_GUID(0x12),
    KSX_PLATFORM_GUID(0x13), KSX_PLATFORM_GUID(0x1E), KSX_PLATFORM_GUID(0x15),
    KSX_PLATFORM_GUID(0x16), KSX_PLATFORM_GUID(0x17), KSX_PLATFORM_GUID(0x18),
    KSX_PLATFORM_GUID(0x19), KSX_PLATFORM_GUID(0x1A),
    KSX_OWN_GUID(0xC1A63A1C), KSX_OWN_GUID(0xC1A63A1D),
};

struct NameRow {
    uint16_t id;
    const char *text;
};

const NameRow gavmprofNames[] = {
    {28, "Documentprofile"},          {ID_FIELDCOUNT, "Fieldcount"},
    {ID_STATE, "State"},              {ID_NEW, "New"},
    {ID_ISFIELDREQUIRED, "Isfieldrequired"}, {ID_FIELDNAME, "Fieldname"},
    {ID_DEFAULTVALUE, "Defaultvalue"}, {ID_USENAMES, "Usenames"},
    {ID_FIELDTYPE, "Fieldtype"},      {ID_ALLOWNEWKEYWORDS, "Allownewkeywords"},
    {ID_KEYWORDCOUNT, "Keywordcount"}, {ID_KEYWORDVALUE, "Keywordvalue"},
};

const NameRow gavmprofErrorMessages[] = {
    {ERR_AVMPROF_INIT, "AVMProfile: Could not initialize avmprof"},
    {ERR_AVMPROF_READONLY, "AVMProfile: Attempt to set a read-only field"},
    {ERR_AVMPROF_NOT_SET, "AVMProfile: Expanded property value not set"},
    {ERR_AVMPROF_NO_OBJECT, "AVMProfile: Could not allocate DocumentProfile object"},
};

struct VersionRow {
    uint16_t classId;
    uint32_t version;
};
const VersionRow gClassVersions[] = {{KSX_CLASS_DOCUMENTPROFILE, 100}};

// Returns the length of what landed in the buffer, so a text cut to fit reports its shortened
// length: "Fieldname" into 6 bytes leaves "Field" and returns 5. An id without a row leaves an
// empty string and returns 0.
template <std::size_t N>
uint16_t lookUp(const NameRow (&table)[N], uint16_t id, char *buffer, std::size_t size) {
    if (buffer == nullptr || size == 0) return 0;
    std::memset(buffer, 0, size);
    for (const NameRow &row : table) {
        if (row.id == id) {
            std::snprintf(buffer, size, "%s", row.text);
            return static_cast<uint16_t>(std::strlen(buffer));
        }
    }
    KSX_ASSERT(!"no text of this id");
    return 0;
}
}  // namespace

uint16_t KSXGetFirstClassId() { return KSX_CLASS_SESSION; }
uint16_t KSXGetLastClassId() { return KSX_CLASS_DOCUMENTPROFILE; }
uint32_t KSXGetGUIDBase() { return 0xC1A60000u; }
uint32_t KSXGetGUIDOffset() { return 0x3A01u; }
const KSGUID *KSXGetClassIDTable() { return guidTable; }

// Ids 0 to 26 have table entries but get null here, as do ids above 28, which also keeps the index
// inside the 29 entries.
const KSGUID *KSXGetFullClassID(uint16_t id) {
    if (id < KSXGetFirstClassId() || id > KSXGetLastClassId()) return nullptr;
    return &guidTable[id];
}

uint16_t KSXGetTextString(uint16_t nameId, char *buffer, std::size_t size) {
    return lookUp(gavmprofNames, nameId, buffer, size);
}

uint16_t KSXGetErrorText(uint16_t number, char *buffer, std::size_t size) {
    return lookUp(gavmprofErrorMessages, number, buffer, size);
}

uint32_t KSXGetClassVersion(uint16_t classId) {
    for (const VersionRow &row : gClassVersions)
        if (row.classId == classId) return row.version;
    KSX_ASSERT(!"no version of this class");
    return 100;
}

uint16_t CreateClientObjects(KSsKsxInstance *instance, KSADTINSTDESC *descriptor,
                             KSADTMSGPARAM parameter) {
    uint16_t status = 0;
    KSXKsiSession *session = static_cast<KSXKsiSession *>(KSXFindSession(instance, KSXOBJ_SESSION));
    if (session == nullptr) {
        session = KSXCreateKSISession(instance);
        // Only a session made just now has its error code read; one already present leaves status
        // at 0. A failed creation becomes status 12, so the return below comes before the null
        // pointer could be used.
        status = session != nullptr ? session->KSXGetErrorCode() : KSX_CREATE_NO_MEMORY;
    }
    KSX_ASSERT(session != nullptr);
    if (status != 0) return status;
    // Unsigned subtraction turns the first GUID field back into a class id: 0xC1A63A1D -
    // 0xC1A63A01 is 28. The session's GUID gives 27 and is refused, and fields below the sum wrap
    // to large numbers that cannot match.
    if (descriptor->classId.data1 - (KSXGetGUIDBase() + KSXGetGUIDOffset()) != KSX_CLASS_DOCUMENTPROFILE)
        return KSX_CREATE_WRONG_CLASS;
    auto *object = new (instance) DocumentProfile(session, reinterpret_cast<KSADTMSGCREATE *>(parameter));
    // The interface pointer is stored even when the constructor recorded an error; that error goes
    // back separately as the status.
    descriptor->object = object != nullptr ? object->GetInterfacePtr() : nullptr;
    return object != nullptr ? object->KSXGetErrorCode() : KSX_CREATE_NO_MEMORY;
}
