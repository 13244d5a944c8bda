// Test support for the installer operations: the library started over a data directory that
// knows a second server ("Server Two/Org", whose data directory is "two" beside this server's),
// this server's ID in use, and builders for what the operations read: a transaction database
// and its template "avmtrans.vtf" on the second server (a form, a view, documents, the about
// and using notes) and an address book with the view "$ServersLookup" and server documents.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "avzapi.h"
#include "testsupport/design_notes.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"
#include "vantra/vantra.h"

namespace avinst_test {

inline constexpr const char *kThisServer = "CN=Server One/O=Org";
inline constexpr const char *kOtherServer = "Server Two/Org";
inline constexpr const char *kOtherServerFull = "CN=Server Two/O=Org";

using Items = std::vector<std::pair<std::string, std::string>>;  // text items

// An open platform database handle, closed at the end of its scope.
class Db {
  public:
    Db() = default;
    explicit Db(const std::string &path) {
        EXPECT_EQ(VSFDbOpen(path.c_str(), &handle), VNOERROR) << path;
    }
    ~Db() {
        if (handle != VNULLHANDLE) VSFDbClose(handle);
    }
    Db(const Db &) = delete;
    Db &operator=(const Db &) = delete;
    operator VHANDLE() const { return handle; }
    VHANDLE handle = VNULLHANDLE;
};

class InstallerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::create_directories(data());
        std::filesystem::create_directories(two());
        archivon_test::writeFile(dir_.file("VANTRA.INI"),
                                 "Directory=" + data() + "\nServerName=" + kThisServer +
                                     "\nServer." + kOtherServer + "=" + two() + "\n");
        ASSERT_EQ(_ZKInit(ZKAPI_LIBRARY_VERSION, 0, 0, nullptr), ZKSUCCESS);
    }
    void TearDown() override {
        for (int i = 0; i < 8 && ZKTerm(0) == ZKSUCCESS; ++i) {
        }
    }

    std::string data() const { return dir_.file("data"); }
    std::string two() const { return dir_.file("two"); }

    // The network path of a file of the second server.
    static std::string onTwo(const std::string &file) {
        char path[VMAXPATH];
        EXPECT_EQ(OSPathNetConstruct(nullptr, kOtherServer, file.c_str(), path), VNOERROR);
        return path;
    }

    static VSTATUS create(const std::string &path) {
        return VSFDbCreate(path.c_str(), VDB_CLASS_BY_EXTENSION, VFALSE);
    }

    static NOTEID writeDocument(VHANDLE db, const Items &items,
                                uint16_t noteClass = VNOTE_CLASS_DOCUMENT) {
        VHANDLE note = VNULLHANDLE;
        EXPECT_EQ(VSFNoteCreate(db, &note), VNOERROR);
        EXPECT_EQ(VSFNoteSetInfo(note, VNOTE_INFO_CLASS, &noteClass), VNOERROR);
        for (const auto &[name, text] : items)
            EXPECT_EQ(
                VSFItemAppend(note, VITEM_SUMMARY, name.c_str(), static_cast<uint16_t>(name.size()),
                              VTYPE_TEXT, text.data(), static_cast<uint32_t>(text.size())),
                VNOERROR);
        EXPECT_EQ(VSFNoteUpdate(note, 0), VNOERROR);
        NOTEID id = 0;
        VSFNoteGetInfo(note, VNOTE_INFO_ID, &id);
        VSFNoteClose(note);
        return id;
    }

    // A form "Transaction", a view "Pending" sorted by Subject, a document, and (when asked)
    // the about and using notes.
    static void fillTransactionDesign(VHANDLE db, bool aboutAndUsing = true) {
        NOTEID id = 0;
        ASSERT_EQ(archivon_test::writeDesignNote(
                      db, archivon_test::formNote({"Transaction"}, "", {}), &id),
                  VNOERROR);
        archivon_test::ViewDesign view;
        view.title = "Pending";
        view.columns.push_back({"Subject", VCOLUMN_SORTED});
        ASSERT_EQ(archivon_test::writeViewNote(db, view, &id), VNOERROR);
        writeDocument(db, {{"Form", "Transaction"}, {"Subject", "first"}});
        if (aboutAndUsing) {
            writeDocument(db, {{"$TITLE", "About"}}, VNOTE_CLASS_INFO | VNOTE_CLASS_DEFAULT);
            writeDocument(db, {{"$TITLE", "Using"}}, VNOTE_CLASS_HELP | VNOTE_CLASS_DEFAULT);
        }
    }

    // A database of the second server with the transaction design.
    void makeOnTwo(const std::string &file) {
        ASSERT_EQ(create(onTwo(file)), VNOERROR) << file;
        Db db(onTwo(file));
        fillTransactionDesign(db);
    }

    // The organisation certifier and this server's ID ("server.id"), made the ID in use. Making
    // an ID takes seconds: the first test makes them and leaves a copy in the temporary
    // directory (moved into place in one step, so that tests running at once never see half of
    // it), which later tests and test processes copy.
    void registerServerId() {
        namespace fs = std::filesystem;
        const char *const files[] = {"org.id", "server.id"};
        const char *root = std::getenv("ARCHIVON_TEST_TMP");
        const fs::path kept = fs::path(root != nullptr && root[0] != '\0'
                                           ? fs::path(root)
                                           : fs::temp_directory_path()) /
                              "avinst-test-ids-1";
        if (fs::exists(kept / "server.id")) {
            for (const char *file : files) fs::copy_file(kept / file, data() + "/" + file);
        } else {
            createServerId();
            const fs::path work = kept.string() + "-" + std::to_string(std::random_device()());
            std::error_code error;
            fs::create_directories(work, error);
            for (const char *file : files) fs::copy_file(data() + "/" + file, work / file, error);
            fs::rename(work, kept, error);
            if (error) fs::remove_all(work, error);
        }
        ASSERT_EQ(OSSetEnvironmentVariable("KeyFileName", "server.id"), VNOERROR);
    }

    static void createServerId() {
        ASSERT_EQ(REGNewCertifier(VNULLHANDLE, VSEC_IDKIND_ORGANISATION, nullptr, nullptr, "Org",
                                  nullptr, nullptr, "org.id", nullptr, nullptr, nullptr, nullptr,
                                  nullptr, VREG_CREATE_IDFILE, 0, 0, nullptr, nullptr),
                  VNOERROR);
        VHANDLE certifier = VNULLHANDLE;
        ASSERT_EQ(SECKFMGetCertifierCtx("org.id", nullptr, nullptr, nullptr, nullptr, &certifier,
                                        nullptr, nullptr),
                  VNOERROR);
        EXPECT_EQ(
            REGNewServerExtended(certifier, VREG_CLASS_FULL, nullptr, nullptr, "Server One",
                                 nullptr, "server.id", nullptr, nullptr, nullptr, nullptr, nullptr,
                                 nullptr, nullptr, VREG_CREATE_IDFILE, 0, nullptr, nullptr),
            VNOERROR);
        SECKFMFreeCertifierCtx(certifier);
    }

    // The files of the data directory whose names begin with `prefix`.
    std::vector<std::string> filesStartingWith(const std::string &prefix) const {
        std::vector<std::string> found;
        for (const auto &entry : std::filesystem::directory_iterator(data())) {
            const std::string name = entry.path().filename().string();
            if (name.rfind(prefix, 0) == 0) found.push_back(name);
        }
        return found;
    }

    archivon_test::TempDir dir_{"avinst"};
    archivon_test::ScopedEnv ini_{"VANTRA_INI", dir_.file("VANTRA.INI")};
};

}  // namespace avinst_test
