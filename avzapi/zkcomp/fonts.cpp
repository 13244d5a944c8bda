// ZKCompositeGetFont and ZKCompositePutFont: the font table "$Fonts" of a composite's document,
// which names the faces 5 to 255 that its text records use.
//
// The table is one record in a rich-text item: the platform's font table record and its entries
// (vantra/vcdrecords.h), read and written through ODSReadMemory / ODSWriteMemory. Every count is
// believed only as far as the value holds it.
#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "vantra/vcdrecords.h"
#include "vantra/vmem.h"
#include "vantra/vnote.h"
#include "zkcomp/composite_records.h"
#include "zkods/canonical_records.h"
#include "zksess/call_boundary.h"
#include "zksess/callframe.h"
#include "zksess/object_call.h"

namespace {

constexpr uint32_t kFaceNameSize = sizeof(VCDFONTENTRY::name);
constexpr const char *kItem = "$Fonts";
constexpr uint16_t kItemLength = 6;

using FontEntry = VCDFONTENTRY;  // the name NUL-terminated

// The entries of a font table value (type word first), as far as the value holds them; false
// when the value is no font table. `whole` (when given) tells whether the value holds every entry
// its count names.
bool readTable(const unsigned char *value, uint32_t length, std::vector<FontEntry> *entries,
               bool *whole = nullptr) {
    entries->clear();
    if (length < 2) return false;
    const unsigned char *at = value + 2;
    const unsigned char *end = value + length;
    VCDFONTTABLE table{};
    if (!zkods::readRecord(at, end, ODS_CDFONTTABLE, table) || table.signature != VCD_SIG_FONTTABLE)
        return false;
    FontEntry entry{};
    for (uint32_t i = 0; i < table.fonts && zkods::readRecord(at, end, ODS_CDFONTENTRY, entry);
         ++i) {
        entry.name[kFaceNameSize - 1] = '\0';
        entries->push_back(entry);
    }
    if (whole != nullptr) *whole = entries->size() == table.fonts;
    return true;
}

// Calls visit(entries, item) for the document's rich-text "$Fonts" items that hold a font table,
// while it returns true. Returns 0 or the platform's status (masked).
template <class Visit>
uint32_t eachTable(VHANDLE note, Visit &&visit) {
    std::vector<FontEntry> entries;
    return ZKICompEachItem(note, kItem, [&](const ZKICOMPITEM &item) {
        if (item.type != VTYPE_COMPOSITE) return true;
        const auto *base = static_cast<const unsigned char *>(OSLockObject(item.value.pool));
        if (base == nullptr) return true;
        const bool table = readTable(base + item.value.offset, item.length, &entries);
        OSUnlockObject(item.value.pool);
        return !table || visit(entries);
    });
}

// The document's first "$Fonts" item: its entries (none when there is no table yet) and its
// block id (zero when there is no such rich-text item). ZKFAIL_BAD_FORMAT for a rich-text item
// that holds no font table, or fewer entries than its count names: a table to be rewritten must
// be whole, or the entries it lost would be dropped for good.
uint32_t firstTable(VHANDLE note, std::vector<FontEntry> *entries, VBLOCKID *item) {
    *item = VBLOCKID{};
    entries->clear();
    uint16_t type = 0;
    VBLOCKID value{};
    uint32_t length = 0;
    VBLOCKID found{};
    if (VSFItemInfo(note, kItem, kItemLength, &found, &type, &value, &length) != VNOERROR ||
        type != VTYPE_COMPOSITE)
        return ZKSUCCESS;
    const auto *base = static_cast<const unsigned char *>(OSLockObject(value.pool));
    if (base == nullptr) return ZKFAIL_BAD_FORMAT;
    bool whole = false;
    const bool table = readTable(base + value.offset, length, entries, &whole);
    OSUnlockObject(value.pool);
    if (!table || !whole) return ZKFAIL_BAD_FORMAT;
    *item = found;
    return ZKSUCCESS;
}

// The lowest face id from 5 up that no entry of any of the document's tables uses; 0 when every
// one up to 255 is taken.
uint32_t freeFace(VHANDLE note, uint32_t *face) {
    bool used[256] = {};
    const uint32_t status = eachTable(note, [&](const std::vector<FontEntry> &table) {
        for (const FontEntry &e : table) used[e.face] = true;
        return true;
    });
    *face = 0;
    for (uint32_t id = ZKFACE_USERDEF_MIN; id <= ZKFACE_USERDEF_MAX && *face == 0; ++id)
        if (!used[id]) *face = id;
    return status;
}

// The table's record: header and entries.
std::vector<unsigned char> encodeTable(const std::vector<FontEntry> &entries) {
    std::vector<unsigned char> record(ODSLength(ODS_CDFONTTABLE) +
                                      entries.size() * ODSLength(ODS_CDFONTENTRY));
    VCDFONTTABLE table{};
    table.signature = VCD_SIG_FONTTABLE;
    table.length = static_cast<uint16_t>(record.size());
    table.fonts = static_cast<uint16_t>(entries.size());
    unsigned char *at = record.data();
    zkods::writeRecord(at, ODS_CDFONTTABLE, table);
    for (const FontEntry &entry : entries) {
        // Only the name's own bytes: the rest of its field is stored as zeros.
        FontEntry stored{entry.face, entry.family, {}};
        std::memcpy(stored.name, entry.name, std::strlen(entry.name));
        zkods::writeRecord(at, ODS_CDFONTENTRY, stored);
    }
    return record;
}

uint32_t putFont(COMPOSITE *c, uint32_t family, const char *faceName, uint8_t *faceId) {
    if (faceName != nullptr && faceName[0] == '\0') faceName = nullptr;
    if (family > 255 || (faceName != nullptr && std::strlen(faceName) >= kFaceNameSize))
        return ZKFAIL_OVERFLOW;
    if (faceName == nullptr) {
        // The standard faces need no entry.
        if (family != ZKFACE_ROMAN && family != ZKFACE_HELVETICA && family != ZKFACE_COURIER)
            return ZKFAIL_INVALID_FONT;
        *faceId = static_cast<uint8_t>(family);
        return ZKSUCCESS;
    }
    ZKICOMPDOC *document = c->document;
    std::vector<FontEntry> entries;
    VBLOCKID old{};
    uint32_t status = firstTable(document->note, &entries, &old);
    if (status != ZKSUCCESS) return status;
    for (const FontEntry &e : entries)
        if (e.family == family && strcasecmp(e.name, faceName) == 0) {
            *faceId = e.face;
            return ZKSUCCESS;
        }
    uint32_t face = 0;
    status = freeFace(document->note, &face);
    if (status != ZKSUCCESS) return status;
    if (face == 0) return ZKFAIL_OVERFLOW;
    FontEntry added{static_cast<uint8_t>(face), static_cast<uint8_t>(family), {}};
    std::memcpy(added.name, faceName, std::strlen(faceName));
    entries.push_back(added);
    const std::vector<unsigned char> record = encodeTable(entries);
    VSTATUS st = VSFItemAppend(document->note, 0, kItem, kItemLength, VTYPE_COMPOSITE,
                               record.data(), static_cast<uint32_t>(record.size()));
    if (st == VNOERROR && old.pool != 0) st = VSFItemDeleteByBLOCKID(document->note, old);
    if (st != VNOERROR) return st & 0x3FFFu;
    document->modified = 1;
    *faceId = static_cast<uint8_t>(face);
    return ZKSUCCESS;
}

}  // namespace

extern "C" {

ZKSTATUS ZKCompositeGetFont(ZKHANDLE composite, uint8_t faceId, uint32_t *family, char *faceName) {
    return ZKICallBoundary([&]() -> uint32_t {
        if (family != nullptr) *family = 0;
        if (faceName != nullptr) faceName[0] = '\0';
        ZKICompositeCall call(composite);
        if (!call) return call.status();
        if (faceName == nullptr) return call.fail(ZKFAIL_NULL_PARAMETER);
        COMPOSITE *c = call.find();
        if (c == nullptr) return call.status();
        if (faceId < ZKFACE_USERDEF_MIN) {
            if (family != nullptr) *family = faceId;
            return ZKSUCCESS;
        }
        bool found = false;
        const uint32_t status =
            eachTable(c->document->note, [&](const std::vector<FontEntry> &table) {
                for (const FontEntry &e : table)
                    if (e.face == faceId) {
                        if (family != nullptr) *family = e.family;
                        std::memcpy(faceName, e.name, std::strlen(e.name) + 1);
                        found = true;
                        return false;
                    }
                return true;
            });
        if (status != ZKSUCCESS) return ZKError(status);
        return found ? ZKSUCCESS : ZKError(ZKFAIL_INVALID_FONT);
    });
}

ZKSTATUS ZKCompositePutFont(ZKHANDLE composite, uint32_t family, const char *faceName,
                            uint8_t *faceId) {
    return ZKICallBoundary([&]() -> uint32_t {
        if (faceId != nullptr) *faceId = 0;
        ZKICompositeCall call(composite);
        if (!call) return call.status();
        if (faceId == nullptr) return call.fail(ZKFAIL_NULL_PARAMETER);
        COMPOSITE *c = call.find();
        if (c == nullptr) return call.status();
        const uint32_t status = putFont(c, family, faceName, faceId);
        return status == ZKSUCCESS ? ZKSUCCESS : ZKError(status);
    });
}

}  // extern "C"
