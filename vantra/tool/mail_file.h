// vtool mail create-file (mail_file_create.cpp).
#pragma once

#include "prologue.h"
#include "vantra/vtypes.h"

namespace vtool {

// Creates the mail file args[0] for "--owner NAME"; `usage` is the family's usage text.
int mailCreateFile(const char *usage, const Args &args);

// Stores the mail forms ("Memo", "Reply", "NonDelivery Report") in a new mail file.
VSTATUS storeMailForms(VHANDLE db);

}  // namespace vtool
