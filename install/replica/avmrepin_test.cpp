// The installer DLL as the installer uses it: loaded by name, its two exports called, every
// message box it shows recorded by a stand-in for the user-interface call that its import table
// is pointed at (the DLL itself has no test hook).
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "avinstsub.h"
#include "installer_test_fixture.h"

namespace avinst_test {
namespace {

// One message box as the DLL asked for it. The comparison lets a test check a whole sequence of
// boxes, order included, in one expectation.
struct Box {
    std::string text;
    std::string caption;
    bool operator==(const Box &other) const {
        return text == other.text && caption == other.caption;
    }
};

// Global because the replaced call has a fixed signature with no room for a context. It grows
// until a test clears it, so each group of checks starts with a clear.
std::vector<Box> gBoxes;
bool gWellFormed = true;  // every box without an owner window, with an OK button only

// Called by the DLL through its import slot, so signature and calling convention must stay those
// of MessageBoxA. It returns at once as if OK had been pressed, so no test waits for a user. Null
// strings are kept as empty ones, since a std::string cannot be built from null.
int WINAPI recordBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    if (owner != nullptr || type != MB_OK) gWellFormed = false;
    gBoxes.push_back({text != nullptr ? text : "", caption != nullptr ? caption : ""});
    return IDOK;
}

// Points the module's import of `function` from `dll` at `replacement`.
bool replaceImport(HMODULE module, const char *dll, const char *function, const void *replacement) {
    // A module handle is the address the module is loaded at, and the offsets in its headers count
    // from there.
    auto *base = reinterpret_cast<unsigned char *>(module);
    const auto *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(base);
    const auto *nt = reinterpret_cast<const IMAGE_NT_HEADERS *>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY &imports =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (auto *entry = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR *>(base + imports.VirtualAddress);
         entry->Name != 0; ++entry) {
        // File names on Windows ignore case, so "USER32.dll" in the table matches "user32.dll".
        if (_stricmp(reinterpret_cast<const char *>(base + entry->Name), dll) != 0) continue;
        // The loader overwrites the FirstThunk array with function addresses, so the names are
        // read from the parallel OriginalFirstThunk array where there is one. Both arrays are
        // walked in step: the name at one index belongs to the slot at the same index.
        const DWORD namesAt =
            entry->OriginalFirstThunk != 0 ? entry->OriginalFirstThunk : entry->FirstThunk;
        auto *names = reinterpret_cast<IMAGE_THUNK_DATA *>(base + namesAt);
        auto *slots = reinterpret_cast<IMAGE_THUNK_DATA *>(base + entry->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            // An import by ordinal carries a number instead of the offset of a name, so it must be
            // skipped before the name is read.
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            const auto *byName =
                reinterpret_cast<const IMAGE_IMPORT_BY_NAME *>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char *>(byName->Name), function) != 0) continue;
            DWORD old = 0;
            // The slots may lie in memory that is read-only after loading, where a plain write
            // would fault. The page is made writable for one store, then gets its earlier
            // protection back. The second call reuses `old` because VirtualProtect demands a place
            // to write the previous value.
            VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &old);
            slots->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
            VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, old, &old);
            return true;
        }
    }
    // No such import: the caller keeps this as `hooked`, and the fixture refuses to run with real
    // message boxes.
    return false;
}

// The names the module exports.
std::vector<std::string> exportedNames(HMODULE module) {
    auto *base = reinterpret_cast<const unsigned char *>(module);
    const auto *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(base);
    const auto *nt = reinterpret_cast<const IMAGE_NT_HEADERS *>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY &dir =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    std::vector<std::string> names;
    // Without an export directory the offset is 0, and going on would read the module's own header
    // as one.
    if (dir.VirtualAddress == 0) return names;
    const auto *exports =
        reinterpret_cast<const IMAGE_EXPORT_DIRECTORY *>(base + dir.VirtualAddress);
    const auto *nameRvas = reinterpret_cast<const DWORD *>(base + exports->AddressOfNames);
    // Covers named exports only; one exported by ordinal alone would not appear.
    for (DWORD i = 0; i < exports->NumberOfNames; ++i)
        names.push_back(reinterpret_cast<const char *>(base + nameRvas[i]));
    std::sort(names.begin(), names.end());
    return names;
}

using SetReplicaIdCall = int(__cdecl *)(const char *, const char *, const char *);
using IconDirectoryCall = int(__cdecl *)(const char *, char *);

// The DLL, loaded once for the whole test program, its message boxes recorded.
struct Dll {
    // The import is replaced before any export is called, since a failure shown earlier would open
    // a real box and hold up the run. If the DLL does not load, the members keep their null and
    // false defaults, which the tests check first.
    Dll() {
        module = LoadLibraryA("avmrepin.dll");
        if (module == nullptr) return;
        hooked = replaceImport(module, "user32.dll", "MessageBoxA",
                               reinterpret_cast<const void *>(&recordBox));
        setReplicaId = reinterpret_cast<SetReplicaIdCall>(
            reinterpret_cast<void *>(GetProcAddress(module, "APISetReplicaID")));
        iconDirectory = reinterpret_cast<IconDirectoryCall>(
            reinterpret_cast<void *>(GetProcAddress(module, "APIGetIconDirectory")));
    }
    HMODULE module = nullptr;
    bool hooked = false;
    SetReplicaIdCall setReplicaId = nullptr;
    IconDirectoryCall iconDirectory = nullptr;
};

// Loaded at the first use and not freed here, so the replaced import and the two function pointers
// hold for every later test.
Dll &dll() {
    static Dll loaded;
    return loaded;
}

// Captions of the boxes whose text comes from the platform or the library; the tests mostly
// compare only the caption of these.
const char *const kPlatform = "Vantra Error";
const char *const kLibrary = "Zelkon Error";

class AvmrepinTest : public InstallerTest {
  protected:
    void SetUp() override {
        // Checked before the fixture's own set-up, because the tests call through the DLL's
        // pointers without looking at them again.
        ASSERT_NE(dll().module, nullptr);
        ASSERT_TRUE(dll().hooked);
        InstallerTest::SetUp();
        // The exports start and end the library themselves.
        ASSERT_EQ(ZKTerm(0), ZKSUCCESS);
        gBoxes.clear();
        gWellFormed = true;
    }
    void TearDown() override {
        EXPECT_TRUE(gWellFormed);
        InstallerTest::TearDown();
    }
    static std::vector<std::string> captions() {
        std::vector<std::string> out;
        for (const Box &box : gBoxes) out.push_back(box.caption);
        return out;
    }
    // Runs the platform for the fixture's own work in between the calls.
    template <class Work>
    void withLibrary(Work work) {
        // A fatal assertion leaves only the function it stands in: if the start fails, `work` is
        // skipped but the calling test goes on. The same holds for assertions inside the lambdas
        // passed in.
        ASSERT_EQ(_ZKInit(ZKAPI_LIBRARY_VERSION, 0, 0, nullptr), ZKSUCCESS);
        work();
        // Ended again so that the next export call starts the library from nothing, as it does in
        // the installer.
        ZKTerm(0);
    }
};

TEST(AvmrepinExports, ExactlyTheTwoCalls) {
    ASSERT_NE(dll().module, nullptr);
    // Comparing the whole list catches an additional export as well as a missing or decorated
    // name.
    EXPECT_EQ(exportedNames(dll().module),
              (std::vector<std::string>{"APIGetIconDirectory", "APISetReplicaID"}));
    EXPECT_TRUE(dll().hooked);
}

// Uses no fixture, so this test starts no library itself. The setting names a file that does not
// exist, which makes the start inside each export fail. Both return before they look at their
// arguments, so one box per call is all that may appear.
TEST(AvmrepinStart, ALibraryThatDoesNotStartIsShownAndEndsNothing) {
    archivon_test::ScopedEnv ini("VANTRA_INI", "Z:\\missing\\VANTRA.INI");
    gBoxes.clear();
    EXPECT_EQ(dll().setReplicaId("Server Two/Org", "trans.vsf", "avmtran.vsf"), AVINST_NO_LIBRARY);
    char buffer[AVINST_TEXT_SIZE];
    EXPECT_EQ(dll().iconDirectory("Server Two/Org", buffer), AVINST_NO_LIBRARY);
    EXPECT_EQ(gBoxes,
              (std::vector<Box>{{"Could not initialize Vantra runtime.\n\nMake sure the Vantra "
                                 "executable directory is in your path",
                                 "Install Error"},
                                {"Could not initialize Zelkon", "DLL Error"}}));
}

TEST_F(AvmrepinTest, ReplicaResultsAndTheirBoxes) {
    withLibrary([&] {
        std::filesystem::create_directories(two() + "/a");
        std::filesystem::create_directories(two() + "/b");
        makeOnTwo("a/twice.vsf");
        makeOnTwo("b/twice.vsf");
        // The mixed case matters: the DLL asks for Windows naming, so "avmtran.vsf" finds this
        // file and the last row below gets as far as the missing template.
        makeOnTwo("AvmTran.VSF");
    });
    struct Case {
        const char *server;
        const char *vsfName;
        int result;
        // Only the boxes with fixed texts; the platform's own box is checked apart by its caption.
        std::vector<Box> boxes;
    } const cases[] = {
        {"Server Nine/Org",
         "avmtran.vsf",
         AVINST_SERVER_UNREACHABLE,
         {{"Requested replica server not available", "Install Error"}}},
        {kOtherServer,
         "missing.vsf",
         AVINST_NOT_ON_SERVER,
         {{"Could not find Transaction Database on server", "Install Error"}}},
        {kOtherServer,
         "twice.vsf",
         AVINST_NOT_ON_SERVER,
         {{"Found multiple instances of Transaction Database on server", "Install Error"}}},
        {kOtherServer,
         "avmtran.vsf",
         AVINST_NOT_ON_SERVER,
         {{"Could not find Transaction Database template on server", "Install Error"}}},
    };
    for (const Case &c : cases) {
        gBoxes.clear();
        EXPECT_EQ(dll().setReplicaId(c.server, "trans.vsf", c.vsfName), c.result) << c.vsfName;
        // Fatal, because the range built next would run past the end of a shorter list.
        ASSERT_GE(gBoxes.size(), c.boxes.size()) << c.vsfName;
        EXPECT_EQ(std::vector<Box>(gBoxes.begin(), gBoxes.begin() + c.boxes.size()), c.boxes);
        // An unreachable server also shows the platform's text.
        EXPECT_EQ(gBoxes.size(), c.boxes.size() + (c.result == AVINST_SERVER_UNREACHABLE ? 1 : 0));
        if (c.result == AVINST_SERVER_UNREACHABLE) {
            EXPECT_EQ(gBoxes.back().caption, kPlatform);
        }
    }

    // The template was all that the last row lacked, so the same server now gives both replicas.
    withLibrary([&] { makeOnTwo("avmtrans.vtf"); });
    gBoxes.clear();
    EXPECT_EQ(dll().setReplicaId(kOtherServer, "trans.vsf", "AVMTRAN.vsf"), 0);
    EXPECT_TRUE(gBoxes.empty());

    // The database is there now: its replica fails, after the template's was made.
    gBoxes.clear();
    EXPECT_EQ(dll().setReplicaId(kOtherServer, "trans.vsf", "avmtran.vsf"),
              AVINST_NO_LOCAL_REPLICA);
    // The first box comes from the callback while the copy fails, the second from the kept
    // platform status once the work is over. No library status was set, so there is no third.
    ASSERT_EQ(gBoxes.size(), 2u);
    EXPECT_EQ(gBoxes[0],
              (Box{"Could not create new Transaction Database on this server", "Install Error"}));
    EXPECT_EQ(gBoxes[1].caption, kPlatform);
    // An empty text would mean that the platform had no message for the status.
    EXPECT_FALSE(gBoxes[1].text.empty());
}

TEST_F(AvmrepinTest, IconDirectoryResultsAndTheirBoxes) {
    withLibrary([&] {
        ASSERT_EQ(create("names.vsf"), VNOERROR);
        Db book("names.vsf");
        archivon_test::ViewDesign view;
        view.title = "$ServersLookup";
        view.selection = "SELECT Form = \"Server\"";
        view.columns.push_back({"LookupKey", VCOLUMN_SORTED | VCOLUMN_CASE_BLIND});
        NOTEID id = 0;
        ASSERT_EQ(archivon_test::writeViewNote(book, view, &id), VNOERROR);
        // The two server documents differ in what matters here: this one names an icon directory,
        // the one for the other server has no such item.
        writeDocument(book, {{"Form", "Server"},
                             {"LookupKey", kThisServer},
                             {"ServerName", kThisServer},
                             {"HTTP_IconsDir", "C:\\web\\icons"}});
        writeDocument(
            book,
            {{"Form", "Server"}, {"LookupKey", kOtherServer}, {"ServerName", kOtherServerFull}});
        // An address book without the lookup view, for the last case.
        ASSERT_EQ(create("noview.vsf"), VNOERROR);
    });

    char buffer[AVINST_TEXT_SIZE];
    EXPECT_EQ(dll().iconDirectory(kThisServer, buffer), 0);
    EXPECT_STREQ(buffer, "C:\\web\\icons");
    EXPECT_TRUE(gBoxes.empty());

    gBoxes.clear();
    EXPECT_EQ(dll().iconDirectory("Server Nine/Org", buffer), AVINST_ICON_SERVER_UNREACHABLE);
    // The callback's box comes first, during the search, and the box for the platform status
    // follows after it. The second text belongs to the platform, so only its caption is compared.
    EXPECT_EQ(captions(), (std::vector<std::string>{"Install Error", kPlatform}));
    EXPECT_EQ(gBoxes[0].text, "Requested replica server not available");

    // Server Two can be reached; its document has no icon directory.
    gBoxes.clear();
    EXPECT_EQ(dll().iconDirectory(kOtherServer, buffer), AVINST_NO_ICON_DIRECTORY);
    // Every box from the callback is captioned "Install Error", so a lone library box means that
    // the failure was reported through the kept status only.
    EXPECT_EQ(captions(), std::vector<std::string>{kLibrary});

    // The missing book stands first in the list. The result expected below shows that the call
    // stops there, although names.vsf, next in the list, holds this server's document. The setting
    // is made in one library session and read in the next, so it has to outlast the end of the
    // first.
    withLibrary(
        [&] { ASSERT_EQ(OSSetEnvironmentVariable("NAMES", "missing.vsf, names.vsf"), VNOERROR); });
    gBoxes.clear();
    EXPECT_EQ(dll().iconDirectory(kThisServer, buffer), AVINST_NO_ADDRESS_BOOK);
    EXPECT_EQ(captions(), (std::vector<std::string>{"Install Error", kLibrary}));
    // The detail passed to the callback is the single book's name, without the comma or the rest
    // of the list.
    EXPECT_EQ(gBoxes[0].text, "Cannot open Name and Address book missing.vsf");

    // A missing view is shown by nothing.
    withLibrary([&] { ASSERT_EQ(OSSetEnvironmentVariable("NAMES", "noview.vsf"), VNOERROR); });
    gBoxes.clear();
    // Neither the callback nor a kept status reports this case, so the installer learns of it from
    // the result alone.
    EXPECT_EQ(dll().iconDirectory(kThisServer, buffer), AVINST_NO_LOOKUP_VIEW);
    EXPECT_TRUE(gBoxes.empty());
}

}  // namespace
}  // namespace avinst_test
