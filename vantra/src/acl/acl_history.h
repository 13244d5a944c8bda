// The history as callers read it: one text per change, "YYYY-MM-DD hh:mm:ss GMT WHO: WHAT".
#pragma once

#include <string>

#include "acl/acl_model.h"

namespace vantra::acl {

// The text of one history record ("(unnamed)" for a change by an ID without a name).
std::string changeText(const Change &change);

// The history block of ACLGetHistory: each text NUL-terminated and followed by one zero byte,
// so the next text starts 2 bytes after the end of the previous one. No history: handle 0.
VSTATUS historyBlock(const Acl &acl, VHANDLE &handle, uint16_t &count);

}  // namespace vantra::acl
