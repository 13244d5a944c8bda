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
};

// Takes every note of `source` saved or deleted since the destination's history says into
// `destination`: a note the destination lacks is added, one it holds is replaced when the source's
// originator id is newer (higher sequence number, then later sequence time; a tie of two saves at
// the same moment is broken by the content, alike on both sides); deletion stubs are
// carried like notes (unless the source's replication settings say not to send deletions). The
// note's class, flags, originator id, items and objects arrive byte for byte (only an object id
// that another note of the destination holds is renumbered, in the items too). Each note is stored
// on its own (a note that cannot be stored is counted as failed and the others still go); when
// every note went, the history moves up to the source's stamp at the start. The first failure is
// returned after all notes were tried.
VSTATUS transferChanges(const Replica &source, const Replica &destination, DirectionCounts &counts);

}  // namespace vantra::replication
