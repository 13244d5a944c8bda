// Message queues: a queue exists while its creator holds it, is seen by other processes, ends
// with the creator's close or the creator's death, and outlives other processes' closes.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "addin/addin_test_support.h"
#include "kmbcs/kmbcs.h"
#include "mq/queue_name.h"
#include "runtime/runtime_test_support.h"
#include "vantra/vmq.h"
#include "vantra/vstatus.h"

namespace vantra {
namespace {

const char kGuard[] = "MQ$AVMTransMgr";

class Queues : public test::PlatformTest {};

// The status of MQOpen, closing the handle it gave.
VSTATUS openAndClose(const char *name) {
    VHMQUEUE queue = 0;
    VSTATUS status = MQOpen(name, 0, &queue);
    // This close can end the queue. If this process created it and has no other handle open, the
    // count goes 0, 1, 0 and release() removes the file.
    if (status == 0) MQClose(queue, 0);
    return status;
}

TEST_F(Queues, TheCreatorsLastCloseEndsTheQueue) {
    // Starts nonzero to show that a failed open clears it.
    VHMQUEUE queue = 77;
    EXPECT_EQ(MQOpen(kGuard, 0, &queue), VERR_MQ_NOT_FOUND);
    EXPECT_EQ(queue, 0);
    // Creating gives no handle: the queue starts with a count of 0 and lasts until a close brings
    // the count back to 0.
    ASSERT_EQ(MQCreate(kGuard, 1, 0), 0);
    EXPECT_EQ(MQCreate(kGuard, 1, 0), VERR_MQ_EXISTS);
    EXPECT_EQ(MQCreate("mq$avmtransmgr", 1, 0), VERR_MQ_EXISTS);  // names ignore case

    VHMQUEUE first = 0, second = 0;
    ASSERT_EQ(MQOpen(kGuard, 0, &first), 0);
    ASSERT_EQ(MQOpen("MQ$AVMTRANSMGR", 0, &second), 0);
    EXPECT_NE(first, second);
    EXPECT_EQ(MQClose(first, 0), 0);
    // The first close erased the handle's entry, so this one is refused before the queue's count
    // is touched. Otherwise the count would reach 0 while second is still open.
    EXPECT_EQ(MQClose(first, 0), VERR_INVALID_HANDLE);
    // The count goes from 1 to 2 and back to 1, so this close leaves the queue in place.
    EXPECT_EQ(openAndClose(kGuard), 0);  // the creator still has a handle
    EXPECT_EQ(MQClose(second, 0), 0);
    EXPECT_EQ(openAndClose(kGuard), VERR_MQ_NOT_FOUND);
    EXPECT_TRUE(std::filesystem::is_empty(addin::queuesDirectory()));

    EXPECT_EQ(MQCreate(kGuard, 1, 0), 0);  // the task can start again
}

TEST_F(Queues, RefusesBadArguments) {
    VHMQUEUE queue = 0;
    const std::string longest(VMQ_MAX_NAME, 'q');
    EXPECT_EQ(MQCreate(longest.c_str(), 1, 0), 0);
    EXPECT_EQ(MQCreate((longest + "q").c_str(), 1, 0), VERR_MQ_BAD_NAME);
    EXPECT_EQ(MQCreate("", 1, 0), VERR_MQ_BAD_NAME);
    EXPECT_EQ(MQCreate(nullptr, 1, 0), VERR_MQ_BAD_NAME);
    EXPECT_EQ(MQOpen("", 0, &queue), VERR_MQ_BAD_NAME);
    // Options are checked before the name and the directory, so this status does not depend on
    // either.
    EXPECT_EQ(MQCreate("q", 1, 1), VERR_BAD_PARAM);
    EXPECT_EQ(MQOpen("q", 1, &queue), VERR_BAD_PARAM);
    EXPECT_EQ(MQOpen("q", 0, nullptr), VERR_BAD_PARAM);
    // Handle numbers start at 1 and wrap from 0xFFFF to 1, so 0 never names an open queue.
    EXPECT_EQ(MQClose(0, 0), VERR_INVALID_HANDLE);
    test::stopPlatform();
    // queuePath() checks the name before the directory, so it takes a valid name to reach this
    // status.
    EXPECT_EQ(MQCreate("q", 1, 0), VERR_NOT_INITIALIZED);
    EXPECT_EQ(MQOpen("q", 0, &queue), VERR_NOT_INITIALIZED);
}

TEST_F(Queues, NamesNeverLeaveTheQueuesDirectory) {
    const char *names[] = {"../escape", "/abs/path",        "a\\b", ".", "Q_q",
                           "Q q",       "\xC3\xA9t\xC3\xA9"};
    for (const char *name : names) ASSERT_EQ(MQCreate(name, 1, 0), 0) << name;
    int files = 0;
    for (const auto &entry : std::filesystem::directory_iterator(addin::queuesDirectory())) {
        const std::string file = entry.path().filename().string();
        // The allowed set has no slash or backslash, so a file name cannot lead into another
        // directory.
        EXPECT_EQ(file.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_."),
                  std::string::npos)
            << file;
        ++files;
    }
    // A file created elsewhere would be missing from this count, and two names sharing one file
    // would already have failed above with VERR_MQ_EXISTS.
    EXPECT_EQ(files, static_cast<int>(std::size(names)));  // distinct names stay distinct
    std::string file;
    ASSERT_TRUE(mq::queueFileName("MQ$Guard_1", file));
    // Letters become lower case, and '$' and '_' become an underscore with their hex code, 24 and
    // 5f. Escaping the underscore itself keeps a literal "_24" apart from an escaped '$'.
    EXPECT_EQ(file, "mq_24guard_5f1.mq");
}

TEST_F(Queues, VtoolListsTheQueuesHeldByLiveProcesses) {
    ASSERT_EQ(MQCreate("MQ$Guard", 1, 0), 0);
    ASSERT_EQ(MQCreate(toKmbcs("Größe").c_str(), 1, 0), 0);
    VHMQUEUE queue = 0;
    ASSERT_EQ(MQOpen("mq$guard", 0, &queue), 0);
    EXPECT_EQ(test::runVtool(ini(), {"mq", "list"}).out, "größe\nmq$guard\n");
    ASSERT_EQ(MQClose(queue, 0), 0);  // the creator's last handle: the queue ends
    // The other queue was never opened, and only a close can bring a count to 0, so it is still
    // held.
    EXPECT_EQ(test::runVtool(ini(), {"mq", "list", "--json"}).out, "[\"größe\"]\n");
    std::string name;
    // Neither is a queue's file: "zz" is not a hex code, and the second lacks the .mq ending.
    EXPECT_FALSE(mq::queueNameOfFile("x_zz.mq", name));
    EXPECT_FALSE(mq::queueNameOfFile("abc.txt", name));
}

// A child process that creates the queue, opens it and then obeys one-byte orders from the
// test: 'c' closes its handle (ending the queue), anything else ends the child.
class QueueHolder {
  public:
    explicit QueueHolder(const char *name) {
        int orders[2], replies[2];
        if (::pipe(orders) != 0 || ::pipe(replies) != 0) std::abort();
        pid_ = ::fork();
        // The child drops the pipe ends it does not use. If it kept the write end of orders, its
        // own copy would stop read() from ever seeing the end of the pipe.
        if (pid_ == 0) {
            ::close(orders[1]);
            ::close(replies[0]);
            VHMQUEUE queue = 0;
            // 'h' means the queue is created and open, 'x' that either call failed.
            char reply = MQCreate(name, 1, 0) == 0 && MQOpen(name, 0, &queue) == 0 ? 'h' : 'x';
            if (::write(replies[1], &reply, 1) != 1) _exit(1);
            char order = 0;
            while (::read(orders[0], &order, 1) == 1 && order == 'c') {
                reply = MQClose(queue, 0) == 0 ? 'd' : 'x';
                if (::write(replies[1], &reply, 1) != 1) _exit(1);
            }
            // _exit() skips exit handlers and static destructors, which the child has inherited
            // from the test process.
            _exit(0);
        }
        ::close(orders[0]);
        ::close(replies[1]);
        orders_ = orders[1];
        replies_ = replies[0];
    }
    // The pipes are closed before the wait: the child sits in read() and leaves its loop only when
    // the orders pipe ends.
    ~QueueHolder() {
        ::close(orders_);
        ::close(replies_);
        test::waitProcess(pid_);
    }

    char reply() {
        char byte = 0;
        return ::read(replies_, &byte, 1) == 1 ? byte : '?';
    }
    // Waits for the answer, so once 'c' returns 'd' the child has already closed its handle. An
    // order that ends the child brings no answer and gives '?'.
    char order(char what) { return ::write(orders_, &what, 1) == 1 ? reply() : '?'; }
    // SIGKILL cannot be caught, so the child removes nothing: its lock file stays, and only the
    // flock goes with the process.
    void kill() {
        ::kill(pid_, SIGKILL);
        test::waitProcess(pid_);
        pid_ = -1;
    }

  private:
    pid_t pid_ = -1;
    int orders_ = -1;
    int replies_ = -1;
};

TEST_F(Queues, AnotherProcessSeesTheQueueButItsCloseDoesNotEndIt) {
    QueueHolder holder(kGuard);
    // Waits until the child has the queue; without this the calls below could run before it
    // exists.
    ASSERT_EQ(holder.reply(), 'h');
    EXPECT_EQ(MQCreate(kGuard, 1, 0), VERR_MQ_EXISTS);
    VHMQUEUE queue = 0;
    ASSERT_EQ(MQOpen(kGuard, 0, &queue), 0);
    EXPECT_NE(queue, 0);
    // The handle was recorded as not held by this process, so closing it erases the entry and
    // leaves the queue's file alone.
    EXPECT_EQ(MQClose(queue, 0), 0);
    EXPECT_EQ(openAndClose(kGuard), 0);

    ASSERT_EQ(holder.order('c'), 'd');
    EXPECT_EQ(openAndClose(kGuard), VERR_MQ_NOT_FOUND);
    EXPECT_EQ(MQCreate(kGuard, 1, 0), 0);
}

TEST_F(Queues, AQueueEndsWithItsCreatorsCrash) {
    QueueHolder holder(kGuard);
    ASSERT_EQ(holder.reply(), 'h');
    VHMQUEUE queue = 0;
    ASSERT_EQ(MQOpen(kGuard, 0, &queue), 0);
    holder.kill();
    EXPECT_EQ(openAndClose(kGuard), VERR_MQ_NOT_FOUND);
    // Closing a handle on another process's queue needs only this process's table, not the file or
    // its lock.
    EXPECT_EQ(MQClose(queue, 0), 0);  // a handle to the dead queue still closes
    // The file left by the killed process is no obstacle, because a queue exists by its lock and
    // not by its file.
    EXPECT_EQ(MQCreate(kGuard, 1, 0), 0);
}

}  // namespace
}  // namespace vantra
