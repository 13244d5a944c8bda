// The paths of a file copy: which request names are acceptable, and where the files go. A request
// names the attachment (FileName) and the database to make from it (FilePath), both inside the
// server's data directory; nothing outside it is ever written or deleted.
#ifndef AVMTRAN_TRANCOPY_COPY_PATHS_H
#define AVMTRAN_TRANCOPY_COPY_PATHS_H

#include <string>

// The path separator of this build's paths.
#if defined(_WIN32)
inline constexpr char kCopyPathSeparator = '\\';
#else
inline constexpr char kCopyPathSeparator = '/';
#endif

// A file name of the data directory itself: not empty, no separator ('/' or '\'), no drive (':'),
// and neither "." nor "..".
bool IsPlainFileName(const std::string &name);

// A path relative to the data directory: not empty, not absolute, no drive, no "." or ".."
// component and no empty one, not ending with a separator.
bool IsRelativeDataPath(const std::string &path);

// `directory` joined with `relative` (separators of this build), one separator between them.
std::string JoinDataPath(const std::string &directory, const std::string &relative);

// Whether `path` lies below `directory` once symbolic links of both are resolved as far as they
// exist.
bool LiesBelow(const std::string &directory, const std::string &path);

// Whether the two paths name the same file: compared without regard to case in the Windows
// build, exactly elsewhere (both resolved as LiesBelow resolves them).
bool SameFile(const std::string &a, const std::string &b);

// A name in `directory` that nothing has, for a file of our own (a fresh random part, `suffix` at
// the end). With `reserve` an empty file is created under it exclusively (never over anything,
// a link included); "" when none could be had.
std::string FreshDataPath(const std::string &directory, const char *suffix, bool reserve);

#endif
