/*
 * Answers which groups a name belongs to from the Group documents of the address book database,
 * held in memory as a map from member to groups. groupsOf and generation both take the mutex and
 * call refresh first, which opens, reopens or drops the database as the file on disk requires and
 * then lets reload rebuild the map if the data has changed. The generation number moves when the
 * map changes, so a caller can tell whether results it kept still hold.
 */
#include "acl/address_book_groups.h"

#include <new>
#include <vector>

#include "acl/acl_model.h"
#include "note/text_list.h"
#include "store/db_file.h"
#include "store/db_path.h"
#include "store/item_table.h"
#include "store/sqlite_conn.h"
#include "vantra/vnote.h"
#include "vantra/vstatus.h"

namespace vantra::acl {

namespace {

constexpr const char *kAddressBook = "names.vsf";
constexpr int kBusyMilliseconds = 30000;

std::string folded(std::string_view name) {
    std::string key = matchKey(name);
    for (char &c : key)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return key;
}

// Gathers the text entries of every item with this name, as one field may be spread over several
// items. The result holds views, not copies, so the items must outlive it.
std::vector<std::string_view> entriesOf(const std::vector<store::StoredItem> &items,
                                        std::string_view name) {
    std::vector<std::string_view> all;
    for (const store::StoredItem &item : items) {
        if (!note::sameName(item.name, name)) continue;
        std::vector<std::string_view> entries;
        if (note::textEntries(item.value, entries))
            all.insert(all.end(), entries.begin(), entries.end());
    }
    return all;
}

// Installed when the library is loaded.
const bool g_installed = [] {
    setGroupResolver(std::make_shared<AddressBookGroupResolver>());
    return true;
}();

}  // namespace

// Expects the mutex to be held, as refresh does. Resetting the data version to -1 makes the next
// reload read the groups afresh, and the generation moves only if there were groups to lose, so
// repeated calls do not count as changes.
void AddressBookGroupResolver::close() {
    connection_.reset();
    file_ = store::DbFileRef();
    dataVersion_ = -1;
    if (!memberToGroups_.empty()) ++generation_;
    memberToGroups_.clear();
}

bool AddressBookGroupResolver::generation(uint64_t &out) {
    std::lock_guard lock(mutex_);
    try {
        if (refresh() != VNOERROR) return false;
    } catch (const std::bad_alloc &) {
        return false;
    }
    out = generation_;
    return true;
}

VSTATUS AddressBookGroupResolver::groupsOf(std::string_view name,
                                           std::vector<std::string> &groups) {
    std::lock_guard lock(mutex_);
    try {
        VSTATUS st = refresh();
        if (st != VNOERROR) return st;
        auto [first, last] = memberToGroups_.equal_range(folded(name));
        // Appends only the direct groups; expandNames walks the nested ones. A group may appear
        // twice if the documents list it twice.
        for (auto it = first; it != last; ++it) groups.push_back(it->second);
        return VNOERROR;
    } catch (const std::bad_alloc &) {
        return VERR_MEMORY;
    }
}

VSTATUS AddressBookGroupResolver::refresh() {
    std::string path;
    if (store::resolveDatabasePath(kAddressBook, path) != VNOERROR) {
        close();  // the platform is not started: no address book, no groups
        return VNOERROR;
    }
    os::FileIdentity identity;
    if (os::identityOfPath(path, identity) != 0) {
        close();
        return VNOERROR;
    }
    // The identity is compared as well as the path, because a file replaced under the same name
    // would otherwise leave the connection reading the old one.
    if (!connection_ || path != path_ || identity != identity_) {
        close();
        VSTATUS opened = store::openDbFile(path, file_);
        if (opened == VNOERROR) {
            // The object comes first: once the database is open, nothing may fail before it
            // owns it.
            connection_ = std::make_unique<store::Connection>();
            opened = store::openConnection(path, SQLITE_OPEN_READWRITE, *connection_);
        }
        if (opened != VNOERROR) {
            close();
            // The file was found just above, so its absence now is reported as an I/O failure
            // rather than taken for having no address book.
            return opened == VERR_NOEXIST ? VERR_IO : opened;
        }
        sqlite3_busy_timeout(connection_->handle(), kBusyMilliseconds);
        // The connection is opened read-write, but this makes SQLite refuse changes through it.
        connection_->exec("PRAGMA query_only = 1");
        path_ = path;
        identity_ = identity;
    }
    return reload();
}

VSTATUS AddressBookGroupResolver::reload() {
    store::Connection &connection = *connection_;
    VSTATUS st = VNOERROR;
    {
        // One read transaction covers the version and the documents, so the version stored at the
        // end belongs to exactly the groups that were read.
        store::Transaction txn(connection, store::Transaction::Read);
        if ((st = txn.begun()) != VNOERROR) return st;
        int64_t current = -1;
        if ((st = connection.othersDataVersion(current)) != VNOERROR) return st;
        if (current == dataVersion_) return VNOERROR;
        sqlite3_stmt *raw = nullptr;
        if ((st = connection.prepare("SELECT items FROM notes WHERE deleted = 0 AND "
                                     "(note_class & 1) != 0 AND items IS NOT NULL",
                                     &raw)) != VNOERROR)
            return st;
        std::multimap<std::string, std::string> memberToGroups;
        store::Statement query(raw);
        int rc;
        while ((rc = query.step()) == SQLITE_ROW) {
            std::vector<store::StoredItem> items;
            if (store::readItemTable(query.columnBlob(0), items) != VNOERROR) continue;
            const auto form = entriesOf(items, "Form");
            if (form.empty() || !note::sameName(form.front(), "Group")) continue;
            const auto names = entriesOf(items, "ListName");
            // Each member is paired with each name of the group: 3 members and 2 names give 6
            // pairs. Members are folded as groupsOf folds its argument, so any spelling with the
            // same canonical form is found.
            for (std::string_view member : entriesOf(items, "Members"))
                for (std::string_view group : names)
                    if (!member.empty() && !group.empty())
                        memberToGroups.emplace(folded(member), std::string(group));
        }
        // The new map is still local here, so a read that breaks off leaves the old groups and
        // version in place, and the next call tries again.
        if (rc != SQLITE_DONE) return store::statusOf(rc);
        // A save of any document changes the data version; only other groups are a change.
        if (memberToGroups != memberToGroups_) ++generation_;
        memberToGroups_ = std::move(memberToGroups);
        dataVersion_ = current;
    }
    return st;
}

}  // namespace vantra::acl
