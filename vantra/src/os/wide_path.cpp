/*
 * Each conversion calls the Windows API twice, first without a buffer to learn the length and then
 * to fill a string of that length; failure comes back as an empty string.
 */
#if defined(_WIN32)
#include "os/wide_path.h"

#include "os/windows_api.h"

#include <climits>

namespace vantra {

std::wstring widePath(std::string_view path) {
    // The API counts in int, so longer input is refused before the cast below could change its
    // value.
    if (path.empty() || path.size() > INT_MAX) return {};
    const int size = static_cast<int>(path.size());
    const int length =
        ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), size, nullptr, 0);
    if (length <= 0) return {};
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), size, wide.data(), length);
    return wide;
}

std::string utf8Path(std::wstring_view path) {
    if (path.empty() || path.size() > INT_MAX) return {};
    const int size = static_cast<int>(path.size());
    // With this flag an unpaired surrogate fails the conversion instead of becoming a replacement
    // character.
    const int length = ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, path.data(), size,
                                             nullptr, 0, nullptr, nullptr);
    if (length <= 0) return {};
    std::string text(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, path.data(), size, text.data(), length,
                          nullptr, nullptr);
    return text;
}

}  // namespace vantra
#endif
