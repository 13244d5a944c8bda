// Message queues: MQCreate, MQOpen, MQClose. A queue is a lock file in the queues directory of
// the data directory; the creating process holds its flock, so the queue exists exactly while a
// live process holds it and ends with that process even when it crashes.
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <string>

#include "addin/lock_file.h"
#include "addin/server_area.h"
#include "mq/queue_name.h"
#include "runtime/call_boundary.h"
#include "vantra/vmq.h"
#include "vantra/vstatus.h"

namespace vantra::mq {

namespace {

struct HeldQueue {
    int fd = -1;
    unsigned handles = 0;  // this process's open handles of the queue
};

struct OpenHandle {
    std::string path;
    bool held;  // the queue is held by this process
};

struct QueueTable {
    std::mutex mutex;
    std::map<std::string, HeldQueue> held;  // by lock file path
    std::map<VHMQUEUE, OpenHandle> handles;
    VHMQUEUE lastHandle = 0;
};

QueueTable &table() {
    static QueueTable *const instance = new QueueTable;  // outlives other units' destructors
    return *instance;
}

VSTATUS queuePath(const char *name, std::string &path) {
    std::string file;
    if (!queueFileName(name, file)) return VERR_MQ_BAD_NAME;
    const std::string directory = addin::queuesDirectory();
    if (directory.empty()) return VERR_NOT_INITIALIZED;
    path = directory + "/" + file;
    return VNOERROR;
}

bool takeHandle(QueueTable &t, OpenHandle handle, VHMQUEUE &id) {
    if (t.handles.size() >= 0xFFFF) return false;
    VHMQUEUE next = t.lastHandle;
    do next = static_cast<VHMQUEUE>(next == 0xFFFF ? 1 : next + 1);
    while (t.handles.count(next) != 0);
    t.lastHandle = next;
    t.handles.emplace(next, std::move(handle));
    id = next;
    return true;
}

// Ends a queue this process holds: the file goes first, so no prober finds it unheld.
void release(QueueTable &t, const std::string &path) {
    auto queue = t.held.find(path);
    if (queue == t.held.end()) return;
    ::unlink(path.c_str());
    ::close(queue->second.fd);
    t.held.erase(queue);
}

}  // namespace

}  // namespace vantra::mq

extern "C" {

VSTATUS MQCreate(const char *name, uint16_t quota, uint32_t options) {
    return vantra::callBoundary([&]() -> VSTATUS {
        (void)quota;  // no message calls yet: a queue holds no messages
        if (options != 0) return VERR_BAD_PARAM;
        std::string path;
        VSTATUS status = vantra::mq::queuePath(name, path);
        if (status != VNOERROR) return status;
        status = vantra::addin::ensureAreaDirectory(vantra::addin::queuesDirectory());
        if (status != VNOERROR) return status;
        vantra::mq::QueueTable &t = vantra::mq::table();
        std::lock_guard<std::mutex> guard(t.mutex);
        if (t.held.count(path) != 0) return VERR_MQ_EXISTS;
        int fd = vantra::addin::lockExclusive(path);
        if (fd < 0) return errno == EWOULDBLOCK ? VERR_MQ_EXISTS : VERR_IO;
        t.held[path] = {fd, 0};
        return VNOERROR;
    });
}

VSTATUS MQOpen(const char *name, uint32_t options, VHMQUEUE *queue) {
    return vantra::callBoundary([&]() -> VSTATUS {
        if (queue != nullptr) *queue = 0;
        if (queue == nullptr || options != 0) return VERR_BAD_PARAM;
        std::string path;
        VSTATUS status = vantra::mq::queuePath(name, path);
        if (status != VNOERROR) return status;
        vantra::mq::QueueTable &t = vantra::mq::table();
        std::lock_guard<std::mutex> guard(t.mutex);
        auto held = t.held.find(path);
        if (held == t.held.end()) {
            switch (vantra::addin::probeLock(path)) {
                case vantra::addin::LockState::held:
                    break;
                case vantra::addin::LockState::unreadable:
                    return VERR_IO;
                default:
                    return VERR_MQ_NOT_FOUND;
            }
        }
        const bool ours = held != t.held.end();
        if (!vantra::mq::takeHandle(t, {path, ours}, *queue)) return VERR_HANDLES_FULL;
        if (ours) ++held->second.handles;
        return VNOERROR;
    });
}

VSTATUS MQClose(VHMQUEUE queue, uint32_t options) {
    return vantra::callBoundary([&]() -> VSTATUS {
        if (options != 0) return VERR_BAD_PARAM;
        vantra::mq::QueueTable &t = vantra::mq::table();
        std::lock_guard<std::mutex> guard(t.mutex);
        auto handle = t.handles.find(queue);
        if (handle == t.handles.end()) return VERR_INVALID_HANDLE;
        const vantra::mq::OpenHandle closed = handle->second;
        t.handles.erase(handle);
        if (!closed.held) return VNOERROR;
        auto held = t.held.find(closed.path);
        if (held != t.held.end() && --held->second.handles == 0)
            vantra::mq::release(t, closed.path);
        return VNOERROR;
    });
}

}  // extern "C"
