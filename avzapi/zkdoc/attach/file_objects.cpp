// Reading the file object records of "$FILE" items, each checked against its value's length.
#include "zkdoc/attach/file_objects.h"

#include <strings.h>

#include <cstring>

#include "vantra/vattach.h"
#include "vantra/vmem.h"
#include "vantra/vnote.h"
#include "vantra/vstatus.h"
#include "zkconst.h"

namespace {

// Fixed part only; the file's name follows directly after it, and the value's type word before it
// is not included.
constexpr uint32_t kRecordLength = 36;  // the canonical file object record

// Put together byte by byte, low byte first, so the result depends neither on the host's byte
// order nor on alignment: 0x34 0x12 gives 0x1234.
uint16_t get16(const unsigned char *p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t get32(const unsigned char *p) {
    return get16(p) | (static_cast<uint32_t>(get16(p + 2)) << 16);
}
TIMEDATE getTime(const unsigned char *p) {
    return {{get32(p), get32(p + 4)}};
}

// The file object of a value (type word first, `length` bytes with it); false when the value is
// no whole file object record.
bool readFileObject(const unsigned char *value, uint32_t length, ZKIFILEOBJECT *file) {
    // The length is tested first so that the reads below stay inside the value: 2 bytes of type
    // word and 36 of record make 38 the minimum.
    if (length < 2 + kRecordLength || get16(value) != VTYPE_OBJECT) return false;
    const unsigned char *record = value + 2;
    if (get16(record) != VOBJECT_FILE) return false;
    const uint16_t nameLength = get16(record + 6);
    // The name must lie wholly inside the value as well: a name of 10 bytes needs a length of at
    // least 48. Extra bytes after it are accepted.
    if (2u + kRecordLength + nameLength > length) return false;
    *file = {get16(record + 8),
             get16(record + 10),
             get32(record + 16),
             getTime(record + 20),
             getTime(record + 28),
             reinterpret_cast<const char *>(record + kRecordLength),
             nameLength};
    return true;
}

}  // namespace

extern "C" {

uint32_t ZKIEachAttachment(VHANDLE note, bool (*visit)(const ZKIATTACHMENT &, void *),
                           void *context) {
    VBLOCKID item{};
    VBLOCKID value{};
    uint32_t length = 0;
    VSTATUS status = VSFItemInfo(note, "$FILE", 5, &item, nullptr, &value, &length);
    while (status == VNOERROR) {
        const auto *bytes =
            static_cast<const unsigned char *>(OSLockObject(value.pool)) + value.offset;
        ZKIATTACHMENT attachment{item, {}};
        bool stop = false;
        // A "$FILE" item that holds something else is passed over without a visit and does not end
        // the walk.
        if (readFileObject(bytes, length, &attachment.file)) stop = visit(attachment, context);
        // Unlocked only after the visit, because the name pointer in the record leads into this
        // value; it is done before the stop test so that both ways out release the lock.
        OSUnlockObject(value.pool);
        if (stop) return ZKSUCCESS;
        status = VSFItemInfoNext(note, item, "$FILE", 5, &item, nullptr, &value, &length);
    }
    // Running out of items is the normal end, so a note without any "$FILE" item also gives
    // success.
    return VERR(status) == VERR_ITEM_NOT_FOUND ? ZKSUCCESS : VERR(status);
}

uint32_t ZKIFindAttachment(VHANDLE note, const char *name, uint32_t length, VBLOCKID *item,
                           bool *found) {
    struct Search {
        const char *name;
        uint32_t length;
        VBLOCKID item;
        bool found;
    } search{name, length, {}, false};
    // The lambda captures nothing, as it has to convert to a plain function pointer; name and
    // result travel through the context.
    const uint32_t status = ZKIEachAttachment(
        note,
        [](const ZKIATTACHMENT &a, void *context) {
            auto *s = static_cast<Search *>(context);
            // Equal lengths are required first. That keeps the comparison inside the unterminated
            // name and stops "a" from matching "ab".
            s->found =
                a.file.nameLength == s->length && strncasecmp(a.file.name, s->name, s->length) == 0;
            if (s->found) s->item = a.item;
            return s->found;
        },
        &search);
    *found = search.found;
    *item = search.item;
    return status;
}

uint32_t CopyAllFilesBetweenDocs(VHANDLE source, VHANDLE destination) {
    VBLOCKID item{};
    VSTATUS status = VSFItemInfo(source, "$FILE", 5, &item, nullptr, nullptr, nullptr);
    while (status == VNOERROR) {
        // Items are copied without reading their record, so values that readFileObject would
        // reject are copied too. A failure ends the loop, and the copies already made stay in the
        // destination.
        if (const VSTATUS copied = VSFItemCopy(destination, item); copied != VNOERROR)
            return VERR(copied);
        status = VSFItemInfoNext(source, item, "$FILE", 5, &item, nullptr, nullptr, nullptr);
    }
    return VERR(status) == VERR_ITEM_NOT_FOUND ? ZKSUCCESS : VERR(status);
}

}  // extern "C"
