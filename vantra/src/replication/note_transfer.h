// One direction of replication: the changes of a source database since the destination last took
// them, merged into the destination by universal id.
#pragma once

#include <cstdint>
#include <string>

#include "store/db_file.h"
#include "store/header.h"
#include "vantra/vtypes.h"

namespace vantra::replication {

// A database taking part in replication.
struct Replica {
    store::DbFileRef file;
    std::string path;  // absolute; with the database id it names the source in the history
    store::Header header;
};

struct DirectionCounts {
    uint32_t added = 0;
    uint32_t updated = 0;
    uint32_t deleted = 0;
    uint32_t bytes = 0;  // item tables and object data copied (saturating)
    uint32_t failed = 0;
    // Notes passed over because the identity may not read them in the source (its level or their
    // Readers items), or may not store them in the destination, and damaged notes: they were not
    // taken, so the history stays below the first of them and a later run tries them again.
    uint32_t withheld = 0;
};

// Takes every note of `source` saved or deleted since the destination's history says into
// `destination`: a note the destination lacks is added, one it holds is replaced when the source's
// originator id is newer (higher sequence number, then later sequence time; a tie of two saves at
// the same moment is broken by the content, alike on both sides); deletion stubs are
// carried like notes (unless the source's replication settings say not to send deletions). The
// note's class, flags, originator id, items and objects arrive byte for byte (only an object id
// that another note of the destination holds is renumbered, in the items too). Each note is stored
// on its own (a note that cannot be stored is counted as failed and the others still go); when
// every note went, the history moves up to the source's stamp at the start, and up to just below
// the first withheld note when some were withheld (they are never recorded as taken). The first
// failure is returned after all notes were tried. An identity with No Access to either database
// gets VERR_ACL_NO_ACCESS before anything is read. `full` reads every note of the source whatever
// the history says (a replica that lost notes is completed again).
VSTATUS transferChanges(const Replica &source, const Replica &destination, bool full,
                        DirectionCounts &counts);

}  // namespace vantra::replication
