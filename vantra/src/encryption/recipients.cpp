/*
 * Turns the names in a note's key items into the public keys its document key is sealed to.
 * recipientNames gathers the names as written; recipientKeys makes each canonical and takes the
 * key from the ID in use or from a verified certificate. One name that fails ends the call, so a
 * document is not encrypted for only part of its list.
 */
#include "encryption/recipients.h"

#include <new>

#include "encryption/document_seal.h"
#include "identity/address_book_registry.h"
#include "identity/cert_registry.h"
#include "identity/id_file.h"
#include "identity/id_in_use.h"
#include "identity/id_names.h"
#include "identity/signing.h"
#include "note/text_list.h"
#include "vantra/vnames.h"
#include "vantra/vstatus.h"
#include "vantra/vtime.h"

namespace vantra::encryption {

namespace {

// The result points into the given text. A blank entry becomes empty, and recipientNames drops it.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// Gives names one form to compare and look up: "Ann/Acme" becomes "CN=Ann/O=Acme". After a failure
// out is unchanged.
VSTATUS canonical(const std::string &name, std::string &out) {
    char buffer[256];
    uint16_t length = 0;
    VSTATUS st = DNCanonicalize(0, nullptr, name.c_str(), buffer, sizeof buffer, &length);
    if (st != VNOERROR) return st;
    out.assign(buffer, length);
    return VNOERROR;
}

// The certificate of `name`, from the address book, else from the certificate files, verified.
VSTATUS verifiedKey(const std::string &name, const identity::TrustedCertifier &trusted,
                    identity::BoxPublicKey &key) {
    TIMEDATE now{};
    OSCurrentTIMEDATE(&now);
    identity::CertificateChain chain;
    VSTATUS st = identity::lookupVerified(identity::AddressBookCertificateRegistry(), name, trusted,
                                          now, chain);
    // Only a missing certificate leads on to the files. One that is found but refused ends the
    // lookup, so a file cannot replace it.
    if (st == VERR_ID_CERT_NOT_FOUND) {
        const std::string directory = identity::FileCertificateRegistry::defaultDirectory();
        if (!directory.empty())
            st = identity::lookupVerified(identity::FileCertificateRegistry(directory), name,
                                          trusted, now, chain);
    }
    if (st != VNOERROR) return st;
    key = chain.holder().boxKey;
    return VNOERROR;
}

}  // namespace

std::vector<std::string> recipientNames(const note::Note &note) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < note.itemSlots(); ++i) {
        const note::Item &item = note.item(i);
        if (item.deleted || (!note::sameName(item.name, kSecretKeysItem) &&
                             !note::sameName(item.name, kPublicKeysItem)))
            continue;
        std::vector<std::string_view> entries;
        if (!note::textEntries(item.bytes(), entries)) continue;
        for (std::string_view entry : entries)
            if (!trimmed(entry).empty()) names.emplace_back(trimmed(entry));
    }
    return names;
}

VSTATUS recipientKeys(const std::vector<std::string> &names,
                      std::vector<identity::BoxPublicKey> &keys) {
    try {
        // After a failure keys may hold those of the names before the failing one; use them only
        // on VNOERROR.
        keys.clear();
        const auto path = identity::idInUsePath();
        if (!path) return VERR_ID_NO_ID;
        identity::IdPublic own;
        VSTATUS st = identity::readIdPublic(*path, own);
        if (st != VNOERROR) return st;
        if (names.empty()) {
            keys.push_back(own.chain.holder().boxKey);
            return VNOERROR;
        }
        // Certificates are checked against the root of the user's own chain, so one issued under
        // another organisation's root is refused.
        const identity::TrustedCertifier trusted = identity::chainRoot(own.chain);
        for (const std::string &given : names) {
            std::string name;
            if ((st = canonical(given, name)) != VNOERROR) return st;
            identity::BoxPublicKey key{};
            // The user's own key needs no lookup, so it works without an address book entry.
            if (identity::sameName(name, own.name()))
                key = own.chain.holder().boxKey;
            else if ((st = verifiedKey(name, trusted, key)) != VNOERROR)
                return st;
            keys.push_back(key);
        }
        return VNOERROR;
    } catch (const std::bad_alloc &) {
        return VERR_MEMORY;
    }
}

}  // namespace vantra::encryption
