// The program's table of transaction classes.
#include <gtest/gtest.h>

#include "taddin/trans_registry.h"
#include "taddin/trans_types.h"

namespace {

// Every transaction type has its class: no request waits for want of one.
TEST(TransRegistry, EveryTypeHasItsClass) {
    for (const TransTypeInfo &info : kTransTypes) {
        EXPECT_NE(TransFactoryOf(info.type), nullptr) << info.name;
    }
}

}  // namespace
