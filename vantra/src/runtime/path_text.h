// Small lexical helpers for the paths the runtime keeps (no file-system access).
#pragma once

#include <string>
#include <string_view>

namespace vantra {

// Joins `path` to `base` unless it is already absolute.
std::string joinPath(std::string_view base, std::string_view path);

// Removes empty and "." components and trailing separators ("/a//./b/" -> "/a/b"). ".." is kept:
// through a symbolic link it does not mean the lexical parent.
std::string tidyPath(std::string_view path);

// The directory part of a path ("/a/b" -> "/a", "/a" -> "/", "a" -> ".").
std::string directoryOf(std::string_view path);

}  // namespace vantra
