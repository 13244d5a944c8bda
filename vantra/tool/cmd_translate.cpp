// vtool translate: shows how text looks in KMBCS and back, through the platform's OSTranslate.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "commands.h"
#include "vantra/vxlate.h"

namespace vtool {

namespace {

// Runs text through OSTranslate and prints the resulting bytes in hex together with readable text.
// cmdTranslate turns its arguments into one byte string, taken as it is for to-kmbcs or decoded by
// parseHex for from-kmbcs, and checks it against this limit before translate narrows the length to
// 16 bits. No platform session is opened.
constexpr std::size_t kMaxBytes = 65535;  // OSTranslate's lengths are 16-bit

void printUsage(FILE *out) {
    std::fprintf(
        out,
        "usage: vtool translate to-kmbcs TEXT\n"
        "       vtool translate from-kmbcs HEX...\n\n"
        "to-kmbcs translates TEXT (host characters, UTF-8) to KMBCS and prints the KMBCS\n"
        "bytes in hex and the text they read back as. from-kmbcs takes KMBCS bytes in hex\n"
        "(\"10B3C0\" or \"10 B3 C0\", over one or more arguments) and prints the host bytes\n"
        "in hex and the text. Invalid input and characters KMBCS cannot hold show as\n"
        "U+FFFD. The platform is not started; no settings file is needed.\n");
}

std::string hexBytes(const std::string &bytes) {
    std::string text;
    // Holds a space, two digits and the closing NUL. The loop's unsigned char keeps a byte such as
    // B3 from being sign-extended to more digits.
    char digits[4];
    for (unsigned char b : bytes) {
        std::snprintf(digits, sizeof digits, "%s%02X", text.empty() ? "" : " ", b);
        text += digits;
    }
    return text;
}

// White space is dropped and the arguments are joined before pairing, so "10 B3" and the two
// arguments "1" "0B3" both give the bytes 10 and B3. An odd number of digits fails; no digits at
// all give an empty string, not a failure.
std::optional<std::string> parseHex(int count, char **args) {
    std::string digits;
    for (int i = 0; i < count; ++i)
        for (const char *p = args[i]; *p; ++p)
            if (!std::isspace(static_cast<unsigned char>(*p))) digits += *p;
    if (digits.size() % 2 != 0) return std::nullopt;
    std::string bytes;
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        // Both characters are checked first because stoi would throw on "ZZ" and accept "+A".
        if (!std::isxdigit(static_cast<unsigned char>(digits[i])) ||
            !std::isxdigit(static_cast<unsigned char>(digits[i + 1])))
            return std::nullopt;
        bytes += static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16));
    }
    return bytes;
}

// Prints the text as it is (NULs included) after a label.
void printText(const std::string &text) {
    std::fputs("text: ", stdout);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
}

std::string translate(uint16_t mode, const std::string &in) {
    std::string out(kMaxBytes, '\0');
    const uint16_t n = OSTranslate(mode, in.data(), static_cast<uint16_t>(in.size()), out.data(),
                                   static_cast<uint16_t>(kMaxBytes));
    // A result that fills the buffer cannot be told from one that was cut, so this warns and goes
    // on.
    if (n == kMaxBytes)
        std::fprintf(stderr, "vtool translate: the result fills %zu bytes and may be cut\n",
                     kMaxBytes);
    out.resize(n);
    return out;
}

}  // namespace

int cmdTranslate(int argc, char **argv) {
    if (wantsHelp(argc, argv)) {
        printUsage(stdout);
        return 0;
    }
    if (argc < 3) {
        printUsage(stderr);
        return 2;
    }
    const std::string direction = argv[1];
    std::string input;
    // Text of several words must be quoted into one argument, while hex may spread over many.
    if (direction == "to-kmbcs" && argc == 3) {
        input = argv[2];
    } else if (direction == "from-kmbcs") {
        std::optional<std::string> bytes = parseHex(argc - 2, argv + 2);
        if (!bytes) {
            std::fprintf(stderr, "vtool translate: not a sequence of hex byte pairs\n");
            return 2;
        }
        input = std::move(*bytes);
    } else {
        printUsage(stderr);
        return 2;
    }
    // For from-kmbcs this counts decoded bytes, not hex digits.
    if (input.size() > kMaxBytes) {
        std::fprintf(stderr, "vtool translate: the input is longer than %zu bytes\n", kMaxBytes);
        return 2;
    }
    if (direction == "to-kmbcs") {
        const std::string kmbcs = translate(VXLATE_NATIVE_TO_KMBCS, input);
        std::printf("kmbcs: %s\n", hexBytes(kmbcs).c_str());
        // Translating the result back shows which characters were lost on the way.
        printText(translate(VXLATE_KMBCS_TO_NATIVE, kmbcs));
    } else {
        const std::string native = translate(VXLATE_KMBCS_TO_NATIVE, input);
        std::printf("native: %s\n", hexBytes(native).c_str());
        printText(native);
    }
    return 0;
}

}  // namespace vtool
