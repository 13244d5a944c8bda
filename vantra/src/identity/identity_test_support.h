// Test helpers for identities: IDs made in memory with the lowest key-derivation cost, and a
// fixture with a started platform whose data directory is a fresh temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "identity/id_file.h"
#include "identity/id_in_use.h"
#include "identity/issue_id.h"
#include "runtime/runtime_test_support.h"
#include "vantra/vantra.h"

namespace vantra::identity::test {

// A new ID opened from the bytes of its file; `bytes` (when given) receives those bytes.
inline OpenedId makeId(uint16_t kind, const std::string &name, const OpenedId *certifier,
                       const std::string &password = "",
                       std::vector<unsigned char> *bytes = nullptr) {
    TIMEDATE now;
    OSCurrentTIMEDATE(&now);
    NewIdRequest request;
    request.kind = kind;
    request.name = name;
    request.certifier = certifier;
    request.notAfter = defaultExpiry(kind, now);
    request.hasPassword = !password.empty();
    request.limits = KdfLimits::lowest();
    const SecretBytes digest = passwordDigest(password.data(), password.size());
    IdPublic pub;
    std::vector<unsigned char> file;
    EXPECT_EQ(issueId(request, digest, pub, file), VNOERROR) << name;
    OpenedId opened;
    EXPECT_EQ(decodeIdFile(file, digest, opened), VNOERROR) << name;
    if (bytes != nullptr) *bytes = std::move(file);
    return opened;
}

inline bool contains(const std::vector<unsigned char> &haystack,
                     std::span<const unsigned char> needle) {
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) !=
           haystack.end();
}

inline std::vector<unsigned char> bytesOf(const std::string &text) {
    return {text.begin(), text.end()};
}

// A started platform: VANTRA.INI with the given extra lines, data directory "data".
class PlatformFixture : public ::testing::Test {
  protected:
    void SetUp() override { start(""); }
    void TearDown() override {
        forgetIdInUse();
        vantra::test::stopPlatform();
    }
    void start(const std::string &settings) {
        forgetIdInUse();
        vantra::test::stopPlatform();
        std::filesystem::create_directories(data);
        vantra::test::writeFile(ini, "Directory=data\n" + settings);
        std::string argument = "=" + ini;
        char *argv[] = {argument.data()};
        ASSERT_EQ(VantraInitExtended(1, argv), VNOERROR);
    }

    vantra::test::TempDir dir;
    const std::string ini = dir.file("VANTRA.INI");
    const std::string data = dir.file("data");
};

}  // namespace vantra::identity::test
