// @UserName gives the canonical name of the ID the process runs under.
#include <gtest/gtest.h>

#include "formula/formula_test_support.h"
#include "identity/identity_test_support.h"

namespace vantra::identity {
namespace {

class FormulaUserName : public test::PlatformFixture {};

TEST_F(FormulaUserName, IsTheCanonicalNameOfTheIdInUse) {
    const OpenedId org = test::makeId(VSEC_IDKIND_ORGANISATION, "O=Acme", nullptr);
    std::vector<unsigned char> file;
    test::makeId(VSEC_IDKIND_USER, "CN=Ann Lee/OU=Sales/O=Acme", &org, "", &file);
    vantra::test::writeFile(data + "/ann.id", std::string(file.begin(), file.end()));
    formula::MemoryDocument doc;
    std::string rendered;
    start("KeyFileName=ann.id\n");
    formula::test::evaluate("@UserName", doc, &rendered);
    EXPECT_EQ(rendered, "\"CN=Ann Lee/OU=Sales/O=Acme\"");
    // Without an ID, the settings' name.
    start("ServerName=Srv/Acme\n");
    formula::test::evaluate("@UserName", doc, &rendered);
    EXPECT_EQ(rendered, "\"CN=Srv/O=Acme\"");
}

}  // namespace
}  // namespace vantra::identity
