// Test support for calls that need identities: the organisation certifier "org.id" and this
// server's ID "server.id" (Server One/Org) registered in the data directory; `more` registers
// further IDs with the same certifier.
#pragma once

#include <gtest/gtest.h>

#include <functional>

#include "vantra/vsecurity.h"

namespace zkapi_test {

inline void registerServerIds(const std::function<void(VHANDLE certifier)> &more = {}) {
    ASSERT_EQ(REGNewCertifier(VNULLHANDLE, VSEC_IDKIND_ORGANISATION, nullptr, nullptr, "Org",
                              nullptr, nullptr, "org.id", nullptr, nullptr, nullptr, nullptr,
                              nullptr, VREG_CREATE_IDFILE, 0, 0, nullptr, nullptr),
              VNOERROR);
    VHANDLE certifier = VNULLHANDLE;
    ASSERT_EQ(SECKFMGetCertifierCtx("org.id", nullptr, nullptr, nullptr, nullptr, &certifier,
                                    nullptr, nullptr),
              VNOERROR);
    EXPECT_EQ(
        REGNewServerExtended(certifier, VREG_CLASS_FULL, nullptr, nullptr, "Server One", nullptr,
                             "server.id", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr, VREG_CREATE_IDFILE, 0, nullptr, nullptr),
        VNOERROR);
    if (more) more(certifier);
    SECKFMFreeCertifierCtx(certifier);
}

}  // namespace zkapi_test
