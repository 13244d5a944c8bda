// The index engine's state of an open collection, for the engine's own calls and its tests.
#pragma once

#include <memory>

#include "views/collection.h"
#include "views/index/index_engine.h"

namespace vantra::views {

// The engine state behind a collection (null for a collection made elsewhere). The caller holds
// the collection's mutex.
std::shared_ptr<IndexState> indexStateOf(Collection &collection);

// What the collection's last open or update did.
VSTATUS collectionIndexStats(VHANDLE collection, IndexStats &stats);

}  // namespace vantra::views
