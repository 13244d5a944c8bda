// Pushing a file cabinet's settings: every item with its type and flags to every database, a
// missing item, a database that is not here, forwarding, and requests that are not genuine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "taddin/admin_test_fixture.h"
#include "vantra/vdb.h"

namespace avmtran_test {
namespace {

using archivon_test::AdminItem;
using archivon_test::AdminItems;
using archivon_test::adminListItem;
using archivon_test::adminNumberItem;
using archivon_test::adminTextItem;

// The sixteen settings, of every kind a cabinet's settings take.
AdminItems cabinetSettings(const std::string &leaving = {}) {
    AdminItems items = {
        adminListItem("AllowableDocTypeList", {"Memo", "Report"}),
        adminListItem("AllowableBinderTypeList", {"Case"}),
        adminTextItem("FCDefaultBinderAccess", "3"),
        adminTextItem("FCDefaultDocAccess", "2"),
        adminListItem("FCAuthors", {"CN=Alice/O=Test", "[Administrator]"},
                 ZKITEMF_READWRITERS | ZKITEMF_NAMES | ZKITEMF_SUMMARY),
        // The server reads what its readers fields name.
        adminListItem("FCReaders", {"CN=Bob/O=Test", archivon_test::kTestServerName}, ZKITEMF_READERS | ZKITEMF_NAMES | ZKITEMF_SUMMARY),
        adminListItem("FCManagers", {"CN=Alice/O=Test"}, ZKITEMF_NAMES),
        adminTextItem("UseMultipleDbs", "1"),
        adminTextItem("UseBinderThreshold", "1"),
        adminNumberItem("BinderThreshold", 500),
        adminTextItem("UseDocThreshold", "0"),
        adminNumberItem("DocThreshold", 1000),
        adminTextItem("UseSizeThreshold", "1"),
        adminNumberItem("SizeThreshold", 25.5, ZKITEMF_SUMMARY),
        adminTextItem("DefaultDocType", "Memo"),
        adminTextItem("DefaultBinderType", "Case"),
    };
    std::erase_if(items, [&](const AdminItem &item) { return item.name == leaving; });
    return items;
}

class UpdateFileCabinetTest : public AdminTest {
  protected:
    uint32_t request(const std::string &binderId, const AdminItems &settings, bool sign = true) {
        AdminItems items = {adminTextItem("BinderDBReplicaID", binderId)};
        items.insert(items.end(), settings.begin(), settings.end());
        return archivon_test::saveAdminRequest("UpdateFileCabinet", items, {}, {}, sign);
    }

    // Whether the profile holds every setting as the request holds it: value, type and flags.
    void expectSettings(ZKHANDLE db, uint32_t profile, uint32_t requestId) {
        const ZKHANDLE trans = archivon_test::openDatabase("trans.vsf");
        for (const AdminItem &item : cabinetSettings()) {
            SCOPED_TRACE(item.name);
            uint32_t type = 0, flags = 0, wantedType = 0, wantedFlags = 0;
            ASSERT_TRUE(archivon_test::adminItemInfo(trans, requestId, item.name, &wantedType,
                                                     &wantedFlags));
            ASSERT_TRUE(archivon_test::adminItemInfo(db, profile, item.name, &type, &flags));
            EXPECT_EQ(type, wantedType);
            EXPECT_EQ(flags, wantedFlags);
            EXPECT_EQ(archivon_test::adminItemText(db, profile, item.name),
                      archivon_test::adminItemText(trans, requestId, item.name));
        }
        ZKDatabaseClose(trans, 0);
    }

    static bool hasSetting(ZKHANDLE db, uint32_t profile, const char *name) {
        return archivon_test::adminItemText(db, profile, name) != "<none>";
    }
};

TEST_F(UpdateFileCabinetTest, CopiesEverySettingWithItsTypeAndFlagsToEveryDatabase) {
    const Cabinet cab = cabinet(2);
    const uint32_t id = request(cab.binderId, cabinetSettings());
    runPass();
    EXPECT_EQ(status(id), "Success");
    expectSettings(cab.binder, cab.binderProfile, id);
    for (std::size_t i = 0; i < cab.docs.size(); ++i) {
        SCOPED_TRACE(cab.docPaths[i]);
        expectSettings(cab.docs[i], cab.docProfiles[i], id);
    }
}

// A missing setting stops the update at the first database, whose profile is not stored with
// the settings copied before it.
TEST_F(UpdateFileCabinetTest, AMissingSettingStoresNothing) {
    const Cabinet cab = cabinet(1);
    const uint32_t id = request(cab.binderId, cabinetSettings("DefaultBinderType"));
    runPass();
    EXPECT_EQ(status(id), "Failed");
    EXPECT_TRUE(logged(std::string(MessageText(28)) + " DefaultBinderType"));
    EXPECT_FALSE(hasSetting(cab.binder, cab.binderProfile, "AllowableDocTypeList"));
    EXPECT_FALSE(hasSetting(cab.docs[0], cab.docProfiles[0], "AllowableDocTypeList"));
}

// The databases updated before a failure keep their new settings.
TEST_F(UpdateFileCabinetTest, ADocumentDatabaseNotHereStopsTheUpdateThere) {
    const Cabinet cab = cabinet(2);
    closeDatabase(cab.docs[1]);
    ASSERT_EQ(VSFDbDelete(cab.docPaths[1].c_str()), VNOERROR);
    const uint32_t id = request(cab.binderId, cabinetSettings());
    runPass();
    EXPECT_EQ(status(id), "Failed");
    EXPECT_EQ(errorMessage(id), MessageText(115));
    EXPECT_TRUE(logged(MessageText(29)));
    EXPECT_TRUE(hasSetting(cab.binder, cab.binderProfile, "FCAuthors"));
    EXPECT_TRUE(hasSetting(cab.docs[0], cab.docProfiles[0], "FCAuthors"));
}

TEST_F(UpdateFileCabinetTest, ARequestReceivedOffTheMasterIsForwarded) {
    const Cabinet cab = cabinet(1, "CN=Srv2/O=Test");
    const uint32_t id = request(cab.binderId, cabinetSettings());
    runPass();
    EXPECT_EQ(status(id), "Pending");
    EXPECT_EQ(note(id).text("IntendedServer"), "CN=Srv2/O=Test");
    EXPECT_FALSE(hasSetting(cab.binder, cab.binderProfile, "FCAuthors"));
}

// A request that is not genuine is recorded like any failure, and the pass goes on.
TEST_F(UpdateFileCabinetTest, AnUnsignedRequestIsRecordedAndThePassGoesOn) {
    const Cabinet cab = cabinet(0);
    const uint32_t forged = request(cab.binderId, cabinetSettings(), false);
    const uint32_t genuine = request(cab.binderId, cabinetSettings());
    runPass();
    EXPECT_EQ(status(forged), "Failed");
    EXPECT_EQ(errorMessage(forged), MessageText(37));
    EXPECT_EQ(status(genuine), "Success");
}

}  // namespace
}  // namespace avmtran_test
