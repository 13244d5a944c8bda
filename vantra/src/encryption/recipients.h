// Whom a document is encrypted for. The names come from the note's items "SecretEncryptionKeys"
// and "PublicEncryptionKeys" (text or text list; this platform has no shared secret keys, so a
// key name is the name of a person or server and its encryption key is the one its certificate
// gives). Without any name the document is encrypted for the ID in use alone. The certificate of
// a name comes from the address book ("names.vsf": the person or server document's
// "Certificate"), else from the certificate registry ("certs" in the data directory), and must
// verify now against the ID in use's organisation certifier: a certificate nobody trusted
// issued never receives a document key.
#pragma once

#include <string>
#include <vector>

#include "identity/certificate.h"
#include "note/note.h"

namespace vantra::encryption {

// The entries of the note's key items, blanks trimmed, empty entries left out. Call it with the
// note's mutex held.
std::vector<std::string> recipientNames(const note::Note &note);

// The X25519 keys of the names (the ID in use's own for no names). VERR_ID_NO_ID without an ID
// in use, VERR_ID_CERT_NOT_FOUND for a name without certificate, VERR_ID_CERT_AMBIGUOUS, and the
// chain's status when a certificate does not verify. VERR_BAD_NAME for a name that is no name.
VSTATUS recipientKeys(const std::vector<std::string> &names,
                      std::vector<identity::BoxPublicKey> &keys);

}  // namespace vantra::encryption
