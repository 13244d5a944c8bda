// About a thousand malformed requests over all nineteen transaction types, saved while the task
// runs under the server host: items missing, over-long, of the wrong kind, naming nothing that
// exists, hostile paths and names, unsigned and forged requests. Each is recorded as failed with
// its message (one naming another server stays pending), the task keeps running to the end, and
// nothing outside the data directory is touched.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "testsupport/transactions/followup_fixtures.h"
#include "testsupport/transactions/review_fixture.h"
#include "testsupport/transactions/task_processes.h"
#include "testsupport/transactions/trans_database.h"
#include "zkdatabase.h"
#include "zkindex.h"

namespace {

#ifndef _WIN32

using archivon_test::FixtureItem;
using archivon_test::FixtureItems;
using MalformedKind = FixtureItem::Kind;

// An item's name and the kind it normally holds. The kind selects both the base value and the
// first wrong value, which is of another kind.
struct MalformedItem {
    const char *name;
    MalformedKind kind;
};
// The order of `items` matters: the test below finds CreateReplica's TargetDatabase by its index
// 0.
struct MalformedType {
    const char *type;
    std::vector<MalformedItem> items;
};

// Every type with the items it reads.
const std::vector<MalformedType> &malformedTypes() {
    // Built at the first call and kept for the program's life, so the returned reference stays
    // valid. The table holds 19 types with 103 items together, the figures behind the request
    // count checked at the end.
    static const std::vector<MalformedType> types = {
        {"CreateReplica",
         {{"TargetDatabase", MalformedKind::Text}, {"StringReplicaID", MalformedKind::TextList}}},
        {"DeleteReplica", {{"DeleteDatabaseList", MalformedKind::TextList}}},
        {"UpdateFileCabinet",
         {{"BinderDBReplicaID", MalformedKind::Text},
          {"AllowableDocTypeList", MalformedKind::TextList},
          {"AllowableBinderTypeList", MalformedKind::TextList},
          {"FCDefaultBinderAccess", MalformedKind::Text},
          {"FCDefaultDocAccess", MalformedKind::Text},
          {"FCAuthors", MalformedKind::TextList},
          {"FCReaders", MalformedKind::TextList},
          {"FCManagers", MalformedKind::TextList},
          {"UseMultipleDbs", MalformedKind::Text},
          {"UseBinderThreshold", MalformedKind::Text},
          {"BinderThreshold", MalformedKind::Number},
          {"UseDocThreshold", MalformedKind::Text},
          {"DocThreshold", MalformedKind::Number},
          {"UseSizeThreshold", MalformedKind::Text},
          {"SizeThreshold", MalformedKind::Number},
          {"DefaultDocType", MalformedKind::Text},
          {"DefaultBinderType", MalformedKind::Text}}},
        {"CreateServerProfile",
         {{"ReplicaID", MalformedKind::Text},
          {"Server", MalformedKind::Text},
          {"HomeServer", MalformedKind::Text},
          {"HomeLibraryPath", MalformedKind::Text},
          {"IsMaster", MalformedKind::Text},
          {"CurrDocDBPath", MalformedKind::Text},
          {"ListOfDocReplicas", MalformedKind::TextList},
          {"DefaultDocDB", MalformedKind::Text},
          {"BinderDbPath", MalformedKind::Text},
          {"SaveOptions", MalformedKind::Text},
          {"PreventCheckouts", MalformedKind::Text},
          {"MailWhenComplete", MalformedKind::Text},
          {"CheckoutOption", MalformedKind::Text},
          {"ListOfDocDBs", MalformedKind::TextList}}},
        {"Checkout",
         {{"ObjectType", MalformedKind::Text},
          {"TargetReplicaId", MalformedKind::Text},
          {"CheckoutServer", MalformedKind::Text},
          {"ProvisionalWIPUNID", MalformedKind::Text},
          {"EMailStatus", MalformedKind::Text},
          {"EMailAddress", MalformedKind::Text},
          {"HomeLibraryServer", MalformedKind::Text},
          {"CheckoutDocUNID", MalformedKind::Text},
          {"LastModDate", MalformedKind::Time},
          {"LastModAccess", MalformedKind::Time},
          {"LastModProfile", MalformedKind::Time},
          {"LastModContent", MalformedKind::Time},
          {"CurrentDocUNID", MalformedKind::Text},
          {"CurrentDocVersion", MalformedKind::Number}}},
        {"UpdateLockStatus",
         {{"LockReplicaId", MalformedKind::Text},
          {"LockDocUNID", MalformedKind::Text},
          {"LockAuthors", MalformedKind::Text},
          {"LockStatus", MalformedKind::Text}}},
        {"CopyFile", {{"FileName", MalformedKind::Text}, {"FilePath", MalformedKind::Text}}},
        {"DeleteServerProfile",
         {{"ReplicaID", MalformedKind::Text}, {"Server", MalformedKind::Text}}},
        {"UpdateNavDoc",
         {{"LibraryServer", MalformedKind::Text},
          {"LibraryReplicaId", MalformedKind::Text},
          {"FilecabUNID", MalformedKind::Text},
          {"FilecabServer", MalformedKind::Text}}},
        {"LogActivity",
         {{"TargetReplicaId", MalformedKind::Text},
          {"ObjectType", MalformedKind::Text},
          {"ID", MalformedKind::Text},
          {"Entries", MalformedKind::TextList}}},
        {"MakeResponse",
         {{"TargetReplicaId", MalformedKind::Text},
          {"ChildUNID", MalformedKind::Text},
          {"ParentUNID", MalformedKind::Text}}},
        {"DeleteFileCabinetReplica", {{"ReplicaID", MalformedKind::Text}}},
        {"CompleteReview",
         {{"Reviewer", MalformedKind::Text},
          {"DraftUnid", MalformedKind::Text},
          {"StatusDocCreationServer", MalformedKind::Text},
          {"ReplicaID", MalformedKind::Text},
          {"RequestDate", MalformedKind::Time}}},
        {"CancelReview",
         {{"DraftUnid", MalformedKind::Text},
          {"StatusDocCreationServer", MalformedKind::Text},
          {"ReplicaID", MalformedKind::Text},
          {"RequestDate", MalformedKind::Time}}},
        {"CompleteApproval",
         {{"Approver", MalformedKind::Text},
          {"DraftUnid", MalformedKind::Text},
          {"StatusDocCreationServer", MalformedKind::Text},
          {"ReplicaID", MalformedKind::Text},
          {"RequestDate", MalformedKind::Time},
          {"Action", MalformedKind::Text},
          {"Comment", MalformedKind::Text}}},
        {"CancelApproval",
         {{"DraftUnid", MalformedKind::Text},
          {"StatusDocCreationServer", MalformedKind::Text},
          {"ReplicaID", MalformedKind::Text},
          {"RequestDate", MalformedKind::Time}}},
        {"UpdateStatusDoc",
         {{"ReplicaID", MalformedKind::Text},
          {"DocID", MalformedKind::Text},
          {"State", MalformedKind::Text},
          {"RequestDate", MalformedKind::Time},
          {"UpdateType", MalformedKind::Text}}},
        {"UpdateReviewers",
         {{"DraftUnid", MalformedKind::Text},
          {"StatusDocCreationServer", MalformedKind::Text},
          {"ReplicaID", MalformedKind::Text},
          {"RequestDate", MalformedKind::Time},
          {"ReviewerList", MalformedKind::TextList}}},
        {"UpdateApprovers",
         {{"DraftUnid", MalformedKind::Text},
          {"StatusDocCreationServer", MalformedKind::Text},
          {"ReplicaID", MalformedKind::Text},
          {"RequestDate", MalformedKind::Time},
          {"ApproverList", MalformedKind::TextList}}},
    };
    return types;
}

// What an item holds in a request that names nothing here: a replica id or UNID no database or
// document has, a path outside the data directory, this server's name.
FixtureItem malformedBase(const MalformedItem &item) {
    const std::string name = item.name;
    // The search respects letter case, which is why both "UNID" and "Unid" are looked for below.
    auto has = [&](const char *part) { return name.find(part) != std::string::npos; };
    switch (item.kind) {
        case MalformedKind::Number:
            return archivon_test::numberItem(name, 1);
        case MalformedKind::Time:
            return archivon_test::timeItem(name, archivon_test::nowPlus(0));
        case MalformedKind::TextList:
            // "Database" counts here because DeleteDatabaseList takes replica ids. In a single
            // text such as TargetDatabase the same word means a path, handled further down.
            if (has("Replica") || has("Database")) {
                return archivon_test::listItem(name, {"0123456789ABCDEF"});
            }
            return archivon_test::listItem(name, {"CN=Nobody/O=Test"});
        case MalformedKind::Text:
            break;
    }
    // Sixteen hexadecimal digits, and 32 for a UNID below, are well-formed texts. The request
    // therefore gets past the reading of the id and fails because nothing has it.
    if (has("Replica") || has("RepID")) return archivon_test::textItem(name, "0123456789ABCDEF");
    if (has("UNID") || has("Unid")) {
        return archivon_test::textItem(name, "0123456789ABCDEF0123456789ABCDEF");
    }
    if (has("Server")) return archivon_test::textItem(name, archivon_test::kTestServerName);
    // The path climbs out of the data directory into the "outside" directory, which the test
    // checks to be empty at the end.
    if (has("Path") || has("Database") || has("FileName")) {
        return archivon_test::textItem(name, "../outside/escape.vsf");
    }
    // Items whose names match none of the parts, such as LockStatus or DocID, get this plain text.
    return archivon_test::textItem(name, "1");
}

// The wrong values an item is given, one request each.
std::vector<FixtureItem> malformedValues(const MalformedItem &item, const std::string &outside) {
    const std::string name = item.name;
    // Nine values for each item. The first has the wrong kind: text for a number, the number 42
    // for the others. The rest are over-long text, paths leaving the data directory, format
    // directives, empty text, control characters and a list of 200 texts of 300 characters, 60000
    // in all.
    std::vector<FixtureItem> values = {
        item.kind == MalformedKind::Number ? archivon_test::textItem(name, "many")
                                           : archivon_test::numberItem(name, 42),
        archivon_test::textItem(name, std::string(3000, 'A')),
        archivon_test::textItem(name, "../../escape.vsf"),
        archivon_test::textItem(name, outside + "/absolute.vsf"),
        archivon_test::textItem(name, "%s%n%s%n%x"),
        archivon_test::textItem(name, ""),
        archivon_test::textItem(name, "C:\\Windows\\evil.vsf"),
        archivon_test::textItem(name, "CN=Evil\x01\x7f/O=Test\nIntendedServer"),
        archivon_test::listItem(name, std::vector<std::string>(200, std::string(300, 'B'))),
    };
    // A time item gets a tenth value, words in place of a date.
    if (item.kind == MalformedKind::Time)
        values.push_back(archivon_test::textItem(name, "yesterday"));
#if defined(__s390x__)
    // Under emulation every step is many times slower: the first kinds of fault only (their
    // handling does not depend on the byte order).
    values.resize(2);
#endif
    return values;
}

// The requests still "Pending".
std::set<uint32_t> malformedPending() {
    // Stays empty when the database or the index cannot be opened or the search fails. An empty
    // set never equals the other server's requests, so a failed look is not mistaken for the end
    // of the work.
    std::set<uint32_t> pending;
    ZKHANDLE db = archivon_test::openDatabase("trans.vsf");
    if (db == 0) return pending;
    ZKHANDLE index = 0;
    if (ZKIndexOpen(db, &index) == 0) {
        // The documents are selected by their Status item, so the answer does not depend on the
        // task's own views.
        if (ZKIndexSearch(index, "SELECT Status = \"Pending\"", 0, nullptr) == 0) {
            uint32_t id = 0;
            while (ZKIndexNavigate(index, ZKNAV_NEXT, 0, &id, nullptr) == 0) pending.insert(id);
        }
        // The index is closed before the database it was opened on.
        ZKIndexClose(index);
    }
    ZKDatabaseClose(db, 0);
    return pending;
}

// Every path below `root`, the data directory left out.
std::set<std::string> malformedFilesOutside(const std::string &root, const std::string &data) {
    // Paths are kept in a set so that two snapshots can be compared whole, whatever order the
    // directories were walked in.
    std::set<std::string> files;
    // The error code forms are used because the running server may remove entries during the walk;
    // an exception would end the test. If `root` itself cannot be opened, the loop has no turns
    // and the set is empty.
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(root, error);
         it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (error) break;
        const std::string path = it->path().string();
        // The settings file's lock is the platform's own, and the server host's output files
        // are the test's, opened by the started program at a moment of its own.
        const std::string name = it->path().filename().string();
        // Finding `data` at position 0 means that the path starts with it. Entries matching any of
        // these conditions are left out of the snapshot.
        if (path.rfind(data, 0) == 0 ||
            (path.size() > 5 && path.substr(path.size() - 5) == ".lock") ||
            name == "vserver.out" || name == "vserver.err") {
            // Keeps the walk from descending into the data directory after its own entry was
            // skipped. For a plain file it changes nothing.
            it.disable_recursion_pending();
            continue;
        }
        files.insert(path);
    }
    return files;
}

// Saves the requests while the server host runs the task, waits until just the other server's
// remain pending, stops the host and then judges every stored document and the files around the
// data directory.
TEST(MalformedRequests, EachFailsWithItsMessageAndTheTaskRunsOn) {
    const std::string thisServer = archivon_test::kTestServerName;
    // Polling every second keeps the wait short. Saving on success keeps carried-out requests in
    // the database, where the checks at the end must find them.
    archivon_test::ServerDirectory server(
        "AVMTransDB=trans.vsf\nAVMTransPollingInterval=1\nAVMTransSaveOnSuccess=Yes\n"
        "ServerTasks=avmtran\nTaskDirectory=" +
        archivon_test::programDirectory(AVMTRAN_PATH) + "\n");
    archivon_test::PlatformSession platform(server, nullptr);
    ASSERT_TRUE(platform.started());
    archivon_test::LibrarySession library;
    ASSERT_TRUE(library.started());
    ASSERT_EQ(archivon_test::createTransDatabase(), 0);
    ZKHANDLE names = archivon_test::openDatabase("names.vsf");
    archivon_test::addServersLookup(names);
    ZKDatabaseClose(names, 0);
    // A directory beside the data directory that absolute paths point into.
    const std::string outside = server.path() + "/outside";
    // Created before the first snapshot, so the directory itself is in both snapshots and makes no
    // difference between them.
    std::filesystem::create_directories(outside);
    // Started before any request is saved, so the task meets requests while others are still being
    // written.
    archivon_test::RunningProgram host(server, archivon_test::vserverCommand(server), "vserver");
    const std::set<std::string> before = malformedFilesOutside(server.path(), server.data());
    ZKHANDLE trans = archivon_test::openDatabase("trans.vsf");
    std::vector<uint32_t> failing;
    std::vector<uint32_t> recorded;  // carried out, failed or not
    // A set, so that it can be compared directly with what malformedPending returns.
    std::set<uint32_t> elsewhere;
    // Puts TransType in front of the items and returns the new document's id. An id of 0 stands
    // for a failed save and is looked for once all requests are written. `items` is a copy, so
    // `base` can be used again.
    auto save = [&](const char *type, FixtureItems items, const std::string &requester = "") {
        items.insert(items.begin(), archivon_test::textItem("TransType", type));
        return archivon_test::serverRequest(trans, requester, items);
    };
    for (const MalformedType &type : malformedTypes()) {
        // Complete items that name nothing here. Each request below changes one of them, so every
        // item is tried with its neighbours well-formed.
        FixtureItems base;
        for (const MalformedItem &item : type.items) base.push_back(malformedBase(item));
        for (std::size_t i = 0; i < type.items.size(); ++i) {
            // The item missing, then each wrong value in its place; every other request is
            // carried for a person.
            FixtureItems without = base;
            without.erase(without.begin() + static_cast<std::ptrdiff_t>(i));
            failing.push_back(save(type.type, without));
            for (const FixtureItem &value : malformedValues(type.items[i], outside)) {
                FixtureItems changed = base;
                changed[i] = value;
                // The requester follows the parity of failing.size(), which grows only when an id
                // is put in that list. For CreateReplica's first item the missing-item request
                // makes the size 1, so Bob is used; the number 42 then goes to `recorded`, the
                // size stays 1 and the next value is Bob's again.
                const uint32_t id =
                    save(type.type, changed, failing.size() % 2 ? archivon_test::kTestUserBob : "");
                // A stub's path that is a plain name of the data directory (the number as its
                // text, or "%s%n%s%n%x") makes a proper request; an empty list of replica ids
                // asks for nothing.
                const bool plainName =
                    value.kind == MalformedKind::Number ||
                    (value.kind == MalformedKind::Text && value.texts[0][0] == '%');
                // The kind is compared before texts[0] is read, here and above, so a number item
                // is never asked for a text.
                const bool noIds = type.items[i].kind == MalformedKind::TextList &&
                                   value.kind == MalformedKind::Text && value.texts[0].empty();
                const std::string typeName = type.type;
                // With the full list of values four requests take this way: 42 and the format
                // directives as TargetDatabase, and the empty text as StringReplicaID and as
                // DeleteDatabaseList. They may succeed or fail but must not stay pending.
                if ((typeName == "CreateReplica" && i == 0 && plainName) ||
                    ((typeName == "CreateReplica" || typeName == "DeleteReplica") && noIds)) {
                    recorded.push_back(id);
                } else {
                    failing.push_back(id);
                }
            }
        }
        // Forged: changed after it was signed. Another server's: left alone.
        const uint32_t forged = save(type.type, base, archivon_test::kTestUserAlice);
        archivon_test::changeFixtureDocument(
            trans, forged, {archivon_test::textItem("LastUpdatedBy", thisServer)});
        failing.push_back(forged);
        FixtureItems other = base;
        other.push_back(archivon_test::textItem("IntendedServer", "CN=SrvX/O=Test"));
        // One request per type, 19 in all, kept apart from the lists of requests that this task
        // must deal with.
        elsewhere.insert(save(type.type, other));
    }
    ZKDatabaseClose(trans, 0);
    // A 0 would mean a request was never stored, and the checks by id further down would have
    // nothing to read.
    ASSERT_EQ(std::count(failing.begin(), failing.end(), 0u), 0);
#if !defined(__s390x__)
    // The 103 items give one request without the item and nine wrong values each, 1030. The 11
    // time items add one more each, and every type adds a forged and a foreign request, 38:
    // together 1079. With the shortened list of two values the sum is 347, so the check is left
    // out there.
    ASSERT_GE(failing.size() + recorded.size() + elsewhere.size(), 1000u);
#endif

    // Done when only the other server's requests are pending, on several looks in a row.
    int settled = 0;
    // An expectation, not an assertion: after a timeout the host is still told to quit and the
    // documents are still examined, which shows the requests that were left.
    EXPECT_TRUE(archivon_test::waitFor(
        [&] {
            settled = malformedPending() == elsewhere ? settled + 1 : 0;
            return settled >= 3;
        },
        240));
    // The host is ended before the results are read, so the task changes neither documents nor
    // files during the checks.
    EXPECT_EQ(archivon_test::runVtoolFor(server, {"tell", "server", "quit"}).exitCode, 0);
    EXPECT_EQ(host.wait(), 0);
    // Looks for the host's lines about the task having ended; a crash would show there as another
    // exit status.
    for (const std::string &line : archivon_test::serverLogLines(server)) {
        if (line.find("vserver: avmtran") != std::string::npos &&
            line.find("ended") != std::string::npos) {
            EXPECT_NE(line.find("exit status 0"), std::string::npos) << line;
        }
    }

    std::size_t n = 0;
    for (uint32_t id : failing) {
        const auto stored = archivon_test::readNote("trans.vsf", id);
        ASSERT_TRUE(stored.has_value()) << id;
        // Describes the request for failure messages, each text cut to 40 characters so that the
        // values of 3000 do not flood the output.
        std::string shown = " request " + std::to_string(id);
        for (const auto &[name, text] : stored->texts)
            shown += " " + name + "=" + text.substr(0, 40);
        SCOPED_TRACE(shown);
        EXPECT_EQ(stored->text("Status"), "Failed");
        // value_or turns a missing ErrorMessage into an empty one, so both count as a failure
        // without its message.
        EXPECT_FALSE(stored->text("ErrorMessage").value_or("").empty());
        // With a failure already noted, the loop stops at the 41st document; without one, all are
        // checked.
        if (++n > 40 && HasFailure()) break;  // enough to see what went wrong
    }
    // Success and failure are both accepted here, as long as the task has dealt with the request.
    for (uint32_t id : recorded) {
        const auto stored = archivon_test::readNote("trans.vsf", id);
        ASSERT_TRUE(stored.has_value());
        EXPECT_NE(stored->text("Status"), "Pending") << id;
    }
    // The task must not have touched these: still pending, with ErrorMessage missing or empty.
    for (uint32_t id : elsewhere) {
        const auto stored = archivon_test::readNote("trans.vsf", id);
        ASSERT_TRUE(stored.has_value());
        EXPECT_EQ(stored->text("Status"), "Pending");
        EXPECT_EQ(stored->text("ErrorMessage").value_or(""), "");
    }
    // Comparing whole sets reveals a path that was added and one that was removed.
    EXPECT_EQ(malformedFilesOutside(server.path(), server.data()), before);
    // The absolute paths and the base paths aim at this directory, so a file written through
    // either would be found here.
    EXPECT_TRUE(std::filesystem::is_empty(outside));
}

#endif

}  // namespace
