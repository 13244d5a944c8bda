// vtool mail create-file (mail_file_create.cpp).
#pragma once

#include "prologue.h"

namespace vtool {

// Creates the mail file args[0] for "--owner NAME"; `usage` is the family's usage text.
int mailCreateFile(const char *usage, const Args &args);

}  // namespace vtool
