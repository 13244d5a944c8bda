// Taking the elements of a list text one at a time as numbers or date-times.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "avzapi.h"
#include "zkconv/parse/parse.h"
#include "zkconv/types/format.h"

namespace {

// Elements up to this length are read from a work buffer on the stack.
constexpr uint32_t kWorkBufferText = 80;

bool isScanSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// The element copied and NUL-terminated, so that it is read within its bounds.
class ElementCopy {
  public:
    ElementCopy(const char *text, uint32_t length) {
        if (length <= kWorkBufferText) {
            text_ = work_;
        } else {
            allocated_.reset(static_cast<char *>(std::malloc(length + 1)));
            text_ = allocated_.get();
        }
        if (text_ == nullptr) return;
        std::memcpy(text_, text, length);
        text_[length] = '\0';
    }

    // Null when the copy could not be allocated.
    const char *text() const { return text_; }

  private:
    struct Free {
        void operator()(char *p) const { std::free(p); }
    };
    char work_[kWorkBufferText + 1];
    std::unique_ptr<char, Free> allocated_;
    char *text_ = nullptr;
};

// Reads the element; *consumed receives the characters read.
uint32_t readElement(const char *element, uint16_t targetType, const SESSION *session,
                     unsigned char *value, uint32_t *consumed) {
    if (targetType == ZKTYPE_NUMBER_LIST) {
        char *stop = nullptr;
        errno = 0;
        const double number = std::strtod(element, &stop);
        if (errno == ERANGE) return ZKFAIL_OVERFLOW;
        std::memcpy(value, &number, sizeof number);
        *consumed = static_cast<uint32_t>(stop - element);
        return ZKSUCCESS;
    }
    if (targetType == ZKTYPE_DATETIME_LIST) {
        const char *stop = element;
        const uint32_t status = String2Date(element, session, value, &stop);
        if (status != ZKSUCCESS) return status;
        *consumed = static_cast<uint32_t>(stop - element);
        return ZKSUCCESS;
    }
    return ZKFAIL_ILLEGAL_ENUM;
}

}  // namespace

extern "C" {

uint32_t ScanString(const char *text, uint32_t length, uint16_t targetType,
                    const ZKIVALUEFORMAT *format, const SESSION *session, uint32_t *position,
                    void *value) {
    uint32_t p = *position;
    const auto fail = [position](uint32_t status) {
        *position = 0;
        return status;
    };
    if (p >= length) return fail(ZKFAIL_END_OF_DATA);

    if (format == nullptr) format = &session->format;
    char accepted[ZKI_LIST_ALLOW_DELIM_SIZE];
    const uint16_t acceptedCount = GetListAllowDelim(format, accepted);
    const auto isSeparator = [&](char c) {
        return std::memchr(accepted, c, acceptedCount) != nullptr;
    };

    while (p < length && isScanSpace(text[p])) ++p;
    if (p >= length) return fail(ZKFAIL_END_OF_DATA);

    uint32_t elementEnd = p;
    while (elementEnd < length && !isSeparator(text[elementEnd])) ++elementEnd;
    const ElementCopy element(text + p, elementEnd - p);
    if (element.text() == nullptr) return fail(ZKFAIL_OUT_OF_MEMORY);

    unsigned char scanned[8];
    uint32_t consumed = 0;
    const uint32_t status = readElement(element.text(), targetType, session, scanned, &consumed);
    if (status != ZKSUCCESS) return fail(status);
    if (value != nullptr) std::memcpy(value, scanned, sizeof scanned);

    // After the value, spaces (unless a space separates entries) and tabs are passed over.
    p += consumed;
    const bool spaceSeparates = isSeparator(' ');
    while (p < length && ((text[p] == ' ' && !spaceSeparates) || text[p] == '\t')) ++p;
    *position = p;
    return ZKSUCCESS;
}

}  // extern "C"
