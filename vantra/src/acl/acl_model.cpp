/*
 * Holds the rules for names, entry order and history that the ACL calls share, and builds the
 * starting ACLs. A name to be stored passes through entryName, which may refuse it, while a name
 * to be looked up passes through matchKey, which always yields a key; both use the same canonical
 * form, so the results can be compared with sameName. insertEntry keeps the entries in the order
 * entryBefore defines. The functions work on the Acl they are given and take no lock.
 */
#include "acl/acl_model.h"

#include <algorithm>
#include <cstring>

#include "identity/id_in_use.h"
#include "runtime/ascii_case.h"
#include "vantra/vnames.h"
#include "vantra/vstatus.h"
#include "vantra/vtime.h"

namespace vantra::acl {

namespace {

// Works on unsigned bytes so that bytes from 0x80 up sort after ASCII whether or not char is
// signed.
unsigned char lower(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// The canonical form of a name, or nothing when it is not a readable distinguished name.
VSTATUS canonical(std::string_view name, std::string &out) {
    std::string text(name);
    char buffer[1024];
    uint16_t length = 0;
    VSTATUS st = DNCanonicalize(0, nullptr, text.c_str(), buffer, sizeof buffer, &length);
    if (st == VNOERROR) out.assign(buffer, length);
    return st;
}

// Cuts a KMBCS text to at most `maximum` bytes without splitting a character.
void cutText(std::string &text, std::size_t maximum) {
    std::size_t at = 0;
    while (at < text.size()) {
        unsigned char lead = static_cast<unsigned char>(text[at]);
        std::size_t length = 1;
        if (lead >= 0x01 && lead <= 0x0F && lead != 0x09 && lead != 0x0A && lead != 0x0D)
            length = 2;
        else if (lead >= 0x10 && lead <= 0x17)
            length = 3;
        // With a maximum of 4, "abc" followed by a two-byte character stops at 3, because 3 + 2
        // exceeds 4, and the whole character is dropped.
        if (at + length > maximum) break;
        at += length;
    }
    // If the text ends inside a character, the position can pass its end; the test keeps resize
    // from lengthening the text.
    if (at < text.size()) text.resize(at);
}

}  // namespace

bool sameName(std::string_view a, std::string_view b) {
    return equalsAsciiNoCase(a, b);
}

bool entryBefore(std::string_view a, std::string_view b) {
    bool aDefault = sameName(a, ACL_DEFAULT_NAME), bDefault = sameName(b, ACL_DEFAULT_NAME);
    // If exactly one name is the default entry, that alone decides; otherwise the folded bytes do.
    if (aDefault != bDefault) return aDefault;
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return lower(static_cast<unsigned char>(x)) < lower(static_cast<unsigned char>(y));
    });
}

std::string matchKey(std::string_view name) {
    std::string_view text = trimmed(name);
    std::string key;
    if (canonical(text, key) == VNOERROR) return key;
    return std::string(text);
}

VSTATUS entryName(const char *name, std::string &out) {
    if (name == nullptr) return VERR_ACL_NAME;
    std::string_view text = trimmed(name);
    if (text.empty() || text.size() > ACL_NAME_MAX) return VERR_ACL_NAME;
    std::string result;
    VSTATUS st = canonical(text, result);
    // A canonical form too long for the 1024-byte buffer is reported as an over-long name, not as
    // a buffer problem.
    if (st == VERR_BUFFER_SMALL) return VERR_ACL_NAME;
    if (st != VNOERROR) return st;
    // The length is checked again because the canonical form can be longer than the input: "Ann
    // Lee/Org" has 11 bytes, "CN=Ann Lee/O=Org" has 16.
    if (result.empty() || result.size() > ACL_NAME_MAX) return VERR_ACL_NAME;
    out = std::move(result);
    return VNOERROR;
}

std::optional<std::size_t> findEntry(const Acl &acl, std::string_view name) {
    for (std::size_t i = 0; i < acl.entries.size(); ++i)
        if (sameName(acl.entries[i].name, name)) return i;
    return std::nullopt;
}

void insertEntry(Acl &acl, Entry entry) {
    // Finds the first entry that must come after the new one: "Bob" put among the default entry,
    // "Ann" and "Cy" lands before "Cy". If there is none, it goes to the end.
    auto at = std::find_if(acl.entries.begin(), acl.entries.end(),
                           [&](const Entry &e) { return entryBefore(entry.name, e.name); });
    acl.entries.insert(at, std::move(entry));
}

void recordChange(Acl &acl, std::string what) {
    cutText(what, kWhatMax);
    Change change;
    OSCurrentTIMEDATE(&change.when);
    // An identity that cannot be read does not stop the record; the change is kept without a name.
    if (identityName(change.who) != VNOERROR) change.who.clear();
    cutText(change.who, ACL_NAME_MAX);
    change.what = std::move(what);
    acl.history.push_back(std::move(change));
    if (acl.history.size() > ACL_HISTORY_MAX)
        acl.history.erase(acl.history.begin(),
                          acl.history.begin() +
                              static_cast<std::ptrdiff_t>(acl.history.size() - ACL_HISTORY_MAX));
}

const char *levelName(uint16_t level) {
    static const char *const kNames[] = {"No Access", "Depositor", "Reader", "Author",
                                         "Editor",    "Designer",  "Manager"};
    return level <= ACL_LEVEL_HIGHEST ? kNames[level] : "?";
}

VSTATUS identityName(std::string &name) {
    name.clear();
    VSTATUS st = identity::processUserName(name);
    // Only these two results mean that there is no ID. Any other failure goes back to the caller,
    // since an empty name makes newDatabaseAcl give everyone Manager.
    if (st == VERR_ID_NO_ID || st == VERR_NOT_INITIALIZED) {
        name.clear();
        return VNOERROR;
    }
    return st;
}

VSTATUS newDatabaseAcl(Acl &acl) {
    acl = Acl{};
    std::string me, creator;
    VSTATUS st = identityName(me);
    if (st != VNOERROR) return st;
    if (!me.empty() && entryName(me.c_str(), creator) != VNOERROR) {
        // A name the platform cannot read as a distinguished name is kept as it is.
        if (me.size() > ACL_NAME_MAX) return VERR_ACL_NAME;
        creator = me;
    }
    if (creator.empty()) {
        insertEntry(acl, Entry{ACL_DEFAULT_NAME, ACL_LEVEL_MANAGER, kManagerRights, {}});
    } else {
        insertEntry(acl, Entry{ACL_DEFAULT_NAME, ACL_LEVEL_NOACCESS, 0, {}});
        insertEntry(acl, Entry{creator, ACL_LEVEL_MANAGER, kManagerRights, {}});
    }
    return VNOERROR;
}

Acl openAcl() {
    Acl acl;
    // As the only entry, it applies to everybody, because effectiveAccess falls back to it when no
    // name matches.
    insertEntry(acl, Entry{ACL_DEFAULT_NAME, ACL_LEVEL_MANAGER, kManagerRights, {}});
    return acl;
}

}  // namespace vantra::acl
