#include "task_states.h"

#include "kmbcs/kmbcs.h"

namespace vserver {

void TaskStates::set(const std::string &entry, const std::string &state) {
    VHMODULE module = 0;
    VHSTATUSLINE hostLine = 0;
    AddInQueryDefaults(&module, &hostLine);
    auto found = lines_.find(entry);
    if (found == lines_.end()) {
        const VHSTATUSLINE line = AddInCreateStatusLine(vantra::toKmbcs(entry).c_str());
        if (line == 0) return;
        found = lines_.emplace(entry, line).first;
    }
    // A line's text is written through the default line: the task's line for a moment.
    AddInSetDefaults(module, found->second);
    AddInSetStatusText(vantra::toKmbcs(state).c_str());
    AddInSetDefaults(module, hostLine);
}

TaskStates::~TaskStates() {
    for (const auto &[entry, line] : lines_) AddInDeleteStatusLine(line);
}

}  // namespace vserver
