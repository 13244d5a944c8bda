// The access control list as the ACL calls work on it, and the rules every call shares: how
// names are checked, compared and ordered, and how a change is recorded in the history.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vantra/vacl.h"
#include "vantra/vtypes.h"

namespace vantra::acl {

struct Entry {
    std::string name;  // canonical form for distinguished names
    uint16_t level = ACL_LEVEL_NOACCESS;
    uint16_t flags = 0;  // within ACL_FLAGS_MASK
    ACL_ROLES roles{};
};

// One history record: when, by whom (the ID in use, "" when unnamed) and what changed.
struct Change {
    TIMEDATE when{};
    std::string who;
    std::string what;
};

struct Acl {
    uint32_t flags = 0;
    std::string adminServer;
    std::array<std::string, ACL_ROLE_COUNT> roleNames;
    std::vector<Entry> entries;   // enumeration order: the default entry, then by name
    std::vector<Change> history;  // oldest first, at most ACL_HISTORY_MAX
};

// The rights a Manager entry the platform makes gets: private agents, private views and
// folders, shared folders and script agents.
inline constexpr uint16_t kManagerRights = ACL_FLAG_CREATE_PRAGENT | ACL_FLAG_CREATE_PRFOLDER |
                                           ACL_FLAG_CREATE_FOLDER | ACL_FLAG_CREATE_SCRIPT_AGENT;

// The longest "what" text of a history record.
inline constexpr std::size_t kWhatMax = 1023;

// Names are equal without regard to ASCII case.
bool sameName(std::string_view a, std::string_view b);

// True when an entry named `a` comes before one named `b`: the default entry first, then
// ascending without regard to ASCII case.
bool entryBefore(std::string_view a, std::string_view b);

// The form a name is compared in: its canonical form when it reads as a distinguished name,
// else the name itself; blanks around it do not count.
std::string matchKey(std::string_view name);

// Checks and canonicalises the name of an entry. VERR_ACL_NAME for an empty or over-long name,
// VERR_BAD_NAME for a malformed distinguished name.
VSTATUS entryName(const char *name, std::string &out);

// The index of the entry of that name.
std::optional<std::size_t> findEntry(const Acl &acl, std::string_view name);

// Inserts an entry at its place in the order (the caller made sure its name is new).
void insertEntry(Acl &acl, Entry entry);

// Appends a history record of a change made now by the ID in use ("" when it has no name or
// cannot be read); the oldest records beyond ACL_HISTORY_MAX are dropped.
void recordChange(Acl &acl, std::string what);

// "No Access", "Depositor", ..., "Manager"; "?" outside 0-6.
const char *levelName(uint16_t level);

// The canonical name of the ID in use into `name` ("" when the process has no ID). A failure to
// read the ID is returned, so no access is ever granted on a guess.
VSTATUS identityName(std::string &name);

// The ACL of a new database (ACLCreate): the ID in use as Manager and the default entry with No
// Access; without a named ID, the default entry as Manager.
VSTATUS newDatabaseAcl(Acl &acl);

// The ACL that describes a database without one: everyone is Manager.
Acl openAcl();

}  // namespace vantra::acl
