// The bytes a note signature covers. A signature must survive everything the platform does to a
// note without changing its content: saving (which keeps "$UpdatedBy"), copying into another
// database and replication (which may give an attached object a new object id), conflict
// handling. So the signed form is built from the items alone, in an order that does not depend
// on where items sit in the note:
//   "VNSG", u16 format 1, u16 note class (without the default bit, which moves between notes),
//   TIMEDATE signing time, u32 item count, then per item, sorted by lower-cased name (items of
//   one name in item order): u16 item flags, u16 name length + name, u32 value length + value
//   (type word first; an object item's object id is written as 0).
// Left out are the platform's bookkeeping items (isBookkeepingItem).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "note/note.h"
#include "vantra/vtypes.h"

namespace vantra::signature {

inline constexpr std::string_view kSignatureItem = "$Signature";

// True for items a signature never covers: "$Signature" itself, "$UpdatedBy" (the platform adds
// every saver), "$Revisions" (save history) and every item whose name starts with "$Conflict"
// (set and cleared by conflict handling). Names are compared without regard to case.
bool isBookkeepingItem(std::string_view name);

// The signed form at `signedAt` of the items the note's next save stores (note::storedItemTable:
// an encrypted note's sealed items as their "$Seal", so a signature made on the decrypted note
// verifies on the stored one). Call it with the note's mutex held; the table's failure is
// returned.
VSTATUS signedForm(note::Note &note, const TIMEDATE &signedAt, std::vector<unsigned char> &form);

}  // namespace vantra::signature
