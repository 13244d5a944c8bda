// Building and updating a database's full-text index. An update reads only the notes saved or
// deleted since the stamp key the index is up to date with (documents changed: their rows are
// replaced; deletion stubs and notes that stopped being documents: their rows go) and looks for
// indexed documents whose notes vanished without a stub. Work is committed in batches, so other
// users of the database wait for one batch at most; a run cut short leaves the old stamp key and
// the next run does the rest again.
#pragma once

#include <cstdint>
#include <string>

#include "store/db_file.h"
#include "vantra/vtypes.h"

namespace vantra::fulltext {

struct IndexStatistics {
    uint32_t added = 0;
    uint32_t updated = 0;
    uint32_t deleted = 0;
    uint32_t bytes = 0;  // UTF-8 bytes of text indexed (saturates at 2^32 - 1)
};

// Options: 2 builds the index afresh; 8 stems words. A stemming choice or stop-word list other
// than the index's also builds it afresh.
VSTATUS runIndex(store::DbFile &file, uint32_t options, const std::string &stopWords,
                 IndexStatistics &statistics);

}  // namespace vantra::fulltext
