// OSTranslate and the whole-text translations: decode a character from the source set, encode
// it in the target set, and stop before the first character that no longer fits.
#include <cstring>

#include "kmbcs/kmbcs.h"
#include "kmbcs/utf8.h"
#include "runtime/call_boundary.h"
#include "vantra/vxlate.h"

namespace vantra {

namespace {

// Writes into a bounded buffer; refuses a character that does not fit whole.
class BoundedSink {
  public:
    BoundedSink(char *out, std::size_t size) : out_(out), size_(size) {}
    bool put(const unsigned char *bytes, int length) {
        const auto n = static_cast<std::size_t>(length);
        // used_ never exceeds size_, so the subtraction cannot wrap; a size of 0 refuses every
        // character.
        if (size_ - used_ < n) return false;
        std::memcpy(out_ + used_, bytes, n);
        used_ += n;
        return true;
    }
    std::size_t used() const { return used_; }

  private:
    char *out_;
    std::size_t size_;
    std::size_t used_ = 0;
};

// Accepts every character, so a translation into it always runs to the end of the input.
class StringSink {
  public:
    bool put(const unsigned char *bytes, int length) {
        text.append(reinterpret_cast<const char *>(bytes), static_cast<std::size_t>(length));
        return true;
    }
    std::string text;
};

// Each pass consumes at least one byte, even of ill-formed input, so the loop ends. It also ends
// at the first refused character: a shorter one later must not slip in behind the gap.
template <typename Sink>
void nativeToKmbcs(std::string_view in, Sink &sink) {
    while (!in.empty()) {
        char32_t cp;
        in.remove_prefix(utf8Decode(in, cp));
        unsigned char bytes[3];
        int length = kmbcsEncode(cp, bytes);
        // Length 0 means KMBCS does not hold the character, as with U+20000. U+FFFD is held, in
        // three bytes, so the second call always gives something to write.
        if (length == 0) length = kmbcsEncode(kReplacementChar, bytes);
        if (!sink.put(bytes, length)) return;
    }
}

// kmbcsDecode yields no surrogates and nothing above U+10FFFF, which is what utf8Encode requires
// of its input.
template <typename Sink>
void kmbcsToNative(std::string_view in, Sink &sink) {
    while (!in.empty()) {
        char32_t cp;
        in.remove_prefix(kmbcsDecode(in, cp));
        unsigned char bytes[4];
        if (!sink.put(bytes, utf8Encode(cp, bytes))) return;
    }
}

}  // namespace

std::string toKmbcs(std::string_view native) {
    StringSink sink;
    nativeToKmbcs(native, sink);
    // A member of a local is not moved implicitly on return; without the move the text would be
    // copied.
    return std::move(sink.text);
}

std::string toNative(std::string_view kmbcs) {
    StringSink sink;
    kmbcsToNative(kmbcs, sink);
    return std::move(sink.text);
}

}  // namespace vantra

extern "C" uint16_t OSTranslate(uint16_t mode, const char *in, uint16_t inLength, char *out,
                                uint16_t outSize) {
    return vantra::valueBoundary([&]() -> uint16_t {
        if (in == nullptr || out == nullptr ||
            (mode != VXLATE_NATIVE_TO_KMBCS && mode != VXLATE_KMBCS_TO_NATIVE))
            return 0;
        const std::string_view source(in, inLength);
        vantra::BoundedSink sink(out, outSize);
        if (mode == VXLATE_NATIVE_TO_KMBCS)
            vantra::nativeToKmbcs(source, sink);
        else
            vantra::kmbcsToNative(source, sink);
        // The count fits 16 bits because the sink stops at outSize. With "abc" and outSize 3 the
        // result is 3 and no NUL follows; with outSize 4 the NUL goes to out[3].
        const auto written = static_cast<uint16_t>(sink.used());
        if (written < outSize) out[written] = '\0';
        return written;
    });
}
