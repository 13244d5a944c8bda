// Concurrent writers, in threads of this process and in other processes, lose no update: every
// write re-reads the file under the cross-process lock before replacing it.
#include <gtest/gtest.h>

#include <thread>

#include "runtime/runtime.h"
#include "runtime/runtime_test_support.h"
#include "vantra/vruntime.h"
#include "vantra/vstatus.h"

namespace vantra {
namespace {

TEST(SettingsConcurrency, WritersInThreadsAndProcessesLoseNoUpdate) {
    test::stopPlatform();
    test::TempDir dir;
    const std::string ini = dir.file("VANTRA.INI");
    test::writeFile(ini, "; shared by every writer\n");
    std::string argument = "=" + ini;
    char *argv[] = {argument.data()};
    ASSERT_EQ(VantraInitExtended(1, argv), VNOERROR);

    constexpr int kThreads = 4, kPerThread = 30, kProcessWriters = 2, kPerProcessWriter = 12;
    std::vector<std::thread> workers;
    std::vector<int> failures(kThreads + kProcessWriters, 0);
    for (int t = 0; t < kThreads; ++t)
        workers.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i) {
                std::string name = "T" + std::to_string(t) + "_" + std::to_string(i);
                if (OSSetEnvironmentVariable(name.c_str(), name.c_str()) != VNOERROR) ++failures[t];
                // Reads run alongside the writes and always see a whole file.
                if (!getSetting(name)) ++failures[t];
            }
        });
    // Each process writer runs vtool once per variable, so two other processes write at a time.
    for (int p = 0; p < kProcessWriters; ++p)
        workers.emplace_back([&, p] {
            for (int i = 0; i < kPerProcessWriter; ++i) {
                std::string name = "P" + std::to_string(p) + "_" + std::to_string(i);
                if (test::runVtool(ini, {"settings", "set", name, name}).exitCode != 0)
                    ++failures[kThreads + p];
            }
        });
    for (std::thread &w : workers) w.join();
    EXPECT_EQ(failures, std::vector<int>(failures.size(), 0));

    std::vector<std::string> missing;
    auto expect = [&](const std::string &name) {
        if (getSetting(name) != name) missing.push_back(name);
    };
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kPerThread; ++i)
            expect("T" + std::to_string(t) + "_" + std::to_string(i));
    for (int p = 0; p < kProcessWriters; ++p)
        for (int i = 0; i < kPerProcessWriter; ++i)
            expect("P" + std::to_string(p) + "_" + std::to_string(i));
    EXPECT_TRUE(missing.empty()) << "lost: " << ::testing::PrintToString(missing);
    EXPECT_EQ(listSettings().size(), static_cast<std::size_t>(kThreads * kPerThread +
                                                              kProcessWriters * kPerProcessWriter));
    EXPECT_EQ(test::readFile(ini).rfind("; shared by every writer\n", 0), 0u);
    test::stopPlatform();
}

}  // namespace
}  // namespace vantra
