// What the older record layouts of every design kind share: filling a record of the older or the
// oldest layout, which differ only in the sizes of their name fields. The interface versions
// below which callers exchange them are the session's (zksess/session.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "avzapi.h"
#include "zkmeta/design.h"
#include "zktext/kmbcs_split.h"

// The name fields of the oldest callers (ZKI_VERSION_LONG_NAMES, zksess/session.h).
inline constexpr std::size_t ZKI_OLDEST_NAME = 66;
inline constexpr std::size_t ZKI_OLDEST_MENU = 33;

#if defined(_WIN32)
#pragma pack(push, 1)
#endif
// A listing entry of views and agents: the current one without the private mark.
template <std::size_t Name, std::size_t Menu>
struct ZKIOLDSUMMARY {
    uint32_t noteId;
    uint32_t hidden;
    char name[Name];
    char menuName[Menu];
    char cascadeName[Menu];
};
#if defined(_WIN32)
#pragma pack(pop)
#endif

using ZKIOLDERSUMMARY = ZKIOLDSUMMARY<ZKMAXLEN_DESIGN_NAME, ZKMAXLEN_MENU_NAME>;
using ZKIOLDESTSUMMARY = ZKIOLDSUMMARY<ZKI_OLDEST_NAME, ZKI_OLDEST_MENU>;
static_assert(sizeof(ZKIOLDERSUMMARY) == 268 && sizeof(ZKIOLDESTSUMMARY) == 140);

// The size of the caller's listing entry of the older layout of its version.
inline std::size_t ZKIOlderSummarySize(uint32_t version) {
    return version < ZKI_VERSION_LONG_NAMES ? sizeof(ZKIOLDESTSUMMARY) : sizeof(ZKIOLDERSUMMARY);
}

// Runs `work` on the caller's record as the layout `Record<name size, menu size>` its version
// has.
template <template <std::size_t, std::size_t> class Record, class Work>
auto ZKIWithOlderLayout(uint32_t version, void *record, Work &&work) {
    if (version < ZKI_VERSION_LONG_NAMES)
        return work(*static_cast<Record<ZKI_OLDEST_NAME, ZKI_OLDEST_MENU> *>(record));
    return work(*static_cast<Record<ZKMAXLEN_DESIGN_NAME, ZKMAXLEN_MENU_NAME> *>(record));
}

// Copies `text` (null: nothing) into a name field, cut to fit on a character boundary.
template <std::size_t N>
void ZKICopyIntoField(char (&field)[N], const char *text) {
    if (text != nullptr) ZKICopyTextCut(field, text, N - 1);
}

// The first checks of an older record of a design kind: its title built from its three names
// (any failure ZKFAIL_BAD_FORMAT, as older callers were told) and no note of the kind taking it
// (ZKFAIL_DUPLICATE).
template <class Record>
uint32_t ZKIOlderTitleCheck(SESSION *session, const DATABASE *database, uint32_t kind,
                            const Record &record) {
    if (ZKIDesignNoteMakeName(record.name, record.menuName, record.cascadeName, session->scratch) !=
        ZKSUCCESS)
        return ZKFAIL_BAD_FORMAT;
    if (_ZKIDesignNoteIsVIFNameUnique(session, database, kind, record.name, record.menuName,
                                      record.cascadeName) == 0)
        return ZKFAIL_DUPLICATE;
    return ZKSUCCESS;
}

// Fills the caller's listing entry of the older layout of its version (cleared) from a current
// entry of the same fields with the private mark.
template <class Current>
void ZKICopySummaryToOld(uint32_t version, void *old, const Current *current) {
    ZKIWithOlderLayout<ZKIOLDSUMMARY>(version, old, [&](auto &entry) {
        entry.noteId = current->noteId;
        entry.hidden = current->hidden;
        ZKICopyIntoField(entry.name, current->name);
        ZKICopyIntoField(entry.menuName, current->menuName);
        ZKICopyIntoField(entry.cascadeName, current->cascadeName);
    });
}
