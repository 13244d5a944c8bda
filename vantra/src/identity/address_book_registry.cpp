/*
 * Parses the certificate text found by addressBookCertificate into a chain and hands it out only
 * if its holder is the name asked for.
 */
#include "identity/address_book_registry.h"

#include <new>

#include "identity/address_book.h"
#include "identity/id_names.h"
#include "vantra/vstatus.h"

namespace vantra::identity {

VSTATUS AddressBookCertificateRegistry::lookup(std::string_view name, CertificateChain &out) const {
    try {
        std::string text;
        VSTATUS status = addressBookCertificate(name, text);
        if (status != VNOERROR) return status;
        if (text.empty()) return VERR_ID_CERT_NOT_FOUND;
        CertificateChain chain;
        if ((status = CertificateChain::fromText(text, chain)) != VNOERROR) return status;
        // A document can carry a chain whose holder differs from the document's own name.
        if (chain.empty() || !sameName(chain.holder().subject, name)) return VERR_ID_BAD_CERT;
        out = std::move(chain);
        return VNOERROR;
    } catch (const std::bad_alloc &) {
        return VERR_MEMORY;
    }
}

}  // namespace vantra::identity
