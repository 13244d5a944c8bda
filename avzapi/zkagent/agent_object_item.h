// The object items of agent notes: "$LeftToDo" of an old-format agent and "$AssistRunInfo" of a
// new-format one name an object of the database by a canonical object descriptor.
#pragma once

#include <cstdint>

#include "vantra/vattach.h"
#include "vantra/vtypes.h"

extern "C" {

// The descriptor of the first item `name` of the open note. *isObject is false (and the result
// 0) when the item holds no whole object descriptor; the platform's error number when the note
// has no such item.
uint32_t ZKIAgentReadObjectItem(VHANDLE note, const char *name, VOBJECTDESCRIPTOR *descriptor,
                                bool *isObject);

}  // extern "C"
