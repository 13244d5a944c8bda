// The operating-system file layer: file identities and whole-file locks between descriptors.
#include "os/file_ops.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "runtime/runtime_test_support.h"

namespace vantra {
namespace {

// Reaches one file by its plain path, a path through "..", a hard link and an open descriptor, and
// expects equal identities; a second file must differ.
TEST(FileOps, AFileHasOneIdentityThroughEveryPathAndDescriptor) {
    test::TempDir dir;
    test::writeFile(dir.file("a"), "a");
    test::writeFile(dir.file("b"), "b");
    std::filesystem::create_directories(dir.file("sub"));
    // A hard link is a second name for the same inode, so no link has to be followed for the
    // identities to match.
    std::filesystem::create_hard_link(dir.file("a"), dir.file("sub/link"));

    os::FileIdentity a, dotted, linked, b, opened;
    ASSERT_EQ(os::identityOfPath(dir.file("a"), a), 0);
    ASSERT_EQ(os::identityOfPath(dir.file("sub/../a"), dotted), 0);
    ASSERT_EQ(os::identityOfPath(dir.file("sub/link"), linked), 0);
    ASSERT_EQ(os::identityOfPath(dir.file("b"), b), 0);
    const int fd = ::open(dir.file("a").c_str(), O_RDONLY | os::kOpenNoInherit);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(os::identityOf(fd, opened), 0);
    ::close(fd);

    EXPECT_EQ(a, dotted);
    EXPECT_EQ(a, linked);
    EXPECT_EQ(a, opened);
    EXPECT_NE(a, b);
    EXPECT_NE(a, os::FileIdentity{});  // a real identity, never the empty one
    // `b` is reused only as an output argument here; the comparisons that need its value come
    // earlier.
    EXPECT_EQ(os::identityOfPath(dir.file("missing"), b), ENOENT);
}

TEST(FileOps, ExclusiveLocksExcludeEachOtherAndSharedLocksDoNot) {
    test::TempDir dir;
    test::writeFile(dir.file("lock"), "");
    // Each descriptor comes from its own open, because flock treats duplicates of one descriptor
    // as a single holder and they would never conflict.
    const int first = ::open(dir.file("lock").c_str(), O_RDWR | os::kOpenNoInherit);
    const int second = ::open(dir.file("lock").c_str(), O_RDWR | os::kOpenNoInherit);
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    EXPECT_EQ(os::lockFile(first, os::LockKind::shared, false), 0);
    EXPECT_EQ(os::lockFile(second, os::LockKind::shared, false), 0);
    ::close(second);
    const int third = ::open(dir.file("lock").c_str(), O_RDWR | os::kOpenNoInherit);
    // The second descriptor is already closed, so the shared lock of `first` alone causes this
    // refusal.
    EXPECT_EQ(os::lockFile(third, os::LockKind::exclusive, false), EWOULDBLOCK);
    ::close(first);  // closing the holder's descriptor ends its lock
    EXPECT_EQ(os::lockFile(third, os::LockKind::exclusive, false), 0);
    ::close(third);
}

}  // namespace
}  // namespace vantra
