/*
 * Packs a file object record and its name into one item value and unpacks it again. Both
 * directions rely on the same layout: a type word stored low byte first, the canonical record,
 * then the name without a terminator.
 */
#include "attach/file_object.h"

#include <algorithm>

#include "vantra/vnote.h"
#include "vantra/vods.h"
#include "vantra/vstatus.h"

namespace vantra::attach {

std::vector<unsigned char> fileObjectValue(VFILEOBJECT record, std::string_view name) {
    const std::size_t fixed = ODSLength(ODS_FILEOBJECT);
    // The field has 16 bits, so the caller must keep the name within kMaxFileName.
    record.fileNameLength = static_cast<uint16_t>(name.size());
    std::vector<unsigned char> value(2 + fixed + name.size());
    value[0] = static_cast<unsigned char>(VTYPE_OBJECT);
    value[1] = static_cast<unsigned char>(VTYPE_OBJECT >> 8);
    void *at = value.data() + 2;
    ODSWriteMemory(&at, ODS_FILEOBJECT, &record, 1);
    std::copy(name.begin(), name.end(), value.begin() + static_cast<std::ptrdiff_t>(2 + fixed));
    return value;
}

VSTATUS readFileObject(std::span<const unsigned char> value, VFILEOBJECT &record,
                       std::string_view &name) {
    if (value.size() < 2 || (value[0] | (value[1] << 8)) != VTYPE_OBJECT) return VERR_ITEM_TYPE;
    const std::size_t fixed = ODSLength(ODS_FILEOBJECT);
    // The object type comes first: an object of another type is no file, whatever its length.
    if (value.size() >= 4 && (value[2] | (value[3] << 8)) != VOBJECT_FILE) return VERR_ITEM_TYPE;
    if (value.size() < 2 + fixed) return VERR_OBJECT_BAD;
    const void *at = value.data() + 2;
    VSTATUS st = ODSReadMemory(&at, ODS_FILEOBJECT, &record, 1);
    if (st != VNOERROR) return st;
    // The size check above keeps this subtraction from wrapping below zero. Bytes after the name
    // are accepted and ignored.
    if (record.header.objectId == 0 || record.fileNameLength > value.size() - 2 - fixed)
        return VERR_OBJECT_BAD;
    // The name is a view into `value`, so it is valid no longer than that buffer.
    name = {reinterpret_cast<const char *>(value.data() + 2 + fixed), record.fileNameLength};
    return VNOERROR;
}

}  // namespace vantra::attach
