// Loading shared libraries through the operating system: dlopen on UNIX, LoadLibrary on Windows.
// Handles are opaque; null means failure.
#pragma once

#include <string>

namespace vantra::loader {

// Loads the library file at `path`, binding its symbols locally (one library's symbols never
// stand in for another's).
void *openLibrary(const std::string &path);

// The running program itself, whose exported symbols findSymbol then looks up.
void *openProgram();

// The address of an exported symbol, or null.
void *findSymbol(void *library, const char *name);

// Unloads a library from openLibrary; a handle from openProgram is only let go.
void closeLibrary(void *library);

// The file of the running program; empty when it cannot be found.
std::string programFile();

}  // namespace vantra::loader
