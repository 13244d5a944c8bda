// Groups from the address book: the Group documents of "names.vsf" in the data directory (item
// "Form" "Group", the group's name in "ListName", its members in "Members"; a member may be a
// person, a server or another group). Installed as the platform's group resolver when the
// library loads; ACL lookups follow groups of groups and stop at cycles (acl_lookup.h).
//
// The store asks the resolver inside its own transactions, possibly on names.vsf itself, so the
// address book is not read through the store: the resolver keeps its own read connection to the
// file and keeps the groups it read until the file changes (SQLite's data version, or another
// file under the name). It never writes. While that connection is open it also holds the file
// open in the store's registry: the store closing its last handle on the address book would
// otherwise close the file's lock descriptor, which drops every lock the process holds on the
// file, this connection's too, and lets another process remove the log files under it.
#pragma once

#include <sys/types.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "acl/group_resolver.h"
#include "os/file_ops.h"
#include "store/db_file.h"
#include "store/sqlite_conn.h"

namespace vantra::acl {

class AddressBookGroupResolver : public GroupResolver {
  public:
    VSTATUS groupsOf(std::string_view name, std::vector<std::string> &groups) override;
    bool generation(uint64_t &out) override;

  private:
    VSTATUS refresh();
    VSTATUS reload();
    void close();

    std::mutex mutex_;
    store::DbFileRef file_;  // opened before the connection, released after it
    std::unique_ptr<store::Connection> connection_;
    std::string path_;
    os::FileIdentity identity_;  // of the address book file the connection reads
    int64_t dataVersion_ = -1;
    std::multimap<std::string, std::string> memberToGroups_;  // member's folded match key
    uint64_t generation_ = 0;  // counts the changes of memberToGroups_
};

}  // namespace vantra::acl
