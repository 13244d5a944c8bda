#include "kmbcs/kmbcs_case.h"

#include <locale.h>
#include <wctype.h>

#include "kmbcs/kmbcs.h"
#include "os/windows_api.h"

namespace vantra {

namespace {

#if defined(_WIN32)
// Windows lowers the characters of its 16-bit units by its own Unicode tables, whatever the
// locale; characters beyond them keep their case.
char32_t folded(char32_t cp) {
    if (cp > 0xFFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return cp;
    wchar_t unit = static_cast<wchar_t>(cp);
    ::CharLowerBuffW(&unit, 1);
    return static_cast<char32_t>(unit);
}
#else

// The Unicode case tables of the C library, independent of the process's own locale.
locale_t unicodeCase() {
    static const locale_t locale = [] {
        locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
        return l != static_cast<locale_t>(nullptr) ? l
                                                   : newlocale(LC_CTYPE_MASK, "C.utf8", nullptr);
    }();
    return locale;
}

char32_t folded(char32_t cp) {
    const locale_t locale = unicodeCase();
    if (locale == static_cast<locale_t>(nullptr))
        return cp >= U'A' && cp <= U'Z' ? cp + (U'a' - U'A') : cp;
    return static_cast<char32_t>(towlower_l(static_cast<wint_t>(cp), locale));
}
#endif

}  // namespace

bool kmbcsEqualsNoCase(std::string_view a, std::string_view b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        char32_t ca = 0, cb = 0;
        i += kmbcsDecode(a.substr(i), ca);
        j += kmbcsDecode(b.substr(j), cb);
        if (ca != cb && folded(ca) != folded(cb)) return false;
    }
    return i == a.size() && j == b.size();
}

}  // namespace vantra
