// Address-book documents written by registration: server and person documents in "names.vsf" of
// the data directory (created when missing). A document is found by its form ("Server",
// "Person") and its key item ("ServerName", "FullName"), names compared without regard to case.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vantra/vtypes.h"

namespace vantra::identity {

inline constexpr const char *kAddressBookPath = "names.vsf";

struct AddressEntry {
    std::string form;     // "Server" or "Person"
    std::string keyItem;  // "ServerName" or "FullName"
    std::string key;      // the canonical name
    // Further text items; an empty text is left out (and removed from a rewritten document).
    std::vector<std::pair<std::string, std::string>> texts;
};

// VNOERROR when no document has the key, VERR_EXISTS when one has and `overwrite` is false.
VSTATUS checkAddressEntry(const AddressEntry &entry, bool overwrite);

// Writes the document: the existing one of that key is rewritten when `overwrite` (its other
// items are kept), else a new one is made (VERR_EXISTS when one exists).
VSTATUS writeAddressEntry(const AddressEntry &entry, bool overwrite);

// Calls `visit` with each live document of the address book (an open note handle, closed after the
// call) until it returns false. A missing address book has no documents.
VSTATUS scanAddressBook(const std::function<bool(VHANDLE note)> &visit);

// The text of an item (the entries of a list joined with ";"); "" when absent.
std::string addressItemText(VHANDLE note, const char *name);

// The certificate chain in text form of the person or server document of that name; "" when
// there is none. VERR_ID_CERT_AMBIGUOUS when documents of that name hold different ones.
VSTATUS addressBookCertificate(std::string_view name, std::string &text);

}  // namespace vantra::identity
