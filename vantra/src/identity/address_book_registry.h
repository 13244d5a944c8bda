// The address book as a certificate registry: the "Certificate" item (a chain in text form) of
// the person or server document whose "FullName" or "ServerName" is the name. Like every
// registry answer it is only a claim until verified (lookupVerified).
#pragma once

#include "identity/cert_registry.h"

namespace vantra::identity {

class AddressBookCertificateRegistry : public CertificateRegistry {
  public:
    VSTATUS lookup(std::string_view name, CertificateChain &out) const override;
};

}  // namespace vantra::identity
