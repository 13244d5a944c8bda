#include "runtime/path_text.h"

namespace vantra {

std::string joinPath(std::string_view base, std::string_view path) {
    if (!path.empty() && path.front() == '/') return std::string(path);
    std::string joined(base);
    if (joined.empty() || joined.back() != '/') joined += '/';
    joined.append(path);
    return joined;
}

std::string tidyPath(std::string_view path) {
    const bool absolute = !path.empty() && path.front() == '/';
    std::string out = absolute ? "/" : "";
    std::size_t pos = 0;
    while (pos <= path.size()) {
        std::size_t slash = path.find('/', pos);
        if (slash == std::string_view::npos) slash = path.size();
        std::string_view part = path.substr(pos, slash - pos);
        if (!part.empty() && part != ".") {
            if (!out.empty() && out.back() != '/') out += '/';
            out.append(part);
        }
        pos = slash + 1;
    }
    if (out.empty()) out = ".";
    return out;
}

std::string directoryOf(std::string_view path) {
    std::size_t slash = path.find_last_of('/');
    if (slash == std::string_view::npos) return ".";
    if (slash == 0) return "/";
    return std::string(path.substr(0, slash));
}

}  // namespace vantra
