// The programs the server host starts: the setting ServerTasks, a comma-separated list of
// program names or absolute paths. A name is looked up in the setting TaskDirectory (relative to
// the settings file's directory) and then beside vserver.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vserver {

// The entries of a ServerTasks value: split at commas, blanks around them removed, empty
// entries dropped.
std::vector<std::string> splitTaskList(std::string_view value);

// The program file for `entry`, or false with a reason in `error`. Names holding '/' or '\'
// that are not absolute paths are refused.
bool findTaskProgram(const std::string &entry, const std::vector<std::string> &directories,
                     std::string &program, std::string &error);

}  // namespace vserver
