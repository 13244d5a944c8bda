// Filter library names, loading, and the parsing of filter settings entries.
#include "zksys/filters.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "vantra/vloader.h"
#include "vantra/vruntime.h"
#include "vantra/vstatus.h"

namespace {

// A filter entry holds at most this many characters of a settings value.
constexpr uint16_t kEntryValueMax = 256;

bool isLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Copies `text` and a NUL into a field of `size` bytes; false when it does not fit.
bool copyField(char *field, std::size_t size, std::string_view text) {
    if (text.size() >= size) return false;
    if (!text.empty()) std::memcpy(field, text.data(), text.size());
    field[text.size()] = '\0';
    return true;
}

// The value split at its commas: a field ends at its comma or at the end of the value.
class EntryFields {
  public:
    explicit EntryFields(std::string_view value) : rest_(value) {}

    std::string_view next() {
        const std::size_t comma = rest_.find(',');
        const std::string_view field = rest_.substr(0, comma);
        rest_ = comma == std::string_view::npos ? std::string_view() : rest_.substr(comma + 1);
        return field;
    }

    // What follows the fields taken so far.
    std::string_view rest() const { return rest_; }

  private:
    std::string_view rest_;
};

bool libraryName(char *field, std::size_t size, std::string_view text) {
    if (!copyField(field, size, text)) return false;
    return text.empty() || ZKIVantraLibGetExt(field, text.size(), size);
}

}  // namespace

bool ZKIFilterFileName(ZKIFilterNaming naming, char *fileName, std::size_t size,
                       const char *shortName) {
    if (fileName == nullptr || shortName == nullptr || size == 0) return false;
    const std::string_view name(shortName);
    std::string built;
    if (naming == ZKIFilterNaming::Unix) {
        const std::size_t skip = !name.empty() && !isLetter(name[0]) ? 2 : 1;
        built = "zudur_";
        built += name.substr(std::min(skip, name.size()));
        built += ".so";
    } else {
        const std::size_t skip = !name.empty() && !isLetter(name[0]) ? 1 : 0;
        built = "N";
        built += name.substr(skip);
    }
    if (!copyField(fileName, size, built)) {
        fileName[0] = '\0';
        return false;
    }
    return true;
}

bool ZKIFilterCompleteName(ZKIFilterNaming naming, char *name, std::size_t used, std::size_t size) {
    if (name == nullptr || used >= size) return false;
    if (naming == ZKIFilterNaming::Windows) {
        static constexpr char kExtension[] = ".DLL";
        if (used + sizeof kExtension > size) return false;
        std::memcpy(name + used, kExtension, sizeof kExtension);
        return true;
    }
    name[used] = '\0';
    return true;
}

extern "C" {

bool ZKIVantraLibBuildName(char *fileName, std::size_t size, const char *shortName) {
    return ZKIFilterFileName(ZKI_FILTER_NAMING, fileName, size, shortName);
}

bool ZKIVantraLibGetExt(char *name, std::size_t used, std::size_t size) {
    return ZKIFilterCompleteName(ZKI_FILTER_NAMING, name, used, size);
}

VSTATUS ZKIVantraLibLoad(const char *shortName, VHMODULE *module, void **entry) {
    if (module != nullptr) *module = 0;
    if (entry != nullptr) *entry = nullptr;
    char fileName[ZKI_FILTER_FILE_SIZE];
    if (!ZKIVantraLibBuildName(fileName, sizeof fileName, shortName)) return VERR_BAD_PARAM;
    return OSLoadLibrary(fileName, 0, module, entry);
}

uint32_t _GetImpExpEntry(SESSION *session, const char *variable, char *displayName,
                         std::size_t displayNameSize, char *extensions, std::size_t extensionsSize,
                         ZKIFILTERENTRY *entry) {
    char *value = session->scratch;
    value[0] = '\0';
    if (variable == nullptr || !OSGetEnvironmentString(variable, value, kEntryValueMax))
        return ZKFAIL_INVALID_IMPEXP;
    // Parsed into locals first, so that a value that does not fit changes no output.
    EntryFields fields{std::string_view(value)};
    const std::string_view name = fields.next();
    if (displayName != nullptr && name.size() >= displayNameSize) return ZKFAIL_INVALID_IMPEXP;
    ZKIFILTERENTRY parsed{};
    std::string_view extensionText;
    if (entry != nullptr || extensions != nullptr) {
        const std::string number(fields.next());
        parsed.number = static_cast<uint16_t>(std::strtol(number.c_str(), nullptr, 10));
        if (!libraryName(parsed.firstLibrary, sizeof parsed.firstLibrary, fields.next()) ||
            !libraryName(parsed.secondLibrary, sizeof parsed.secondLibrary, fields.next()))
            return ZKFAIL_INVALID_IMPEXP;
        // The extensions run to the end of the value, whose last character is its final comma.
        extensionText = fields.rest();
        if (!extensionText.empty()) extensionText.remove_suffix(1);
        if (extensions != nullptr && extensionText.size() >= extensionsSize)
            return ZKFAIL_INVALID_IMPEXP;
    }
    if (displayName != nullptr) copyField(displayName, displayNameSize, name);
    if (entry != nullptr) {
        std::memcpy(parsed.displayName, entry->displayName, sizeof parsed.displayName);
        *entry = parsed;
    }
    if (extensions != nullptr) copyField(extensions, extensionsSize, extensionText);
    return ZKSUCCESS;
}

}  // extern "C"
