// The effective access of a person: which entries match the person's names and groups, and how
// their levels, roles and flags combine.
#pragma once

#include <string>
#include <vector>

#include "acl/acl_model.h"

namespace vantra::acl {

// Restrictions: they hold only when every matching entry at the resulting level carries them,
// so a group that grants the level without the restriction lifts it.
inline constexpr uint16_t kRestrictionFlags = ACL_FLAG_AUTHOR_NOCREATE | ACL_FLAG_NODELETE;

struct Access {
    uint16_t level = ACL_LEVEL_NOACCESS;
    uint16_t flags = 0;
    ACL_ROLES roles{};
};

// The match keys of the names and of every group they belong to, directly or through other
// groups (each name once). The installed group resolver is asked; its failure is returned.
VSTATUS expandNames(const std::vector<std::string> &names, std::vector<std::string> &keys);

// The access of a person with these names (none: an unnamed user, who gets the default entry).
// `keys` (may be null) receives the expanded names.
VSTATUS effectiveAccess(const Acl &acl, const std::vector<std::string> &names, Access &access,
                        std::vector<std::string> *keys = nullptr);

// The names of the set roles that have a name, in role order.
std::vector<std::string> roleNamesOf(const Acl &acl, const ACL_ROLES &roles);

// The names of a names list in a memory handle (layout in vacl.h). VERR_ACL_NAMES_LIST when the
// header or a name does not fit the block, VERR_INVALID_HANDLE for a freed or unknown handle.
VSTATUS readNamesList(VHANDLE list, std::vector<std::string> &names);

}  // namespace vantra::acl
