// The actions of "vtool doc", one file each.
#pragma once

#include "prologue.h"
#include "vantra/vtypes.h"

namespace vtool {

// The usage text of the family, for the actions' own usage errors.
const char *docUsage();

// Prints an open note's information and items (as "doc show" does); 0, else the exit status.
int printNote(VHANDLE note);

int docPut(const Args &args);
int docShow(const Args &args);
int docList(const Args &args);
int docDelete(const Args &args);
int docCopy(const Args &args);

}  // namespace vtool
