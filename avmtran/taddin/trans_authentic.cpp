// The authenticity test the retry pass makes before it signs a document.
#include "taddin/trans_authentic.h"

#include "taddin/trans_items.h"
#include "vantra/vsecurity.h"
#include "zkdocument.h"

// The signature must verify before either name is compared, so a signer's name alone proves
// nothing. A missing or empty LastUpdatedBy, or one longer than 127 characters, gives false, and
// an unset requester never matches.
bool TransDocumentAuthentic(ZKHANDLE document, const char *thisServer) {
    uint16_t note = 0;
    if (ZKDocumentGetVantraHandle(document, 0x40000000, &note) != 0) return false;
    char signer[VSEC_NAME_SIZE] = "";
    if (VSFNoteVerifySignature(note, nullptr, nullptr, signer, nullptr) != VNOERROR) return false;
    if (NamesMatch(signer, thisServer)) return true;
    char requester[128] = "";
    if (FetchTextItem(document, "LastUpdatedBy", requester, sizeof requester) != 0) return false;
    return requester[0] != '\0' && NamesMatch(signer, requester);
}
