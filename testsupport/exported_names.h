// The names a shared library exports and the names its public headers declare, so that a test
// can compare them both ways.
#pragma once

#include <set>
#include <string>

namespace archivon_test {

// The defined dynamic symbols of the shared library at `path`: read with nm from an ELF
// library, from the export table of a Windows DLL.
std::set<std::string> exportedSymbols(const std::string &path);

// Every name declared with `marker` (the export macro, e.g. VANTRA_API) in the headers of
// `directory` (not recursive): functions and data.
std::set<std::string> declaredPublicNames(const std::string &directory, const std::string &marker);

// The public calls (functions only) among them.
std::set<std::string> declaredPublicCalls(const std::string &directory, const std::string &marker);

// The calls of `calls` whose definition below `sourceDirectory` (test sources left out) does not
// run its whole body inside the library's exception boundary (a body that does not begin with
// "return ...Boundary(" or "...Boundary("), and those without a definition there.
std::set<std::string> callsOutsideTheBoundary(const std::string &sourceDirectory,
                                              const std::set<std::string> &calls);

}  // namespace archivon_test
