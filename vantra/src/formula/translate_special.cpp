// VSFTranslateSpecial: fills in the special codes of column and title texts for a view entry.
#include <algorithm>
#include <cstring>
#include <string>

#include "formula/builtin.h"
#include "kmbcs/kmbcs.h"
#include "runtime/call_boundary.h"
#include "vantra/vformula.h"
#include "vantra/vidtable.h"
#include "vantra/vmem.h"
#include "vantra/vstatus.h"

namespace vantra::formula {

namespace {

// Whether an ID table (layout in vidtable.h: ascending little-endian ids) holds `id`.
bool tableHolds(VHANDLE table, NOTEID id) {
    // A null table holds nothing, so the U and E codes add no mark when the caller passes no
    // table.
    if (table == VNULLHANDLE) return false;
    const auto *p = static_cast<const uint8_t *>(OSLockObject(table));
    if (p == nullptr) return false;
    const uint32_t count = IDEntries(table);
    auto idAt = [&](uint32_t i) {
        // The id is put together byte by byte, so neither the alignment of the block nor the byte
        // order of the host matters.
        const uint8_t *e = p + VIDTABLE_HEADER_SIZE + 4u * i;
        return uint32_t{e[0]} | (uint32_t{e[1]} << 8) | (uint32_t{e[2]} << 16) |
               (uint32_t{e[3]} << 24);
    };
    uint32_t low = 0, high = count;
    // Lower-bound search that ends with low at the first id not below the wanted one. With ids 4,
    // 8, 12 and id 8, mid 1 sets high to 1, mid 0 sets low to 1, and entry 1 matches. An id above
    // them all leaves low equal to count, which must be tested before reading.
    while (low < high) {
        const uint32_t mid = low + (high - low) / 2;
        if (idAt(mid) < id)
            low = mid + 1;
        else
            high = mid;
    }
    const bool found = low < count && idAt(low) == id;
    OSUnlockObject(table);
    return found;
}

// "1.2.3": tumblers 0 to level of a collection position.
std::string positionText(const void *position) {
    if (position == nullptr) return {};
    const auto *p = static_cast<const uint8_t *>(position);
    uint16_t level;
    std::memcpy(&level, p, sizeof level);
    // The level counts from 0, so 31 means 32 tumblers; a larger one gives no text instead of
    // reading further.
    if (level > 31) return {};
    std::string out;
    for (uint16_t k = 0; k <= level; ++k) {
        uint32_t tumbler;
        // The tumblers start at byte 4, four bytes each; memcpy is used because the pointer may
        // not be aligned.
        std::memcpy(&tumbler, p + 4 + 4 * k, sizeof tumbler);
        if (k) out += '.';
        out += std::to_string(tumbler);
    }
    return out;
}

}  // namespace

}  // namespace vantra::formula

using namespace vantra::formula;

extern "C" VSTATUS VSFTranslateSpecial(const char *text, uint16_t length, char *output,
                                       uint16_t outputSize, NOTEID noteId, const void *position,
                                       uint32_t siblings, uint32_t children, uint32_t descendants,
                                       VHANDLE unread, VHANDLE collapsed, const char *dbTitle,
                                       const char *viewTitle, uint16_t *outLength) {
    return vantra::callBoundary([&]() -> VSTATUS {
        if (outLength != nullptr) *outLength = 0;
        // Null text is accepted with length 0, but the output needs at least one byte for the
        // terminator.
        if ((text == nullptr && length != 0) || output == nullptr || outputSize == 0)
            return VERR_BAD_PARAM;
        std::string out;
        const std::string_view in(text != nullptr ? text : "", length);
        for (std::size_t i = 0; i < in.size();) {
            const auto c = static_cast<unsigned char>(in[i]);
            if (c != VSPECIAL_START) {
                // A multi-byte character is copied whole, so its later bytes are never compared
                // with the start code. The min keeps a character cut off by the end of the text
                // inside it.
                const std::size_t n = std::min<std::size_t>(
                    static_cast<std::size_t>(vantra::kmbcsCharLength(c)), in.size() - i);
                out.append(in.substr(i, n));
                i += n;
                continue;
            }
            // A code runs through the next 0xFF (to the end of the text when none follows).
            const std::size_t end = in.find(static_cast<char>(VSPECIAL_END), i + 1);
            // Only the first byte after the start selects the code; the others up to the end mark
            // are skipped. An end mark right after the start leaves the code at zero, which adds
            // nothing.
            const char code = i + 1 < in.size() && i + 1 != end ? in[i + 1] : '\0';
            i = end == std::string_view::npos ? in.size() : end + 1;
            switch (code) {
                case 'P':
                    out += positionText(position);
                    break;
                case 'N':
                    out += "NT";
                    appendHex8(out, noteId);
                    break;
                case 'S':
                    out += std::to_string(siblings);
                    break;
                case 'C':
                    out += std::to_string(children);
                    break;
                case 'D':
                    out += std::to_string(descendants);
                    break;
                case 'U':
                    if (tableHolds(unread, noteId)) out += '*';
                    break;
                case 'E':
                    if (tableHolds(collapsed, noteId)) out += '+';
                    break;
                case 'T':
                    // Titles go straight to the output and are not scanned again, so special codes
                    // inside them are not expanded.
                    if (dbTitle != nullptr) out += dbTitle;
                    break;
                case 'V':
                    if (viewTitle != nullptr) out += viewTitle;
                    break;
                default:
                    break;
            }
        }
        // Never past the room given: cut on a character boundary.
        std::size_t keep = 0;
        // One byte stays reserved for the terminator. With outputSize 4 and "12345", keep stops at
        // 3 and the output is "123"; if a two-byte character began at offset 2, keep would stop at
        // 2.
        for (std::size_t n; keep < out.size(); keep += n) {
            n = static_cast<std::size_t>(
                vantra::kmbcsCharLength(static_cast<unsigned char>(out[keep])));
            if (keep + n > outputSize - 1u) break;
        }
        // A final lead byte can announce more bytes than the text has, which carries keep past the
        // end.
        if (keep > out.size()) keep = out.size();
        std::memcpy(output, out.data(), keep);
        output[keep] = '\0';
        if (outLength != nullptr) *outLength = static_cast<uint16_t>(keep);
        return VNOERROR;
    });
}
