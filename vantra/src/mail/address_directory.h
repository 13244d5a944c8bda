// The router's view of the address book "names.vsf": its Person documents ("FullName",
// "ShortName", "MailServer", "MailFile") and Group documents ("ListName", "Members"), read once
// per routing pass. A name finds a person by a full name (canonical or abbreviated), a short
// name or an internet address ("InternetAddress"; "ann@example.com" or "Ann <ann@example.com>"),
// and a group by its name, all without regard to case; groups expand to their members,
// nested groups included, each group at most once, so a group that contains itself ends.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "vantra/vtypes.h"

namespace vantra::mail {

struct Person {
    std::string fullName;  // the first "FullName" entry, canonical
    std::string mailServer;
    std::string mailFile;
};

// A name that could not be resolved and why.
struct Failure {
    std::string name;
    std::string reason;
};

struct Resolution {
    std::vector<const Person *> people;  // each person once
    std::vector<Failure> failures;
};

class AddressDirectory {
  public:
    // Reads the address book of this server; VERR_MAIL_NO_ADDRESS_BOOK when it does not exist.
    VSTATUS load();

    // Adds the people a name stands for (a person, or every person of a group) to `out`; names
    // that stand for nobody go to its failures.
    void resolve(const std::string &name, Resolution &out) const;

    // The one person a name stands for (groups are not taken); null with a reason otherwise.
    const Person *findPerson(const std::string &name, std::string &reason) const;

  private:
    struct PersonEntry {
        Person person;
        std::vector<std::string> fullNames;  // canonical
        std::vector<std::string> shortNames;
        std::vector<std::string> internetAddresses;
    };
    struct GroupEntry {
        std::string name;
        std::vector<std::string> members;
    };
    struct Match {
        std::vector<std::size_t> people, groups;
    };

    Match match(const std::string &name) const;
    // True when the name reached at least one person (already found ones included).
    bool expand(const std::string &name, const std::string &memberOf,
                std::vector<bool> &visitedGroups, Resolution &out) const;

    std::vector<PersonEntry> people_;
    std::vector<GroupEntry> groups_;
};

}  // namespace vantra::mail
