// The ID the process runs under ("the ID in use"). The setting "ServerKeyFileName" (a server's
// settings) or else "KeyFileName" (a client's) names its file; a relative path is taken from
// the data directory. Its password comes, in this order, from the file named by the setting
// "KeyFilePasswordFile" (its first line; the file must belong to the process's user and be
// closed to everyone else, mode 0600 or 0400), from the environment variable
// VANTRA_ID_PASSWORD, or is empty (an ID created without password). The password itself is never
// a setting, so it is never stored in the clear in the settings file.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "identity/id_file.h"

namespace vantra::identity {

inline constexpr const char *kServerKeyFileSetting = "ServerKeyFileName";
inline constexpr const char *kKeyFileSetting = "KeyFileName";
inline constexpr const char *kPasswordFileSetting = "KeyFilePasswordFile";
inline constexpr const char *kPasswordVariable = "VANTRA_ID_PASSWORD";

// The resolved path of the ID in use; nothing when no setting names one, empty when the name
// leaves the data directory.
std::optional<std::string> idInUsePath();

// The status for a failure to read the ID in use's file: a file that is missing or cannot be read
// gives VERR_ID_FILE_MISSING (not the VERR_NOEXIST a caller would take for its database).
VSTATUS idFileStatus(VSTATUS status);

// The canonical name the process acts under: the ID in use's name (read from the file's public
// part, cached while the file is unchanged), else the setting "ServerName", else "KeyFileOwner",
// canonicalised. VERR_ID_NO_ID when nothing names an identity; VERR_ID_FILE_MISSING or
// VERR_ID_BAD_FILE when the named ID file cannot be read; VERR_NOT_INITIALIZED before start.
VSTATUS processUserName(std::string &name);

// The digest of the ID in use's password, from the sources above. VERR_ID_PASSWORD_FILE when the
// password file is missing, unreadable, not the user's own or open to others.
VSTATUS idInUsePassword(SecretBytes &digest);

// Reads a password file: its first line (without CR/LF) and a NUL into `text`, in secret memory.
// VERR_ID_PASSWORD_FILE when the file is missing, unreadable, not a regular file, not owned by
// the process's user, open to group or others, or its line is longer than kMaxPasswordBytes.
VSTATUS readPasswordFile(const std::string &path, SecretBytes &text);

// Opens the ID in use with its password. The opened ID is kept (its keys in locked memory) while
// the file and the password stay the same, so Argon2id runs once per process; a wrong password is
// remembered the same way. VERR_ID_NO_ID when no setting names an ID file.
VSTATUS loadIdInUse(std::shared_ptr<const OpenedId> &out);

// Drops what is kept (names, opened keys), wiping the keys.
void forgetIdInUse();

}  // namespace vantra::identity
