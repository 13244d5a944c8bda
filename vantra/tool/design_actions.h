// The actions of "vtool design", one file each, and what they share.
#pragma once

#include "prologue.h"
#include "tool_common.h"
#include "vantra/vtypes.h"

namespace vtool {

const char *designUsage();

// The view or folder called `name` (host text: title or alias) in `db`; 0, else the exit status
// after a message.
int findDesign(VHANDLE db, const char *name, NOTEID &id);

// Opens the database args[0] and finds its view or folder args[1]; 0, else the exit status.
int openDesign(const Args &args, DbHandle &db, NOTEID &id);

int designCreate(const Args &args);
int designShow(const Args &args);
int designList(const Args &args);
int designDelete(const Args &args);
int designFolderAdd(const Args &args);
int designFolderRemove(const Args &args);

}  // namespace vtool
