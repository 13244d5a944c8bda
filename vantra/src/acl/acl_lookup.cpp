/*
 * Works out what a person may do under an ACL. The names, usually read from a caller's block by
 * readNamesList, go through expandNames, which adds their groups; effectiveAccess then matches the
 * resulting keys against the entries and merges the matches into one level, one role set and one
 * set of flags. roleNamesOf turns the role bits into names afterwards. The functions keep no state
 * of their own, but the groups come from the installed resolver.
 */
#include "acl/acl_lookup.h"

#include <cstring>
#include <deque>
#include <set>

#include "acl/group_resolver.h"
#include "vantra/vmem.h"
#include "vantra/vstatus.h"

namespace vantra::acl {

namespace {

std::string folded(const std::string &key) {
    std::string f = key;
    for (char &c : f)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return f;
}

}  // namespace

VSTATUS expandNames(const std::vector<std::string> &names, std::vector<std::string> &keys) {
    keys.clear();
    std::set<std::string> seen;
    std::deque<std::string> pending;
    auto add = [&](const std::string &name) {
        std::string key = matchKey(name);
        // The folded key serves only to spot duplicates, so "Sales" and "SALES" count once and the
        // first spelling is kept. Blank names are dropped here.
        if (key.empty() || !seen.insert(folded(key)).second) return;
        keys.push_back(key);
        pending.push_back(key);
    };
    for (const std::string &name : names) add(name);
    std::shared_ptr<GroupResolver> resolver = groupResolver();
    // Without a resolver the person's own names are still matched; only groups are left out.
    if (!resolver) return VNOERROR;
    // Every name is asked for once, so groups that contain each other end the walk.
    while (!pending.empty()) {
        std::string name = std::move(pending.front());
        pending.pop_front();
        std::vector<std::string> groups;
        VSTATUS st = resolver->groupsOf(name, groups);
        if (st != VNOERROR) return st;
        for (const std::string &group : groups) add(group);
    }
    return VNOERROR;
}

VSTATUS effectiveAccess(const Acl &acl, const std::vector<std::string> &names, Access &access,
                        std::vector<std::string> *keys) {
    access = Access{};
    std::vector<std::string> expanded;
    if (!names.empty()) {
        VSTATUS st = expandNames(names, expanded);
        if (st != VNOERROR) return st;
    }
    std::vector<const Entry *> matches;
    for (const Entry &entry : acl.entries)
        for (const std::string &key : expanded)
            if (sameName(entry.name, key)) {
                matches.push_back(&entry);
                // One matching key is enough; going on would list the same entry twice.
                break;
            }
    // The default entry is a fallback and is never merged with a named match, so a person listed
    // below the default level stays below it.
    if (matches.empty())
        if (auto index = findEntry(acl, ACL_DEFAULT_NAME)) matches.push_back(&acl.entries[*index]);

    uint16_t granted = 0;
    for (const Entry *entry : matches) {
        if (entry->level > access.level) access.level = entry->level;
        granted |= entry->flags;
        for (int i = 0; i < ACL_ROLE_BYTES; ++i) access.roles.bits[i] |= entry->roles.bits[i];
    }
    uint16_t restrictions = matches.empty() ? 0 : kRestrictionFlags;
    // Starting from all restriction bits, each entry at the final level keeps only those it
    // carries. An Author entry (3) with ACL_FLAG_NODELETE and an Editor group (4) without it give
    // level 4, and only the group is asked, so the restriction goes.
    for (const Entry *entry : matches)
        if (entry->level == access.level) restrictions &= entry->flags;
    access.flags = static_cast<uint16_t>((granted & ~kRestrictionFlags) | restrictions);
    if (keys != nullptr) *keys = std::move(expanded);
    return VNOERROR;
}

std::vector<std::string> roleNamesOf(const Acl &acl, const ACL_ROLES &roles) {
    std::vector<std::string> names;
    for (int i = 0; i < ACL_ROLE_COUNT; ++i)
        if (ACL_ROLE_IS_SET(&roles, i) && !acl.roleNames[i].empty())
            names.push_back(acl.roleNames[i]);
    return names;
}

VSTATUS readNamesList(VHANDLE list, std::vector<std::string> &names) {
    names.clear();
    const auto *block = static_cast<const char *>(OSLockObject(list));
    if (block == nullptr) return VERR_INVALID_HANDLE;
    uint32_t size = OSMemGetSize(list);
    VSTATUS st = VNOERROR;
    if (size < ACL_NAMES_HEADER_SIZE) {
        st = VERR_ACL_NAMES_LIST;
    } else {
        uint16_t count = 0;
        std::memcpy(&count, block, sizeof count);  // host order
        std::size_t at = ACL_NAMES_HEADER_SIZE;
        for (uint16_t i = 0; i < count; ++i) {
            // The test of at against size keeps size - at from wrapping below zero when the names
            // run out before the count does.
            const void *end = at < size ? std::memchr(block + at, 0, size - at) : nullptr;
            if (end == nullptr) {
                st = VERR_ACL_NAMES_LIST;
                break;
            }
            std::size_t length = static_cast<const char *>(end) - (block + at);
            names.emplace_back(block + at, length);
            at += length + 1;
        }
    }
    OSUnlockObject(list);
    if (st != VNOERROR) names.clear();
    return st;
}

}  // namespace vantra::acl
