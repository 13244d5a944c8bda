/*
 * Runs the making of the two local replicas against database files made for a second server, and
 * checks the file-name matching by itself. The fixture tests put databases and templates on that
 * server, call the function, then open both sides and compare replica ids and note counts.
 * SetReplicaID works with a zeroed report, so those calls compare names exactly and show nothing.
 * A test that needs case-blind names or the list of shown failures fills its own AVINSTREPORT and
 * calls AVIReplicateTransactionDb.
 */
#include <cstring>
#include <string>
#include <vector>

#include "avinst_core.h"
#include "avinstsub.h"
#include "installer_test_fixture.h"

namespace avinst_test {
namespace {

class TransactionReplicasTest : public InstallerTest {
  protected:
    static DBREPLICAINFO replicaOf(const std::string &path) {
        Db db(path);
        DBREPLICAINFO info{};
        // EXPECT, since a fatal assertion cannot stand in a function that returns a value. After a
        // failed read the zeroed info goes back, and the test has already failed by then.
        EXPECT_EQ(VSFDbReplicaInfoGet(db, &info), VNOERROR);
        return info;
    }
    static bool sameReplica(const std::string &a, const std::string &b) {
        const DBREPLICAINFO x = replicaOf(a);
        const DBREPLICAINFO y = replicaOf(b);
        // Only the id decides; the other fields of the info may differ between a replica and its
        // source.
        return std::memcmp(&x.id, &y.id, sizeof x.id) == 0;
    }
    static int countNotes(const std::string &path, uint16_t classes) {
        Db db(path);
        TIMEDATE all;
        // The wildcard as the since-time sets no lower limit, so the table covers notes of any
        // age.
        TimeConstant(VTIME_CONST_WILDCARD, &all);
        VHANDLE table = VNULLHANDLE;
        TIMEDATE until;
        if (VSFDbGetModifiedNoteTable(db, classes, all, &table, &until) != VNOERROR) return 0;
        int count = 0;
        NOTEID id = 0;
        // The first call starts the scan and the later ones go on from `id`. Ids with the deleted
        // bit are left uncounted.
        for (VBOOL first = VTRUE; IDScan(table, first, &id); first = VFALSE)
            if ((id & VNOTEID_DELETED) == 0) ++count;
        IDDestroyTable(table);
        return count;
    }
    // Judged by opening the path as a database, so any failure to open counts as absent.
    static bool exists(const std::string &path) {
        VHANDLE db = VNULLHANDLE;
        if (VSFDbOpen(path.c_str(), &db) != VNOERROR) return false;
        VSFDbClose(db);
        return true;
    }
};

TEST_F(TransactionReplicasTest, MakesDesignReplicasOfTheDatabaseAndItsTemplate) {
    // The database lies in a subdirectory, so it is found only if the listing descends and the
    // file-name part alone is compared: "apps/avmtran.vsf" gives "avmtran.vsf".
    std::filesystem::create_directories(two() + "/apps");
    makeOnTwo("apps/avmtran.vsf");
    makeOnTwo("avmtrans.vtf");
    makeOnTwo("other.vsf");

    ASSERT_EQ(SetReplicaID(kOtherServer, "local/trans.vsf", "avmtran.vsf"), 0);

    for (const auto &[local, remote] :
         {std::pair<std::string, std::string>{"local/trans.vsf", "apps/avmtran.vsf"},
          {"avmtrans.vtf", "avmtrans.vtf"}}) {
        SCOPED_TRACE(local);
        EXPECT_TRUE(sameReplica(local, onTwo(remote)));
        // Every design note came, no document did.
        EXPECT_EQ(countNotes(local, VNOTE_CLASS_ALLNONDATA),
                  countNotes(onTwo(remote), VNOTE_CLASS_ALLNONDATA));
        // countNotes gives 0 on failure too, so the equal counts above could be 0 and 0; this
        // rules that out.
        EXPECT_GT(countNotes(local, VNOTE_CLASS_FORM | VNOTE_CLASS_VIEW), 0);
        EXPECT_EQ(countNotes(local, VNOTE_CLASS_DOCUMENT), 0);
    }

    // An installation run again replaces the template replica; the transaction database, which
    // is there now, is not made again.
    EXPECT_EQ(SetReplicaID(kOtherServer, "local/trans.vsf", "avmtran.vsf"),
              AVINST_NO_LOCAL_REPLICA);
    // The template is deleted and copied before the database is tried, so it is fresh although the
    // call failed.
    EXPECT_TRUE(sameReplica("avmtrans.vtf", onTwo("avmtrans.vtf")));
    // A free local name succeeds, which ties the failure above to the destination that already
    // existed.
    EXPECT_EQ(SetReplicaID(kOtherServer, "local/second.vsf", "avmtran.vsf"), 0);
}

TEST_F(TransactionReplicasTest, ResultsOfServersThatLackWhatIsAskedFor) {
    std::filesystem::create_directories(two() + "/a");
    std::filesystem::create_directories(two() + "/b");
    makeOnTwo("a/twice.vsf");
    makeOnTwo("b/twice.vsf");
    makeOnTwo("avmtran.vsf");

    // Each row stops at a check made before the first local change. The last one finds avmtran.vsf
    // exactly once and fails at the template, which this server lacks.
    struct Case {
        const char *what;
        const char *server;
        const char *vsfName;
        int result;
    } const cases[] = {
        {"server not known", "Server Nine/Org", "avmtran.vsf", AVINST_SERVER_UNREACHABLE},
        {"no database of that name", kOtherServer, "missing.vsf", AVINST_NOT_ON_SERVER},
        {"a name in two directories", kOtherServer, "twice.vsf", AVINST_NOT_ON_SERVER},
        {"a name differing in case", kOtherServer, "AVMTRAN.VSF", AVINST_NOT_ON_SERVER},
        {"no template on the server", kOtherServer, "avmtran.vsf", AVINST_NOT_ON_SERVER},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(SetReplicaID(c.server, "trans.vsf", c.vsfName), c.result) << c.what;
        EXPECT_FALSE(exists("trans.vsf")) << c.what;
    }
    EXPECT_FALSE(exists("avmtrans.vtf"));
}

TEST_F(TransactionReplicasTest, AFailedTemplateReplicaStopsBeforeTheDatabase) {
    makeOnTwo("avmtran.vsf");
    makeOnTwo("avmtrans.vtf");
    // A directory where the template replica belongs: it cannot be deleted or replaced.
    std::filesystem::create_directories(data() + "/avmtrans.vtf");
    // The failed delete is ignored, then the copy onto the directory fails and the call returns
    // without trying the database.
    EXPECT_EQ(SetReplicaID(kOtherServer, "trans.vsf", "avmtran.vsf"), AVINST_NO_LOCAL_REPLICA);
    EXPECT_FALSE(exists("trans.vsf"));
    std::filesystem::remove(data() + "/avmtrans.vtf");

    // A local template from before is deleted even when the replica then fails.
    ASSERT_EQ(create("avmtrans.vtf"), VNOERROR);
    ASSERT_EQ(VSFDbDelete(onTwo("avmtrans.vtf").c_str()), VNOERROR);
    ASSERT_EQ(create(onTwo("avmtrans.vtf")), VNOERROR);
    AVINSTREPORT report{};
    EXPECT_EQ(AVIReplicateTransactionDb(kOtherServer, "trans.vsf", "avmtran.vsf", &report), 0);
    EXPECT_TRUE(sameReplica("avmtrans.vtf", onTwo("avmtrans.vtf")));
}

TEST_F(TransactionReplicasTest, TheInstallerDllNamesFilesWithoutRegardToCase) {
    makeOnTwo("AvmTran.VSF");
    makeOnTwo("AVMTRANS.VTF");
    std::vector<AVINSTFAILURE> shown;
    AVINSTREPORT report{};
    report.windowsNames = 1;
    report.context = &shown;
    // A lambda without captures converts to the plain C callback, so the vector travels through
    // `context`.
    report.failure = [](void *context, AVINSTFAILURE what, const char *) {
        static_cast<std::vector<AVINSTFAILURE> *>(context)->push_back(what);
    };
    EXPECT_EQ(AVIReplicateTransactionDb(kOtherServer, "trans.vsf", "avmtran.vsf", &report), 0);
    EXPECT_TRUE(shown.empty());
    EXPECT_TRUE(sameReplica("trans.vsf", onTwo("AvmTran.VSF")));
    // UNIX names compare exactly.
    report.windowsNames = 0;
    // Without case folding "AvmTran.VSF" is not "avmtran.vsf", so the count is 0 and one failure
    // is shown.
    EXPECT_EQ(AVIReplicateTransactionDb(kOtherServer, "again.vsf", "avmtran.vsf", &report),
              AVINST_NOT_ON_SERVER);
    EXPECT_EQ(shown, std::vector<AVINSTFAILURE>{AVINST_SHOW_NO_DATABASE});
}

// In "a\b/avmtran.vsf" the Windows form cuts at the backslash and keeps "b/avmtran.vsf", while the
// UNIX form cuts at whichever separator comes last. Windows naming falls back to '/' only when
// there is no backslash. A path ending in a separator gives an empty name.
TEST(FileNamePart, SeparatorsByNaming) {
    struct Case {
        const char *path;
        const char *unix;
        const char *windows;
    } const cases[] = {
        {"avmtran.vsf", "avmtran.vsf", "avmtran.vsf"},
        {"apps/avmtran.vsf", "avmtran.vsf", "avmtran.vsf"},
        {"apps\\avmtran.vsf", "avmtran.vsf", "avmtran.vsf"},
        {"a\\b/avmtran.vsf", "avmtran.vsf", "b/avmtran.vsf"},
        {"a/b\\avmtran.vsf", "avmtran.vsf", "avmtran.vsf"},
        {"apps/", "", ""},
    };
    for (const Case &c : cases) {
        EXPECT_STREQ(AVIFileNamePart(c.path, 0), c.unix) << c.path;
        EXPECT_STREQ(AVIFileNamePart(c.path, 1), c.windows) << c.path;
    }
}

}  // namespace
}  // namespace avinst_test
