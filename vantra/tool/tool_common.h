// What several vtool commands share: reading numbers and note references from arguments, the
// texts of ids and times, handles closed at the end of a scope, and the translation of text
// between the host (UTF-8) and the platform's stored character set.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kmbcs/kmbcs.h"
#include "vantra/vantra.h"

namespace vtool {

// Host text as stored (KMBCS), and stored text as shown on the host (UTF-8). Every text that
// goes from an argument into the platform, or from the platform to the output, passes here.
inline std::string stored(std::string_view host) {
    return vantra::toKmbcs(host);
}
inline std::string shown(std::string_view storedText) {
    return vantra::toNative(storedText);
}

// An unsigned number (decimal or 0x...) of at most `maximum`; nothing for other text.
std::optional<uint32_t> parseNumber(const char *text, uint32_t maximum);

// A file named on the command line, made absolute against the current directory (a path with a
// root, or on Windows a drive letter, is kept as it is).
std::string absolutePath(const std::string &path);

// A universal id as 32 hex digits, and back.
std::string unidText(const UNID &unid);
std::optional<UNID> parseUnid(const char *text);

// A note given as a note id (decimal or 0x...) or a universal id: its note id in `db`. Gives 0,
// else reports on stderr (naming `family`) and gives the exit status: 2 for text that is neither,
// 1 for a universal id the database does not hold.
int resolveNote(const char *family, VHANDLE db, const char *text, NOTEID &id);

// A time stamp as the platform shows it; "" for a stamp that is no time.
std::string stampText(const TIMEDATE &t);

// A stamp as ISO 8601 for machine-readable output: "2026-03-15T09:00:00.25Z" (GMT, the zone
// named), a date-only stamp "2026-03-15", a time-only one "09:00:00.25"; "" for the wildcard and
// for what is no stamp.
std::string isoStampText(const TIMEDATE &t);

// The key and the ISO 8601 stamp of a JSON object's field, or null when it has none.
class Json;
Json &isoField(Json &json, std::string_view name, const TIMEDATE &t);

// A replica or database id as 16 hex digits.
std::string replicaText(const TIMEDATE &id);

// A handle closed (or freed) by `Close` at the end of the scope.
template <VSTATUS (*Close)(VHANDLE)>
struct ScopedHandle {
    ScopedHandle() = default;
    ScopedHandle(const ScopedHandle &) = delete;
    ScopedHandle &operator=(const ScopedHandle &) = delete;
    ~ScopedHandle() {
        if (handle != VNULLHANDLE) Close(handle);
    }
    VHANDLE handle = VNULLHANDLE;
};

using DbHandle = ScopedHandle<VSFDbClose>;
using NoteHandle = ScopedHandle<VSFNoteClose>;
using MemHandle = ScopedHandle<OSMemFree>;

// Opens the database `path` (0), else reports and gives the exit status 1.
int openDb(const char *family, const char *path, DbHandle &db);

// Opens the database `path` and the note `noteText` in it (0), else reports and gives the exit
// status (1 for a failure, 2 for text that names no note).
int openNote(const char *family, const char *path, const char *noteText, DbHandle &db,
             NoteHandle &note);

}  // namespace vtool
