/*
 * Reads the people and groups of the address book into memory and turns names into people. load()
 * fills the two lists, match() collects the entries a name fits, findPerson() accepts exactly one
 * person and no group, and resolve() follows groups down to their members through expand(). The
 * results are pointers into people_, so they must not be used after another load().
 */
#include "mail/address_directory.h"

#include <algorithm>

#include "identity/address_book.h"
#include "mail/mail_notes.h"
#include "note/live_documents.h"
#include "vantra/vdb.h"
#include "vantra/vidtable.h"
#include "vantra/vnote.h"
#include "vantra/vstatus.h"
#include "vantra/vtime.h"

namespace vantra::mail {

namespace {

constexpr const char *kNotListed = "No person or group of that name is in the address book";
constexpr const char *kAmbiguous = "The name matches several entries in the address book";
constexpr const char *kEmptyGroup = "The group names nobody who can receive mail";

// Strips spaces only, not tabs or line breaks; a text of nothing but spaces becomes empty.
std::string trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

// The address of a name written as an internet address: "ann@example.com" itself, or the part
// in angle brackets of "Ann Lee <ann@example.com>"; empty for any other name (a hierarchical
// name may carry a domain after '@', but it has a '/').
std::string internetAddress(const std::string &name) {
    if (name.find('/') != std::string::npos) return {};
    std::string address = name;
    const std::size_t open = name.rfind('<');
    if (open != std::string::npos && name.back() == '>')
        address = trimmed(std::string_view(name).substr(open + 1, name.size() - open - 2));
    const std::size_t at = address.find('@');
    // There must be text on both sides of the first '@'.
    if (at == 0 || at == std::string::npos || at + 1 == address.size()) return {};
    return address;
}

bool listed(const std::vector<std::string> &names, const std::string &name) {
    return std::any_of(names.begin(), names.end(),
                       [&](const std::string &known) { return sameText(known, name); });
}

}  // namespace

VSTATUS AddressDirectory::load() {
    // Emptied before the database is opened, so a failed load leaves an empty directory, not the
    // previous entries.
    people_.clear();
    groups_.clear();
    DbHandle db;
    VSTATUS st = VSFDbOpen(identity::kAddressBookPath, &db.handle);
    if (st == VERR_NOEXIST) return VERR_MAIL_NO_ADDRESS_BOOK;
    if (st != VNOERROR) return st;
    std::vector<NOTEID> ids;
    if ((st = note::liveDocumentIds(db.handle, ids)) != VNOERROR) return st;
    for (NOTEID id : ids) {
        NoteHandle note;
        // A document that cannot be opened is passed over and does not fail the whole load.
        if (VSFNoteOpen(db.handle, id, 0, &note.handle) != VNOERROR) continue;
        const std::string form = textOf(note.handle, "Form");
        if (sameText(form, "Person")) {
            PersonEntry entry;
            for (const std::string &name : textEntriesOf(note.handle, "FullName"))
                entry.fullNames.push_back(canonicalName(name));
            for (const std::string &name : textEntriesOf(note.handle, "ShortName"))
                entry.shortNames.push_back(trimmed(name));
            for (const std::string &name : textEntriesOf(note.handle, "InternetAddress"))
                if (!trimmed(name).empty()) entry.internetAddresses.push_back(trimmed(name));
            // The first full name identifies the person, so a document without one is of no use,
            // and front() needs at least one element.
            if (entry.fullNames.empty()) continue;
            entry.person.fullName = entry.fullNames.front();
            entry.person.mailServer = trimmed(textOf(note.handle, "MailServer"));
            entry.person.mailFile = trimmed(textOf(note.handle, "MailFile"));
            people_.push_back(std::move(entry));
        } else if (sameText(form, "Group")) {
            GroupEntry entry;
            entry.name = trimmed(textOf(note.handle, "ListName"));
            entry.members = textEntriesOf(note.handle, "Members");
            if (!entry.name.empty()) groups_.push_back(std::move(entry));
        }
    }
    return VNOERROR;
}

AddressDirectory::Match AddressDirectory::match(const std::string &name) const {
    Match found;
    const std::string given = trimmed(name);
    const std::string canonical = canonicalName(given);
    // load() keeps blank short names, so an empty name has to stop here or it could match them.
    if (given.empty()) return found;
    const std::string address = internetAddress(given);
    // One person is added once however many of their names fit, but two documents with the same
    // name count as two matches and make it ambiguous.
    for (std::size_t i = 0; i < people_.size(); ++i)
        if (listed(people_[i].fullNames, canonical) || listed(people_[i].shortNames, given) ||
            (!address.empty() && listed(people_[i].internetAddresses, address)))
            found.people.push_back(i);
    for (std::size_t i = 0; i < groups_.size(); ++i)
        if (sameText(groups_[i].name, given) || sameText(canonicalName(groups_[i].name), canonical))
            found.groups.push_back(i);
    return found;
}

const Person *AddressDirectory::findPerson(const std::string &name, std::string &reason) const {
    const Match found = match(name);
    // A name that fits just one group is reported as not listed, since a group is no person; one
    // person plus one group is ambiguous. The reason is left alone on success.
    if (found.people.size() == 1 && found.groups.empty()) return &people_[found.people[0]].person;
    reason = found.people.size() + found.groups.size() > 1 ? kAmbiguous : kNotListed;
    return nullptr;
}

// Adds the people that a name leads to and returns whether it led to at least one, counting those
// already in the result. A member that fails is recorded with its group's name, and the other
// members are still expanded.
bool AddressDirectory::expand(const std::string &name, const std::string &memberOf,
                              std::vector<bool> &visitedGroups, Resolution &out) const {
    const Match found = match(name);
    const std::string where = memberOf.empty() ? "" : " (member of group \"" + memberOf + "\")";
    if (found.people.size() + found.groups.size() != 1) {
        out.failures.push_back(
            {trimmed(name),
             (found.people.empty() && found.groups.empty() ? kNotListed : kAmbiguous) + where});
        return false;
    }
    if (!found.people.empty()) {
        const Person *person = &people_[found.people[0]].person;
        // Comparing pointers is enough, as they all point at entries of people_. Someone in two
        // groups is added once.
        if (std::find(out.people.begin(), out.people.end(), person) == out.people.end())
            out.people.push_back(person);
        return true;
    }
    const std::size_t group = found.groups[0];
    if (visitedGroups[group]) return false;  // already expanded: a cycle or a second path to it
    // Marked before the members are expanded, so a group that contains itself, directly or through
    // another group, ends the recursion.
    visitedGroups[group] = true;
    bool reached = false;
    // The call stands left of || so that it runs for each member. The other way round, the first
    // member reached would cut off the rest.
    for (const std::string &member : groups_[group].members)
        reached = expand(member, groups_[group].name, visitedGroups, out) || reached;
    return reached;
}

void AddressDirectory::resolve(const std::string &name, Resolution &out) const {
    // Starts fresh for each name, so a group reached through an earlier name is expanded again
    // instead of looking empty.
    std::vector<bool> visited(groups_.size(), false);
    // expand() records unlisted and ambiguous names itself. Comparing the count shows whether a
    // false result has already been explained, so the empty-group reason is added only when it has
    // not.
    const std::size_t failuresBefore = out.failures.size();
    // A group that reaches nobody (empty, or only itself) must not swallow the message quietly.
    if (!expand(name, "", visited, out) && out.failures.size() == failuresBefore)
        out.failures.push_back({trimmed(name), kEmptyGroup});
}

}  // namespace vantra::mail
