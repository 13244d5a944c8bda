// The log of the writes to a view's stored rows. Each write (a pass) is numbered and keeps the
// rows it replaced as they were before it, so a collection whose snapshot shows an earlier state
// of the rows (another collection or another process wrote them since) corrects it by the notes
// those passes changed, instead of reading every row again. Only the latest passes are kept; a
// snapshot older than the log is built afresh, and so is one whose passes do not lead from its
// state to the rows' (a build, or a writer that keeps no log, came between). Every statement
// text is a constant of this unit; the callers hold the file's transaction (a write transaction
// for the writes).
#pragma once

#include <cstdint>
#include <vector>

#include "store/sqlite_conn.h"
#include "views/index/entry_compute.h"

namespace vantra::views {

// The log keeps at least this many rows (and passes) of a view, and more for a large view.
inline constexpr int64_t kLeastRowsLogged = 4096;

// Opens a pass that takes the view's rows from stamp `stampFrom` (-1 for a build, which follows
// no earlier state) to `stampTo`; `pass` receives its number, above every earlier one.
VSTATUS beginLoggedPass(store::Connection &connection, int64_t viewId, int64_t stampFrom,
                        int64_t stampTo, int64_t &pass);

// Logs the note's stored rows as they are before the pass changes them; `logged` grows by the
// rows logged.
VSTATUS logNoteBefore(store::Connection &connection, int64_t viewId, int64_t pass, NOTEID id,
                      int64_t &logged);

// Closes the pass that logged `logged` rows, and drops the oldest passes of the view while more
// than twice `keep` rows and passes are logged, keeping the latest `keep`.
VSTATUS endLoggedPass(store::Connection &connection, int64_t viewId, int64_t pass, int64_t logged,
                      int64_t keep);

// Drops the view's whole log (a build starts it again).
VSTATUS dropViewLog(store::Connection &connection, int64_t viewId);

// A note some passes changed, with its entries before the first of them.
struct NoteBefore {
    NOTEID id = 0;
    std::vector<IndexEntry> entries;
};

// The notes the passes after `since` changed, with their entries as they were at pass `since`
// (stamp `sinceStamp`), in `out`, when those passes lead one after another from there to pass
// `now` at stamp `nowStamp`; `whole` false (and `out` empty) when they do not.
VSTATUS notesChangedSince(store::Connection &connection, int64_t viewId, int64_t since,
                          int64_t sinceStamp, int64_t now, int64_t nowStamp, bool &whole,
                          std::vector<NoteBefore> &out);

}  // namespace vantra::views
