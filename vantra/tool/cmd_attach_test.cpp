// vtool attach, run as a user runs it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/runtime_test_support.h"

namespace vantra {
namespace {

// Drives vtool attach through one attachment's whole life in a temporary data directory: add,
// list, extract and detach, then the exit codes for failures. The steps build on each other, so
// setup steps use ASSERT and stop the test when they fail.
TEST(VtoolAttach, AttachesListsExtractsAndDetaches) {
    test::TempDir dir;
    const std::string ini = dir.file("VANTRA.INI");
    std::filesystem::create_directories(dir.file("data"));
    test::writeFile(ini, "Directory=data\n");
    test::writeFile(dir.file("report.txt"), "quarterly figures\n");
    auto run = [&](std::vector<std::string> args) { return test::runVtool(ini, std::move(args)); };

    ASSERT_EQ(run({"db", "create", "a.vsf"}).exitCode, 0);
    ASSERT_EQ(run({"doc", "put", "a.vsf", "Subject=text:x"}).exitCode, 0);
    ASSERT_EQ(run({"attach", "add", "a.vsf", "1", dir.file("report.txt")}).exitCode, 0);
    // Attaches the same file again, under another name because a taken name is refused.
    ASSERT_EQ(run({"attach", "add", "a.vsf", "1", dir.file("report.txt"), "--name", "Copy.TXT",
                   "--no-compress"})
                  .exitCode,
              0);
    // The text is 18 bytes with its newline, and the compressed attachment also reports 18: the
    // size shown is the file's own.
    EXPECT_EQ(run({"attach", "list", "a.vsf", "1"}).out,
              "NAME\tSIZE\tCOMPRESSION\nreport.txt\t18\tzlib\nCopy.TXT\t18\tnone\n");

    ASSERT_EQ(run({"attach", "extract", "a.vsf", "1", "copy.txt", dir.file("out.txt")}).exitCode,
              0);
    EXPECT_EQ(test::readFile(dir.file("out.txt")), "quarterly figures\n");
    ASSERT_EQ(run({"attach", "detach", "a.vsf", "1", "REPORT.TXT"}).exitCode, 0);
    EXPECT_EQ(run({"attach", "list", "a.vsf", "1"}).out,
              "NAME\tSIZE\tCOMPRESSION\nCopy.TXT\t18\tnone\n");

    // A missing attachment exits with 1, too few arguments with 2.
    EXPECT_EQ(run({"attach", "extract", "a.vsf", "1", "report.txt", dir.file("x")}).exitCode, 1);
    EXPECT_EQ(run({"attach", "extract", "a.vsf", "1"}).exitCode, 2);
    EXPECT_EQ(run({"attach", "--help"}).exitCode, 0);
}

}  // namespace
}  // namespace vantra
