// Windows file names are UTF-16; the platform keeps paths as UTF-8 text. These convert between
// the two for the calls that take or give wide names. Windows build only.
#pragma once

#if defined(_WIN32)
#include <string>
#include <string_view>

namespace vantra {

// The UTF-16 form of a UTF-8 path; empty when the text is not valid UTF-8 (or empty).
std::wstring widePath(std::string_view path);

// The UTF-8 form of a UTF-16 path; empty when it cannot be converted.
std::string utf8Path(std::wstring_view path);

}  // namespace vantra
#endif
