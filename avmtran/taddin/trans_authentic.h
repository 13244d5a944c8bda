// Whether the task may put the server's signature on a transaction document as it stands.
#ifndef AVMTRAN_TADDIN_TRANS_AUTHENTIC_H
#define AVMTRAN_TADDIN_TRANS_AUTHENTIC_H

#include "zkbase.h"

// True when the document's signature verifies and its signer is this server (a document the
// task recorded or made itself) or the requester the task recorded in LastUpdatedBy when it
// first accepted the request.
bool TransDocumentAuthentic(ZKHANDLE document, const char *thisServer);

#endif
