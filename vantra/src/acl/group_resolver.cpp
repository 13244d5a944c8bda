/*
 * Holds the process's installed group resolver and implements the in-memory one. Installing a
 * resolver and adding a member each raise a counter under the lock that guards the data, then
 * announce a local change. The two counters together make the stamp that tells a caller whether
 * groups worked out earlier still hold.
 */
#include "acl/group_resolver.h"

#include "acl/acl_model.h"
#include "runtime/change_count.h"
#include "vantra/vstatus.h"

namespace vantra::acl {

namespace {

// A member's key for the map: its match key in lower case, so lookups need no case care.
std::string folded(std::string_view name) {
    std::string key = matchKey(name);
    for (char &c : key)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return key;
}

std::mutex g_resolverLock;
std::shared_ptr<GroupResolver> g_resolver;
uint64_t g_installations = 0;

}  // namespace

void MemoryGroupResolver::addMember(std::string_view group, std::string_view member) {
    std::lock_guard lock(mutex_);
    memberToGroups_.emplace(folded(member), std::string(group));
    ++generation_;
    announceLocalChange();
}

bool MemoryGroupResolver::generation(uint64_t &out) {
    std::lock_guard lock(mutex_);
    out = generation_;
    return true;
}

VSTATUS MemoryGroupResolver::groupsOf(std::string_view name, std::vector<std::string> &groups) {
    std::lock_guard lock(mutex_);
    auto [first, last] = memberToGroups_.equal_range(folded(name));
    // Appends to what the caller already has; a member added twice to one group yields that group
    // twice.
    for (auto it = first; it != last; ++it) groups.push_back(it->second);
    return VNOERROR;
}

void setGroupResolver(std::shared_ptr<GroupResolver> resolver) {
    std::lock_guard lock(g_resolverLock);
    g_resolver = std::move(resolver);
    ++g_installations;
    announceLocalChange();
}

std::shared_ptr<GroupResolver> groupResolver() {
    std::lock_guard lock(g_resolverLock);
    return g_resolver;
}

bool currentGroupsStamp(GroupsStamp &out) {
    std::shared_ptr<GroupResolver> resolver;
    {
        // Pointer and count are read under one lock so that they match. The resolver is asked
        // after the lock is released, and the copied pointer keeps it alive if another is
        // installed meanwhile.
        std::lock_guard lock(g_resolverLock);
        resolver = g_resolver;
        out.installation = g_installations;
    }
    out.generation = 0;
    return !resolver || resolver->generation(out.generation);
}

}  // namespace vantra::acl
