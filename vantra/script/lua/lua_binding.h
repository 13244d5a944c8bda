// Lua 5.4 bound to a script engine instance: scripts create objects of the classes extensions
// register, read and set their properties, call their methods, and meet every engine failure as
// a Lua error. Only source text is ever loaded; precompiled chunks are refused.
#pragma once

#include <string>
#include <vector>

#include "engine_instance.h"

namespace vantra::script {

// Runs the script file with `arguments` in its global `arg` (arg[0] the script). Returns true
// when it ran to its end; otherwise false with the error in `problem`. Every object the script
// created is released before this returns.
bool runLuaScript(EngineInstance &host, const std::string &path,
                  const std::vector<std::string> &arguments, std::string &problem);

}  // namespace vantra::script
