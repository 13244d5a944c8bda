/*
 * Finds the function behind a formula function code and holds the helpers those functions share
 * for truth values, counts, characters and case. The table is filled once by the families and only
 * read afterwards. Text helpers step by whole KMBCS characters, taking each length from the first
 * byte.
 */
#include "formula/builtin.h"

#include <cmath>

#include "kmbcs/kmbcs.h"

namespace vantra::formula {

namespace {

struct Table {
    // Zeroed first, so a code that no family claims yields null.
    BuiltinTable entries{};
    Table() {
        addConstantBuiltins(entries);
        addTextBuiltins(entries);
        addConversionBuiltins(entries);
        addListBuiltins(entries);
        addNumberBuiltins(entries);
        addTimeBuiltins(entries);
        addDocumentBuiltins(entries);
        addNameBuiltins(entries);
        addEnvironmentBuiltins(entries);
    }
};

}  // namespace

Builtin builtinFor(Fn code) {
    // Built on the first call; C++ makes this initialization happen once even with several
    // threads.
    static const Table table;
    return table.entries[static_cast<uint8_t>(code)];
}

bool anyTrue(const Value &v, bool &ok) {
    if (v.type() != ValueType::Number) {
        ok = false;
        return false;
    }
    // An empty number list is valid and counts as false.
    ok = true;
    for (uint32_t i = 0; i < v.count(); ++i)
        if (v.numberAt(i) != 0) return true;
    return false;
}

int64_t wholeNumber(double d) {
    // NaN and large values are caught before the cast, which is undefined for a double outside the
    // target's range. The cast drops the fraction: 2.9 gives 2 and -2.9 gives -2.
    if (std::isnan(d)) return 0;
    constexpr double kLimit = 2147483648.0;
    if (d >= kLimit) return static_cast<int64_t>(kLimit);
    if (d <= -kLimit) return -static_cast<int64_t>(kLimit);
    return static_cast<int64_t>(d);
}

std::size_t characterCount(std::string_view text) {
    std::size_t count = 0;
    // A last character cut short still counts as one, as the step past the end just finishes the
    // loop.
    for (std::size_t i = 0; i < text.size(); ++count)
        i += static_cast<std::size_t>(kmbcsCharLength(static_cast<unsigned char>(text[i])));
    return count;
}

std::size_t characterOffset(std::string_view text, std::size_t n) {
    std::size_t i = 0;
    for (; n > 0 && i < text.size(); --n)
        i += static_cast<std::size_t>(kmbcsCharLength(static_cast<unsigned char>(text[i])));
    // A cut last character can carry `i` past the end, so the offset is limited to the size.
    return i < text.size() ? i : text.size();
}

namespace {
// Only single-byte characters change case: a following byte of a multi-byte character can look
// like an ASCII letter.
template <typename Map>
std::string mapCase(std::string_view text, Map map) {
    std::string out(text);
    for (std::size_t i = 0; i < out.size();) {
        const auto c = static_cast<unsigned char>(out[i]);
        const int n = kmbcsCharLength(c);
        if (n == 1) out[i] = static_cast<char>(map(c));
        i += static_cast<std::size_t>(n);
    }
    return out;
}
}  // namespace

std::string lowerCase(std::string_view text) {
    return mapCase(text, [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; });
}

std::string upperCase(std::string_view text) {
    return mapCase(text, [](unsigned char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; });
}

void appendHex8(std::string &out, uint32_t v) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    // Takes the highest four bits first, so 0x1A gives "0000001A".
    for (int shift = 28; shift >= 0; shift -= 4) out += kDigits[(v >> shift) & 0xF];
}

}  // namespace vantra::formula
