/*
 * Checks how GetIconDirectory finds a server's icon directory through an address book, and how
 * AVIFindIconDirectory answers for a server that can't be reached. Each test writes its books with
 * makeAddressBook into the data directory set up by InstallerTest, then compares both the result
 * code and the directory text. The data mirrors the steps of the search: view entry, "ServerName",
 * server document, "HTTP_IconsDir". Leaving out one step provokes the code that belongs to it. The
 * NAMES setting selects the book, so it has to be set before the lookup it is meant for.
 */
#include <string>
#include <vector>

#include "avinst_core.h"
#include "avinstsub.h"
#include "installer_test_fixture.h"

namespace avinst_test {
namespace {

class IconDirectoryTest : public InstallerTest {
  protected:
    // An address book with the view "$ServersLookup" (server names, sorted) and, per entry, a
    // document of the lookup and (when `serverDocument`) the server document.
    struct Entry {
        std::string lookupKey;   // the name the view finds
        std::string serverName;  // its "ServerName"
        // When false, the lookup document names a server that has no document of its own, the case
        // for AVINST_NO_SERVER_ENTRY.
        bool serverDocument = true;
        std::string iconsDir;  // "HTTP_IconsDir" of the server document ("" = none)
    };
    // A failed ASSERT in here leaves only this helper; the calling test goes on with whatever was
    // written so far.
    void makeAddressBook(const std::string &path, const std::vector<Entry> &entries,
                         bool lookupView = true) {
        ASSERT_EQ(create(path), VNOERROR);
        Db book(path);
        // Without the view the documents are still written, so such a book lacks the view and
        // nothing else.
        if (lookupView) {
            archivon_test::ViewDesign view;
            view.title = "$ServersLookup";
            view.selection = "SELECT Form = \"Lookup\"";
            // Case-blind sorting lets "server two/org" find the key "Server Two/Org".
            view.columns.push_back({"LookupKey", VCOLUMN_SORTED | VCOLUMN_CASE_BLIND});
            NOTEID id = 0;
            ASSERT_EQ(archivon_test::writeViewNote(book, view, &id), VNOERROR);
        }
        for (const Entry &e : entries) {
            writeDocument(
                book,
                {{"Form", "Lookup"}, {"LookupKey", e.lookupKey}, {"ServerName", e.serverName}});
            if (!e.serverDocument) continue;
            Items server{{"Form", "Server"}, {"ServerName", e.serverName}};
            // An empty directory leaves the item out altogether instead of storing empty text.
            if (!e.iconsDir.empty()) server.push_back({"HTTP_IconsDir", e.iconsDir});
            writeDocument(book, server);
        }
    }

    static int lookup(const char *server, std::string &directory) {
        // Filled beforehand, so that a failing call passes the tests only if it empties the buffer
        // itself.
        char buffer[AVINST_TEXT_SIZE] = "left over";
        const int result = GetIconDirectory(server, buffer);
        directory = buffer;
        return result;
    }
};

TEST_F(IconDirectoryTest, ReadsTheServerDocumentOfTheFirstAddressBook) {
    makeAddressBook("names.vsf",
                    {{"Server Two/Org", kOtherServerFull, true, "/srv/icons"},
                     {"Server One/Org", kThisServer, true, "/opt/web/icons"},
                     {"CN=Server Three/O=Org", "CN=Server Three/O=Org", true, "/three"}});
    // The name as given, else canonical, else abbreviated: a book keeps either form.
    const std::pair<const char *, const char *> forms[] = {
        {"server two/org", "/srv/icons"},
        {"CN=Server Two/O=Org", "/srv/icons"},
        {"Server Three/Org", "/three"},
        {"cn=server three/o=org", "/three"},
    };
    std::string directory;
    // "CN=Server Two/O=Org" is no key of this book and is found by its abbreviated form, while
    // "Server Three/Org" is found by its canonical one.
    for (const auto &[name, icons] : forms) {
        EXPECT_EQ(lookup(name, directory), 0) << name;
        EXPECT_EQ(directory, icons) << name;
    }

    // NAMES names the address books; the first one is read.
    makeAddressBook("books/other.vsf", {{"Server Two/Org", "Server Two/Org", true, "/other"}});
    // The names may be separated by a comma, a blank or both. Server Two is in both books with
    // different directories, so "/other" shows which book was read.
    for (const char *names :
         {"books/other.vsf, names.vsf", "books/other.vsf,names.vsf", "books/other.vsf names.vsf"}) {
        ASSERT_EQ(OSSetEnvironmentVariable("NAMES", names), VNOERROR);
        EXPECT_EQ(lookup("Server Two/Org", directory), 0) << names;
        EXPECT_EQ(directory, "/other") << names;
    }
    ASSERT_EQ(OSSetEnvironmentVariable("NAMES", "missing.vsf"), VNOERROR);
    EXPECT_EQ(lookup("Server Two/Org", directory), AVINST_NO_ADDRESS_BOOK);
    EXPECT_EQ(directory, "");
}

TEST_F(IconDirectoryTest, ResultsOfAddressBooksThatLackAStep) {
    // 3 + 130 + 6 = 139 characters, a "ServerName" too long to be accepted: the lookup ends with
    // AVINST_NO_SERVER_NAME although a server document exists.
    const std::string longName = "CN=" + std::string(130, 'x') + "/O=Org";
    // AVINST_TEXT_SIZE + 1 characters, two more than the buffer holds beside its terminating zero.
    // "Longest Fits" below has AVINST_TEXT_SIZE - 1 and fills the buffer exactly.
    const std::string longDirectory = "/" + std::string(AVINST_TEXT_SIZE, 'd');
    makeAddressBook("names.vsf", {{"No Document/Org", "CN=No Document/O=Org", false, ""},
                                  {"No Icons/Org", "CN=No Icons/O=Org", true, ""},
                                  {"Long Name/Org", longName, true, "/icons"},
                                  {"Long Icons/Org", "CN=Long Icons/O=Org", true, longDirectory},
                                  {"Longest Fits/Org", "CN=Longest Fits/O=Org", true,
                                   std::string(AVINST_TEXT_SIZE - 1, 'i')}});
    makeAddressBook("noview.vsf", {{"Server Two/Org", kOtherServerFull, true, "/srv"}}, false);

    struct Case {
        const char *book;
        const char *server;
        int result;
    } const cases[] = {
        {"names.vsf", "Unknown/Org", AVINST_KEY_SEARCH_FAILED},
        {"names.vsf", "No Document/Org", AVINST_NO_SERVER_ENTRY},
        {"names.vsf", "No Icons/Org", AVINST_NO_ICON_DIRECTORY},
        {"names.vsf", "Long Name/Org", AVINST_NO_SERVER_NAME},
        {"names.vsf", "Long Icons/Org", AVINST_NO_ICON_DIRECTORY},
        {"names.vsf", "Longest Fits/Org", 0},
        {"noview.vsf", "Server Two/Org", AVINST_NO_LOOKUP_VIEW},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(OSSetEnvironmentVariable("NAMES", c.book), VNOERROR);
        std::string directory;
        EXPECT_EQ(lookup(c.server, directory), c.result) << c.server;
        // Just one case succeeds, the one with the longest directory that fits; the others must
        // leave an empty string, not a shortened path.
        EXPECT_EQ(directory.size(), c.result == 0 ? AVINST_TEXT_SIZE - 1 : 0u) << c.server;
    }
}

TEST_F(IconDirectoryTest, TheInstallerDllChecksTheServerFirst) {
    // Server Nine has a complete entry in the book but no "Server." line in the fixture's
    // VANTRA.INI, so its failure can't come from the search.
    makeAddressBook("names.vsf", {{"Server Nine/Org", "CN=Server Nine/O=Org", true, "/nine"},
                                  {kOtherServer, kOtherServerFull, true, "/two"}});
    AVINSTREPORT report{};
    report.windowsNames = 1;
    char buffer[AVINST_TEXT_SIZE];
    EXPECT_EQ(AVIFindIconDirectory("Server Nine/Org", buffer, &report),
              AVINST_ICON_SERVER_UNREACHABLE);
    EXPECT_NE(report.platformStatus, 0);
    EXPECT_EQ(AVIFindIconDirectory(kOtherServer, buffer, &report), 0);
    EXPECT_STREQ(buffer, "/two");
    // With windowsNames at 0 the same server yields its directory although it is still
    // unreachable.
    report.windowsNames = 0;
    EXPECT_EQ(AVIFindIconDirectory("Server Nine/Org", buffer, &report), 0);
    EXPECT_STREQ(buffer, "/nine");
    // The report is reused across the calls, so zero here shows that the status of the first
    // failure doesn't linger.
    EXPECT_EQ(report.platformStatus, 0);
    EXPECT_EQ(report.libraryStatus, 0u);
}

}  // namespace
}  // namespace avinst_test
