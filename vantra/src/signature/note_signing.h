// Signing a note with a given ID (VSFNoteSign signs with the ID in use; vtool sign with the ID
// file it is handed).
#pragma once

#include "identity/id_file.h"
#include "vantra/vtypes.h"

namespace vantra::signature {

// Signs the in-memory note behind the handle with `id`, replacing any earlier signature; the
// next VSFNoteUpdate stores it. VERR_ID_EXPIRED for an ID whose certificate is not valid now.
VSTATUS signNoteWith(VHANDLE note, const identity::OpenedId &id);

}  // namespace vantra::signature
