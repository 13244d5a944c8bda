// Small lexical helpers for the paths the runtime keeps (no file-system access).
#pragma once

#include <string>
#include <string_view>

namespace vantra {

// True for an absolute path: one that starts with '/' (on Windows also with '\\' or a drive
// letter and a colon, "C:/data").
bool isAbsolutePath(std::string_view path);

// Joins `path` to `base` unless it is already absolute.
std::string joinPath(std::string_view base, std::string_view path);

// Removes empty and "." components and trailing separators ("/a//./b/" -> "/a/b"; on Windows
// '\\' separates too and the result uses '/'). ".." is kept:
// through a symbolic link it does not mean the lexical parent.
std::string tidyPath(std::string_view path);

// A path as the system writes it for its users: on Windows with '\\' between its parts (the
// platform keeps '/' inside, which Windows takes as well), elsewhere unchanged.
std::string nativePath(std::string_view path);

// A path the system wrote (a C library's or SQLite's full path) in the platform's form: on Windows
// '\\' becomes '/', elsewhere unchanged.
std::string platformPath(std::string_view path);

// The directory part of a path ("/a/b" -> "/a", "/a" -> "/", "a" -> ".").
std::string directoryOf(std::string_view path);

}  // namespace vantra
