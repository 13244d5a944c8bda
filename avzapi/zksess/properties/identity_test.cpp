// Properties 10 and 13 read the ID in use. Without an ID file the platform names the process by
// the setting "ServerName"; that server is this one, so it is reachable.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "avzapi.h"
#include "vantra/vruntime.h"
#include "zksess/library_fixture.h"

namespace {

class IdentityPropertyTest : public zkapi_test::LibraryTest {
  protected:
    void SetUp() override { ASSERT_EQ(_ZKInit(ZKAPI_LIBRARY_VERSION, 0, 0, nullptr), ZKSUCCESS); }

    static std::string userName() {
        char value[ZKMAXLEN_USER_NAME + 16];
        std::memset(value, 'x', sizeof value);
        EXPECT_EQ(ZKGetProperty(ZKSESSION_USER_NAME, value), ZKSUCCESS);
        return value;
    }
    static uint32_t serverId() {
        uint32_t value = 0xDEADBEEF;
        EXPECT_EQ(ZKGetProperty(ZKSESSION_SERVER_ID, &value), ZKSUCCESS);
        return value;
    }
};

TEST_F(IdentityPropertyTest, UserNameIsCanonicalOrAbbreviatedUnderPropertyFour) {
    ASSERT_EQ(OSSetEnvironmentVariable("ServerName", "Srv1/Acme"), VNOERROR);
    uint32_t abbreviate = 0;
    ASSERT_EQ(ZKSetProperty(ZKSESSION_ABBREVIATE_NAMES, &abbreviate), ZKSUCCESS);
    EXPECT_EQ(userName(), "CN=Srv1/O=Acme");
    abbreviate = 1;
    ASSERT_EQ(ZKSetProperty(ZKSESSION_ABBREVIATE_NAMES, &abbreviate), ZKSUCCESS);
    EXPECT_EQ(userName(), "Srv1/Acme");
}

TEST_F(IdentityPropertyTest, ServerIdTellsWhetherTheIdNamesAReachableServer) {
    ASSERT_EQ(OSSetEnvironmentVariable("ServerName", "Srv1/Acme"), VNOERROR);
    EXPECT_EQ(serverId(), 1u);  // this server's own data directory opens
}

}  // namespace
