// The "$FILE" items of a note that hold a file attachment: an object item whose value is a file
// object record (canonical) followed by the file's name.
#pragma once

#include <cstdint>

#include "vantra/vtypes.h"

// A file object record read from a "$FILE" value, in host order.
struct ZKIFILEOBJECT {
    uint16_t hostType;
    uint16_t compression;
    uint32_t fileSize;
    TIMEDATE created;
    TIMEDATE modified;
    const char *name;  // into the locked value; not NUL-terminated
    uint16_t nameLength;
};

// One step of a walk over a note's file attachments.
struct ZKIATTACHMENT {
    VBLOCKID item;
    ZKIFILEOBJECT file;
};

extern "C" {

// Calls `visit` for each file attachment of the note in item order, with its value locked; a
// non-zero answer ends the walk. Returns 0 at the end of the items, or the platform's status.
uint32_t ZKIEachAttachment(VHANDLE note, bool (*visit)(const ZKIATTACHMENT &, void *),
                           void *context);
// Finds the attachment whose file name equals `name` (`length` bytes, letter case aside).
// *found is false when there is none; returns 0 or the platform's status.
uint32_t ZKIFindAttachment(VHANDLE note, const char *name, uint32_t length, VBLOCKID *item,
                           bool *found);
// Copies every "$FILE" item of the source note, of any type, into the destination, in order.
// Returns 0 or the first platform status.
uint32_t CopyAllFilesBetweenDocs(VHANDLE source, VHANDLE destination);

}  // extern "C"
