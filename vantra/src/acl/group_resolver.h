// Where ACL lookups learn which groups a name belongs to. The platform asks the resolver that is
// installed (none: names belong to no group); the address book provides one, and tests install
// a MemoryGroupResolver.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "vantra/vtypes.h"

namespace vantra::acl {

class GroupResolver {
  public:
    virtual ~GroupResolver() = default;
    // Appends the names of the groups that list `name` as a member directly (the lookup follows
    // groups of groups itself and stops at cycles). Names may be given in any case and in
    // canonical or abbreviated form. A failure ends the lookup with that status. It may be called
    // while this thread holds a database of this process locked (the store checks access inside
    // its transactions), so it must not write to databases, and reading one through the store
    // must not be needed for a database being written: keep what it reads cached.
    virtual VSTATUS groupsOf(std::string_view name, std::vector<std::string> &groups) = 0;

    // A number that changes whenever the groups this resolver gives may have changed, so what
    // was worked out from them may be kept until it does; false when the resolver cannot tell
    // (then nothing is kept).
    virtual bool generation(uint64_t &out) {
        (void)out;
        return false;
    }
};

// Groups held in memory: group name -> member names.
class MemoryGroupResolver : public GroupResolver {
  public:
    void addMember(std::string_view group, std::string_view member);
    VSTATUS groupsOf(std::string_view name, std::vector<std::string> &groups) override;
    bool generation(uint64_t &out) override;

  private:
    std::mutex mutex_;
    std::multimap<std::string, std::string> memberToGroups_;  // keyed by the member's match key
    uint64_t generation_ = 0;
};

// Installs the resolver every lookup uses from now on (null: no groups).
void setGroupResolver(std::shared_ptr<GroupResolver> resolver);
std::shared_ptr<GroupResolver> groupResolver();

// Which groups lookups see now: the resolver installed (each installation counts anew) and its
// generation. Equal stamps mean equal groups.
struct GroupsStamp {
    uint64_t installation = 0;
    uint64_t generation = 0;
    bool operator==(const GroupsStamp &) const = default;
};

// The stamp of the groups as they are now; false when the resolver cannot tell.
bool currentGroupsStamp(GroupsStamp &out);

}  // namespace vantra::acl
