// The actions of "vtool doc", one file each.
#pragma once

#include "prologue.h"

namespace vtool {

// The usage text of the family, for the actions' own usage errors.
const char *docUsage();

int docPut(const Args &args);
int docShow(const Args &args);
int docList(const Args &args);
int docDelete(const Args &args);
int docCopy(const Args &args);

}  // namespace vtool
