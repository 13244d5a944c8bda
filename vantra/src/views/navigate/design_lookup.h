// Finding a design note by title straight from the database's notes (no index is needed): the
// work of VIFFindDesignNote and VIFFindPrivateDesignNote.
//
// Shared notes are those of the asked class without the private bit (the default bit is
// allowed). Private notes are of class | 0x1000 and owned by the ID in use: an entry of their
// "$Readers" item (written with the owner's name when a personal design note is made) names the
// ID in use's canonical name, compared in canonical form without regard to case. When several
// notes match, the best match of matchTitle wins (whole title, then name, then another element),
// then the oldest note (lowest note id).
#pragma once

#include <cstdint>
#include <string_view>

#include "vantra/vtypes.h"

namespace vantra::views::navigate {

inline constexpr const char *kOwnerItem = "$Readers";

// VERR_NOT_FOUND (0x404) when no note matches; VERR_BAD_PARAM for a class without any class bit.
VSTATUS findDesignNote(VHANDLE db, std::string_view name, uint16_t noteClass, bool privateNote,
                       NOTEID &noteId);

}  // namespace vantra::views::navigate
