// vtool mq: the message queues of this server that a live process holds.
#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "addin/lock_file.h"
#include "addin/server_area.h"
#include "commands.h"
#include "json_out.h"
#include "mq/queue_name.h"
#include "prologue.h"
#include "tool_common.h"

namespace vtool {

namespace {

const char kUsage[] =
    "usage: vtool mq list\n"
    "Lists the message queues of this server (its data directory) that a running process\n"
    "holds, one name a line (names compare without regard to case and are shown in lower\n"
    "case); --json prints one JSON array. Queues end with the process that holds them.\n";

// An entry is listed when its name decodes to a queue name and probeLock finds its lock held. The
// name is tested first, so an entry that is no queue file is never probed. A queue file without a
// holder is passed over.
int list(const Args &) {
    const std::string directory = vantra::addin::queuesDirectory();
    std::vector<std::string> names;
    // A directory that cannot be opened leaves the list empty and the exit status 0: no queues is
    // an answer, not an error.
    if (DIR *dir = ::opendir(directory.c_str())) {
        while (const dirent *entry = ::readdir(dir)) {
            std::string name;
            if (vantra::mq::queueNameOfFile(entry->d_name, name) &&
                vantra::addin::probeLock(directory + "/" + entry->d_name) ==
                    vantra::addin::LockState::held)
                names.push_back(shown(name));
        }
        ::closedir(dir);
    }
    // readdir returns entries in no defined order; sorting keeps the output the same from run to
    // run.
    std::sort(names.begin(), names.end());
    // With no queues the text form prints nothing, while --json still prints an array, an empty
    // one.
    if (jsonOutput()) {
        Json json;
        json.array();
        for (const std::string &name : names) json.text(name);
        json.end().print();
    } else {
        for (const std::string &name : names) std::printf("%s\n", name.c_str());
    }
    return 0;
}

const Action kActions[] = {{"list", 0, 0, list}};

}  // namespace

int cmdMq(int argc, char **argv) {
    return runActions("mq", kUsage, kActions, argc, argv);
}

}  // namespace vtool
