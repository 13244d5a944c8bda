// Test support: the platform started on a fresh data directory, and an engine instance with this
// extension attached through its entry point, as the engine loads it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine_instance.h"
#include "ksxcomm.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"
#include "vantra/vruntime.h"

namespace avmprof_test {

using vantra::script::EngineInstance;
using vantra::script::ScriptError;
using vantra::script::Value;

class ExtensionTest : public ::testing::Test {
protected:
    void SetUp() override {
        archivon_test::writeFile(dir_.file("VANTRA.INI"), "Directory=" + dir_.path() + "\n");
        std::string arg = "=" + dir_.file("VANTRA.INI");
        char *argv[] = {arg.data(), nullptr};
        ASSERT_EQ(VantraInitExtended(1, argv), VNOERROR);
        started_ = true;
        host_ = std::make_unique<EngineInstance>();
        host_->attachExtension(MainEntryPoint, "avmprof");
    }
    void TearDown() override {
        host_.reset();
        if (started_) VantraTerm();
    }

    // Ends the instance and expects everything the extension took from it back.
    void expectNothingLeft() {
        host_->end();
        const auto live = host_->live();
        EXPECT_EQ(live.blocks, 0u);
        EXPECT_EQ(live.strings, 0u);
        EXPECT_EQ(live.objects, 0u);
        EXPECT_EQ(host_->misuses(), 0u);
    }

    uint32_t newProfile(const std::string &subform, const std::string &server, const std::string &db) {
        return host_->newObject("Documentprofile",
                                {Value::ofText(subform), Value::ofText(server), Value::ofText(db)});
    }

    archivon_test::TempDir dir_{"avmprof"};
    bool started_ = false;
    std::unique_ptr<EngineInstance> host_;
};

}  // namespace avmprof_test
