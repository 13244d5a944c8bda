// NSGetServerList: the configured servers and the servers of the address book's Server
// documents, each once, this server never; ports as "Ports" lists them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "identity/address_book.h"
#include "netpath/server_test_support.h"
#include "vantra/vlist.h"
#include "vantra/vmem.h"

namespace vantra {
namespace {

class ServerList : public test::ServersTest {
  protected:
    // Returns void because a failed ASSERT_EQ leaves by a plain return, which ends this helper but
    // not the test that called it.
    static void registerServer(const std::string &name) {
        identity::AddressEntry entry{"Server", "ServerName", name, {}};
        ASSERT_EQ(identity::writeAddressEntry(entry, false), VNOERROR) << name;
    }

    // The status is checked with EXPECT_EQ, so a refused call goes on to the null handle and comes
    // back as an empty vector.
    static std::vector<std::string> list(const char *port, VSTATUS expected = VNOERROR) {
        std::vector<std::string> names;
        VHANDLE handle = VNULLHANDLE;
        EXPECT_EQ(NSGetServerList(port, &handle), expected);
        if (handle == VNULLHANDLE) return names;
        const void *locked = OSLockObject(handle);
        for (uint16_t i = 0; i < ListGetNumEntries(locked, VFALSE); ++i) {
            const char *text = nullptr;
            uint16_t length = 0;
            EXPECT_EQ(ListGetText(locked, VFALSE, i, &text, &length), VNOERROR);
            // Copied by length while the list is still locked, so the strings outlive the memory
            // freed below.
            names.emplace_back(text, length);
        }
        OSUnlockObject(handle);
        OSMemFree(handle);
        return names;
    }
};

TEST_F(ServerList, MergesTheAddressBookWithTheSettings) {
    // Checked before the first registration, so it pins what the settings give by themselves.
    const std::vector<std::string> settingsOnly{test::kServerTwo};
    EXPECT_EQ(list(nullptr), settingsOnly);

    registerServer("CN=Server Three/O=Org");
    registerServer("CN=SERVER TWO/O=ORG");  // already configured
    registerServer("CN=Server One/O=Org");  // this server
    registerServer("CN=Server Four/O=Org");
    // A person is stored in the same address book, so this shows that the list takes only Server
    // documents.
    identity::AddressEntry person{"Person", "FullName", "CN=Ann Lee/O=Org", {}};
    ASSERT_EQ(identity::writeAddressEntry(person, false), VNOERROR);

    // Configured servers come first, then those of the address book in the order they were
    // registered.
    const std::vector<std::string> expected{test::kServerTwo, "CN=Server Three/O=Org",
                                            "CN=Server Four/O=Org"};
    EXPECT_EQ(list(nullptr), expected);
    EXPECT_EQ(list(""), expected);
    EXPECT_EQ(list("lan0"), expected);
    EXPECT_EQ(list(" LAN0 "), expected);  // as an entry of "Ports" may be written
    EXPECT_TRUE(list("NOPORT", VERR_NS_NO_PORT).empty());
}

}  // namespace
}  // namespace vantra
