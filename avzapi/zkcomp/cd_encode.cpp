// Encoding library record structures as stored records, with the checks of each type.
#include <cstring>

#include "vantra/vcdrecords.h"
#include "vantra/vformat.h"
#include "zkcomp/cd_formula.h"
#include "zkcomp/cdrecord.h"
#include "zkconv/types/format.h"
#include "zkconv/types/valuetypes.h"
#include "zkods/canonical_records.h"
#include "zktext/field_name.h"

using zkcomp::RecordBytes;

namespace {

// The longest record with a 16-bit length.
constexpr uint32_t kMaxRecord = 0xFFFF;

// A caller's font style for a record, after clearing its attribute bit 0x40.
uint32_t checkedFont(uint32_t *font) {
    // The pointer leads into the caller's own structure, so the cleared bit stays cleared there
    // after encoding. This is why the encoders that carry a font take their structure by non-const
    // reference.
    CheckFont(font);
    return *font;
}

// Writes the fixed part again over the start of the record, once what follows is known.
template <class Fixed>
void rewriteFixed(RecordBytes &record, uint16_t type, const Fixed &fixed) {
    // After a failed append the buffer may not hold the fixed part, so nothing is written;
    // ZKICDEncode turns the failure into a status later.
    if (record.failed()) return;
    unsigned char *at = record.data();
    zkods::writeRecord(at, type, fixed);
}

// The length of a text given by pointer and length (0: up to its NUL).
uint32_t textLength(const char *text, uint32_t length) {
    // A null text with a nonzero length keeps that length, so the calling encoder has to reject
    // the pair before it copies anything.
    return length != 0 || text == nullptr ? length : static_cast<uint32_t>(std::strlen(text));
}

// Checks the ranges first, then builds the whole record from fixed-size fields; nothing of
// variable length follows it.
uint32_t encodePabdef(const ZKCDPABDEF &p, RecordBytes &record) {
    if (p.justification > 4) return ZKFAIL_ILLEGAL_ENUM;
    if (p.list_kind > 2) return ZKFAIL_BAD_FORMAT;
    // The limit matches the 20 slots of the tab array. All 20 are copied below whatever the count
    // is, so slots past the count are stored as the caller left them.
    if (p.tab_count > 20) return ZKFAIL_BAD_FORMAT;
    VCDPABDEFINITION stored{};
    stored.signature = VCD_SIG_PABDEFINITION;
    stored.pabId = static_cast<uint16_t>(p.pab_id);
    stored.justification = static_cast<uint16_t>(p.justification);
    for (int i = 0; i < 6; ++i) stored.layout[i] = static_cast<uint16_t>(p.layout[i]);
    stored.tabCount = static_cast<uint16_t>(p.tab_count);
    for (int i = 0; i < 20; ++i) stored.tabs[i] = static_cast<uint16_t>(p.tabs[i]);
    uint32_t kind = p.list_kind;
    // The mask drops the caller's bits 0x8000, 0x1000, 0x0400 and 0x0100. It is applied before the
    // list translation, so bits set by that call are not masked away, and both arguments are local
    // copies because the structure is const.
    uint16_t flags = static_cast<uint16_t>(p.flags & 0x6AFF);
    ZKIPABTranlateList(2, &kind, &flags);
    // The caller's own bit 0x0100 was masked off above, so hide-if has to be carried over
    // separately.
    if ((p.flags & ZKPABF_HIDE_IF) != 0) flags |= 0x0100;
    stored.flags = flags;
    zkods::appendRecord(record, ODS_CDPABDEFINITION, stored);
    return ZKSUCCESS;
}

// The text follows the fixed part without a terminator or a length of its own, so its end is the
// end of the record. An oversized text is only caught by the total size check in ZKICDEncode.
uint32_t encodeText(ZKCDTEXT &t, RecordBytes &record) {
    if (t.text == nullptr && t.text_length != 0) return ZKFAIL_BAD_FORMAT;
    VCDTEXT stored{};
    stored.signature = VCD_SIG_TEXT;
    stored.fontId = checkedFont(&t.font);
    zkods::appendRecord(record, ODS_CDTEXT, stored);
    record.put(t.text, t.text_length);
    return ZKSUCCESS;
}

uint32_t encodeDoclink(const ZKCDDOCLINK &l, RecordBytes &record) {
    // A comment length of 0 means the comment is NUL-terminated and is measured here; a null
    // comment then counts as empty.
    const uint32_t comment = textLength(l.comment, l.comment_length);
    VCDDOCLINK stored{};
    stored.signature = VCD_SIG_DOCLINK;
    for (int i = 0; i < 2; ++i) stored.replicaId[i] = l.replica_id[i];
    for (int i = 0; i < 4; ++i) stored.viewUnid[i] = l.view_unid[i];
    for (int i = 0; i < 4; ++i) stored.noteUnid[i] = l.document_unid[i];
    zkods::appendRecord(record, ODS_CDDOCLINK, stored);
    // Catches a null comment given with a nonzero length. The fixed part is already in the record
    // by now, so a caller must discard the record when encoding fails.
    if (comment != 0 && l.comment == nullptr) return ZKFAIL_BAD_FORMAT;
    record.put(l.comment, comment);
    return ZKSUCCESS;
}

uint32_t encodeObject(const ZKCDOBJECT &o, RecordBytes &record) {
    if (o.value1 > 1) return ZKFAIL_BAD_FORMAT;
    if (o.value2 > 4) return ZKFAIL_ILLEGAL_ENUM;
    VCDOBJECT stored{};
    stored.signature = VCD_SIG_OBJECT;
    // Copying at most one byte less than the field, into a zeroed structure, keeps each of the
    // three strings NUL-terminated; longer ones are cut without an error.
    std::memcpy(stored.name, o.name, strnlen(o.name, sizeof stored.name - 1));
    std::memcpy(stored.text1, o.text1, strnlen(o.text1, sizeof stored.text1 - 1));
    std::memcpy(stored.text2, o.text2, strnlen(o.text2, sizeof stored.text2 - 1));
    // Gives 1 for automatic and 2 otherwise, plus 4 when embedded, so an automatic embedded object
    // is stored as 5 and a plain one as 2.
    stored.storage = (o.flags & ZKOLEF_AUTOMATIC) != 0 ? 1 : 2;
    if ((o.flags & ZKOLEF_EMBEDDED) != 0) stored.storage += 4;
    stored.value1 = static_cast<uint16_t>(o.value1);
    stored.value2 = static_cast<uint16_t>(o.value2);
    zkods::appendRecord(record, ODS_CDOBJECT, stored);
    // The terminator is stored too, so an empty string adds one byte while a null pointer adds
    // none.
    if (o.trailing != nullptr)
        record.put(o.trailing, static_cast<uint32_t>(std::strlen(o.trailing)) + 1);
    return ZKSUCCESS;
}

uint32_t encodeData(const ZKCDDATA &d, RecordBytes &record) {
    if (d.kind > 4) return ZKFAIL_ILLEGAL_ENUM;
    // Summed in 64 bits because three 32-bit lengths could wrap: 0xFFFFFFFF + 2 + 0 would come out
    // as 1 and pass the limit.
    const uint64_t data = uint64_t{d.part_length[0]} + d.part_length[1] + d.part_length[2];
    if (data > kMaxRecord) return ZKFAIL_OVERFLOW;
    if (data != 0 && d.data == nullptr) return ZKFAIL_BAD_FORMAT;
    VCDDATA stored{};
    stored.signature = VCD_SIG_DATA;
    stored.value = static_cast<uint16_t>(d.value);
    // Each choice is stored as one of two bits, so exactly one bit of each pair is set: caller
    // flags 5 give 4 + 1 = 5, and caller flags 0 give 8 + 2 = 10.
    stored.flags = ((d.flags & 4) != 0 ? 4u : 8u) + ((d.flags & 1) != 0 ? 1u : 2u);
    stored.kind = static_cast<uint16_t>(d.kind);
    // No part is truncated, since the sum of the three was limited to 0xFFFF above. The lengths
    // are what divides the single data block into its parts.
    for (int i = 0; i < 3; ++i) stored.partLength[i] = static_cast<uint16_t>(d.part_length[i]);
    zkods::appendRecord(record, ODS_CDDATA, stored);
    record.put(d.data, static_cast<uint32_t>(data));
    return ZKSUCCESS;
}

// The caller's buffer holds six texts end to end: default, translation and validation formulas,
// then name, description and keywords. The formulas are compiled into the record and the other
// three copied as they are, in the same order.
uint32_t encodeField(SESSION *session, uint32_t version, ZKCDFIELD &f, RecordBytes &record) {
    if (f.keyword_kind > 4) return ZKFAIL_ILLEGAL_ENUM;
    VNUMFMT number{};
    VTIMEFMT time{};
    uint16_t separators = 0;
    uint32_t status = PutFormat(&f.format, &number, &time, &separators);
    if (status != ZKSUCCESS) return status;
    if (f.name_length == 0 || f.buffer == nullptr) return ZKFAIL_BAD_FORMAT;
    // With the sum held to 0xFFFF, the pointer steps through the buffer and the 16-bit casts of
    // the lengths further down cannot overflow.
    const uint64_t texts = uint64_t{f.default_length} + f.translation_length + f.validation_length +
                           f.name_length + f.description_length + f.keywords_length;
    if (texts > kMaxRecord) return ZKFAIL_OVERFLOW;
    // The name starts after the three formula sources: with lengths 5, 0 and 3 it is at offset 8.
    const char *name = f.buffer + f.default_length + f.translation_length + f.validation_length;
    // A result of 0 means the name is not acceptable. Callers below the new-layouts version get
    // the more general field status instead.
    if (ZKIFieldValidateName(name, f.name_length) == 0)
        return version >= ZKI_VERSION_NEW_LAYOUTS ? ZKFAIL_INVALID_FIELD_NAME
                                                  : ZKFAIL_INVALID_FIELD;

    VCDFIELD stored{};
    stored.signature = VCD_SIG_FIELD;
    // The mask keeps a caller from setting 0x8000, 0x4000, 0x0200, 0x0080 or 0x0040 directly;
    // 0x0080 is then always set, and the keyword bits come from keyword_kind alone.
    uint32_t flags = (f.flags & 0x3D3F) | 0x0080;
    static const uint32_t kKindBits[] = {0, 0xC000, 0, 0x4000, 0x8000};
    // Kind 1 adds 0x0200 and 0xC000, which makes 0xC200; kind 2 adds only 0x0200. The check at the
    // top keeps the index within the five entries.
    if (f.keyword_kind != 0) flags |= 0x0200 | kKindBits[f.keyword_kind];
    stored.flags = static_cast<uint16_t>(flags);
    stored.dataType = GetVantraType(static_cast<uint16_t>(f.value_type));
    stored.listSeparator = separators;
    std::memcpy(stored.numberFormat, &number, sizeof stored.numberFormat);
    std::memcpy(stored.timeFormat, &time, sizeof stored.timeFormat);
    stored.fontId = checkedFont(&f.font);
    zkods::appendRecord(record, ODS_CDFIELD, stored);  // written again with the sizes below
    const char *text = f.buffer;
    const uint32_t lengths[3] = {f.default_length, f.translation_length, f.validation_length};
    uint16_t *const sizes[3] = {&stored.defaultLength, &stored.translationLength,
                                &stored.validationLength};
    for (int i = 0; i < 3; ++i) {
        uint32_t size = 0;
        // An absent formula is not passed to the compiler; its stored size is 0.
        if (lengths[i] != 0) {
            status = ZKICDCompileFormula(session, text, lengths[i], record, &size);
            if (status != ZKSUCCESS) return status;
        }
        *sizes[i] = static_cast<uint16_t>(size);
        // Moves by the source length, not the compiled size: a 10-byte source that compiles to 24
        // bytes stores 24 but advances 10. After the loop the pointer stands at the name.
        text += lengths[i];
    }
    stored.nameLength = static_cast<uint16_t>(f.name_length);
    stored.descriptionLength = static_cast<uint16_t>(f.description_length);
    stored.keywordsLength = static_cast<uint16_t>(f.keywords_length);
    // The compiled sizes are known only now, while the bytes they describe already follow the
    // fixed part, so that part is overwritten in place.
    rewriteFixed(record, ODS_CDFIELD, stored);
    record.put(text, f.name_length + f.description_length + f.keywords_length);
    return ZKSUCCESS;
}

// Short-form record: its length is a single byte filled in here, so ZKICDEncode must not patch a
// length word into it. Names are cut after 34 characters.
uint32_t encodePabname(const ZKCDPABNAME &n, RecordBytes &record) {
    VCDPABNAME stored{};
    stored.signature = VCD_SIG_PABNAME;
    stored.length = static_cast<uint8_t>(ODSLength(ODS_CDPABNAME));
    stored.pabId = static_cast<uint16_t>(n.pab_id);
    std::memcpy(stored.name, n.name, strnlen(n.name, 34));
    zkods::appendRecord(record, ODS_CDPABNAME, stored);
    return ZKSUCCESS;
}

// Hotspot kinds: the version a caller needs, the stored signature and kind.
struct HotspotKind {
    uint32_t kind;
    // Lowest interface version that may use the kind; 0 admits every caller.
    uint32_t version;
    uint16_t signature;
    uint16_t storedKind;
};
// Kind 32 shares stored type 11 with kind 11; encodeHotspot sets flag 0x1000 for it, which keeps
// the two apart in the record.
constexpr HotspotKind kHotspotKinds[] = {
    {1, 0, 0xFFA9, 1},
    {3, 0, 0xFFA9, 3},
    {4, 0, 0xFFA9, 4},
    {11, ZKI_VERSION_NEW_LAYOUTS, 0xFFAD, 11},
    {12, ZKI_VERSION_ACTIONS, 0xFFAD, 12},
    {13, ZKI_VERSION_ACTIONS, 0xFFAD, 13},
    {14, ZKI_VERSION_NEW_LAYOUTS, 0xFFAD, 14},
    {32, ZKI_VERSION_ACTIONS, 0xFFAD, 11},
};

// Writes the fixed part, then the data as a compiled formula, a text or a doubled text depending
// on the kind, and finally the fixed part again with the data length.
uint32_t encodeHotspot(SESSION *session, uint32_t version, ZKCDHOTSPOT &h, RecordBytes &record) {
    const HotspotKind *kind = nullptr;
    // A kind that is too new for the caller's version finds no entry and is refused exactly like
    // an unknown one.
    for (const HotspotKind &k : kHotspotKinds)
        if (k.kind == h.kind && version >= k.version) kind = &k;
    if (kind == nullptr) return ZKFAIL_ILLEGAL_ENUM;
    // Kinds 12 and 13 store no data, so they may come without text.
    const bool hasData = h.kind != 12 && h.kind != 13;
    if (hasData && (h.text_length == 0 || h.text == nullptr)) return ZKFAIL_BAD_FORMAT;
    if (h.text_length > kMaxRecord) return ZKFAIL_OVERFLOW;

    // The value for the kinds that the switch leaves alone (4, 12, 13) and for kind 3, which only
    // selects the formula path.
    uint32_t flags = 9;
    bool formula = false;
    switch (h.kind) {
        case 1:
        case 14:
            // This alters the caller's structure: without the border flag, a kind 1 hotspot gets
            // bit 8 set in its own flags, and the next line stores it from there.
            if (h.kind == 1 && (h.flags & ZKHSPOPUPF_BORDER) == 0) h.flags |= 8;
            flags = h.flags | (h.kind == 1 ? 1 : 9);
            formula = (h.flags & ZKHSPOPUPF_FORMULA) != 0;
            break;
        case 3:
            formula = true;
            break;
        case 11:
            // Bit 8 is the inverse of the caller's bit 4: with that bit set the result is 5,
            // without it 13. Kind 32 follows the same rule on top of 0x1001.
            flags = 5 | ((h.flags & 4) == 0 ? 8 : 0);
            break;
        case 32:
            flags = 0x1001 | ((h.flags & 4) == 0 ? 8 : 0);
            break;
        default:
            break;
    }
    VCDHOTSPOTBEGIN stored{};
    stored.signature = kind->signature;
    stored.type = kind->storedKind;
    stored.flags = flags;
    zkods::appendRecord(record, ODS_CDHOTSPOTBEGIN, stored);  // written again with its data length
    uint32_t data = 0;
    if (formula) {
        const uint32_t status = ZKICDCompileFormula(session, h.text, h.text_length, record, &data);
        if (status != ZKSUCCESS) return status;
    } else if (h.kind == 4) {
        // Kind 4 stores the same text twice, each copy followed by one extra byte, so "abc" takes
        // 2 * (3 + 1) = 8 bytes.
        for (int twice = 0; twice < 2; ++twice) {
            record.put(h.text, h.text_length);
            record.grow(1);
        }
        data = 2 * (h.text_length + 1);
    } else if (hasData) {
        record.put(h.text, h.text_length);
        record.grow(1);
        data = h.text_length + 1;
    }
    // A length too big for 16 bits loses its upper part here, but the record is then also over
    // 0xFFFF bytes and ZKICDEncode refuses it.
    stored.dataLength = static_cast<uint16_t>(data);
    rewriteFixed(record, ODS_CDHOTSPOTBEGIN, stored);
    return ZKSUCCESS;
}

uint32_t encodeButton(ZKCDBUTTON &b, RecordBytes &record) {
    if (b.text == nullptr && b.text_length != 0) return ZKFAIL_BAD_FORMAT;
    VCDBUTTON stored{};
    stored.signature = VCD_SIG_BUTTON;
    stored.width = static_cast<uint16_t>(b.width);
    stored.flags = static_cast<uint16_t>(b.flags);
    stored.fontId = checkedFont(&b.font);
    zkods::appendRecord(record, ODS_CDBUTTON, stored);
    record.put(b.text, b.text_length);
    return ZKSUCCESS;
}

uint32_t encodeFormula(SESSION *session, const ZKCDFORMULA &f, RecordBytes &record) {
    if (f.text_length == 0 || f.text == nullptr) return ZKFAIL_INVALID_FORMULA;
    VCDFORMULA stored{};
    stored.signature = VCD_SIG_FORMULA;
    stored.value = static_cast<uint16_t>(f.value);
    zkods::appendRecord(record, ODS_CDFORMULA, stored);
    uint32_t size = 0;
    // The compiled size is dropped because this record has no field for it; the formula runs to
    // the end of the record.
    return ZKICDCompileFormula(session, f.text, f.text_length, record, &size);
}

uint32_t encodePair(const ZKCDPAIR &p, RecordBytes &record) {
    VCDPAIR stored{};
    stored.signature = VCD_SIG_PAIR;
    // A short-form record with a one-byte length, filled here from the stored size of the fixed
    // part.
    stored.length = static_cast<uint8_t>(ODSLength(ODS_CDPAIR));
    stored.value1 = static_cast<uint16_t>(p.value1);
    stored.value2 = static_cast<uint16_t>(p.value2);
    zkods::appendRecord(record, ODS_CDPAIR, stored);
    return ZKSUCCESS;
}

// The two bits of each of the eight settings of an action style.
constexpr uint32_t kEncodedSettingBits[8][2] = {
    {0x20, 0x200},       {0x10, 0x100},       {0x40, 0x400},       {0x80, 0x800},
    {0x20000, 0x200000}, {0x10000, 0x100000}, {0x40000, 0x400000}, {0x80000, 0x800000}};
constexpr uint32_t kActionFormula = 0x2000;
constexpr uint32_t kActionFlag2 = 0x4000;
constexpr uint32_t kActionFlag4 = 0x0004;
// Clears bits 3, 12, 15, 24, 25 and 27. The flag, value and setting bits collected from the
// caller's structure all lie outside these and pass through.
constexpr uint32_t kActionMask = 0xF4FF6FF7;

// The record is laid out as the fixed part, one value word, then either a compiled formula or the
// plain text with one extra byte.
uint32_t encodeActionStyle(SESSION *session, ZKCDACTIONSTYLE &a, RecordBytes &record) {
    if (a.text_length > kMaxRecord) return ZKFAIL_OVERFLOW;
    if (a.text == nullptr && a.text_length != 0) return ZKFAIL_BAD_FORMAT;
    uint32_t flags = 0;
    if ((a.flags & 1) != 0) flags |= kActionFormula;
    if ((a.flags & 2) != 0) flags |= kActionFlag2;
    if ((a.flags & 4) != 0) flags |= kActionFlag4;
    // The low three bits of the value go to bits 28 to 30: a value of 5 becomes 0x50000000.
    flags |= (a.value & 7) << 28;
    // Setting 1 takes the first bit of its row and 2 the second; any other number leaves both
    // clear. So settings[4] == 2 adds 0x200000.
    for (int i = 0; i < 8; ++i)
        if (a.settings[i] == 1 || a.settings[i] == 2)
            flags |= kEncodedSettingBits[i][a.settings[i] - 1];
    // Set unconditionally, because the value word is appended below for every action style.
    flags |= VCD_ACTION_HAS_VALUE;
    flags &= kActionMask;
    VCDACTIONSTYLE stored{};
    stored.signature = VCD_SIG_ACTIONSTYLE;
    stored.flags = flags;
    stored.fontId = checkedFont(&a.font);
    zkods::appendRecord(record, ODS_CDACTIONSTYLE, stored);
    const auto value = static_cast<uint16_t>(a.value2 & 0xFFFF);
    zkods::appendRecord(record, ODS_WORD, value);
    if ((a.flags & 1) != 0) {
        uint32_t size = 0;
        // Text may be empty for a plain action but not for a formula one.
        if (a.text_length == 0) return ZKFAIL_INVALID_FORMULA;
        return ZKICDCompileFormula(session, a.text, a.text_length, record, &size);
    }
    record.put(a.text, a.text_length);
    record.grow(1);
    return ZKSUCCESS;
}

// Takes a finished record from the caller. The header is checked against the given length before
// it is parsed, and the length found in it must then equal the given one exactly. A requested
// signature of 0 accepts any.
uint32_t encodeRaw(const ZKCDRAW &r, RecordBytes &record) {
    if (r.bytes == nullptr || !ZKICDCheckedHeader(static_cast<const unsigned char *>(r.bytes),
                                                  r.length, nullptr, nullptr))
        return ZKFAIL_BAD_FORMAT;
    uint32_t length = 0;
    uint16_t signature = 0;
    ZKICDGetSigLen(r.bytes, &length, &signature);
    if (length != r.length || (r.signature != 0 && signature != r.signature))
        return ZKFAIL_BAD_FORMAT;
    record.put(r.bytes, r.length);
    return ZKSUCCESS;
}

}  // namespace

// Encodes the structure (in the caller's current layout) into `record`, the record's length
// field filled. Returns 0 or a status; a formula error is reported here.
uint32_t ZKICDEncode(SESSION *session, uint32_t type, void *structure, RecordBytes &record) {
    // The record must be empty on entry: the fixed-part rewrites and the length word go to its
    // start, and its total size is stored as the record length.
    const uint32_t version = session->interfaceVersion;
    // These four types consist of a fixed record with no caller data, so a null structure is
    // accepted for them.
    const bool none = type == ZKI_CD_PARAGRAPH || type == ZKI_CD_OBJECT_END ||
                      type == ZKI_CD_DATA_END || type == ZKI_CD_HOTSPOT_END;
    if (!none && structure == nullptr) return ZKFAIL_NULL_PARAMETER;
    uint32_t status = ZKSUCCESS;
    // Stays true for records whose length is a word to be filled at the end; the cases with a
    // one-byte length, and raw records that bring their own, turn it off.
    bool longForm = true;
    switch (type) {
        case ZKI_CD_RAW:
            status = encodeRaw(*static_cast<ZKCDRAW *>(structure), record);
            longForm = false;
            break;
        case ZKI_CD_PABDEF:
            status = encodePabdef(*static_cast<ZKCDPABDEF *>(structure), record);
            break;
        case ZKI_CD_PABREF: {
            VCDPABREFERENCE stored{};
            stored.signature = VCD_SIG_PABREFERENCE;
            stored.length = static_cast<uint8_t>(ODSLength(ODS_CDPABREFERENCE));
            stored.pabId = static_cast<uint16_t>(static_cast<ZKCDPABREF *>(structure)->pab_id);
            zkods::appendRecord(record, ODS_CDPABREFERENCE, stored);
            longForm = false;
            break;
        }
        case ZKI_CD_PARAGRAPH:
        case ZKI_CD_HOTSPOT_END: {
            if (type == ZKI_CD_HOTSPOT_END && version < ZKI_VERSION_HOTSPOTS)
                return ZKFAIL_ILLEGAL_ENUM;
            if (type == ZKI_CD_PARAGRAPH) {
                // The 2 is the length of the whole record, which is nothing but its header.
                const VCDPARAGRAPH stored = {VCD_SIG_PARAGRAPH, 2};
                zkods::appendRecord(record, ODS_CDPARAGRAPH, stored);
            } else {
                const VCDHOTSPOTEND stored = {VCD_SIG_HOTSPOTEND, 2};
                zkods::appendRecord(record, ODS_CDHOTSPOTEND, stored);
            }
            longForm = false;
            break;
        }
        case ZKI_CD_TEXT:
            status = encodeText(*static_cast<ZKCDTEXT *>(structure), record);
            break;
        case ZKI_CD_DOCLINK:
            status = encodeDoclink(*static_cast<ZKCDDOCLINK *>(structure), record);
            break;
        case ZKI_CD_OBJECT:
            status = encodeObject(*static_cast<ZKCDOBJECT *>(structure), record);
            break;
        case ZKI_CD_OBJECT_END: {
            VCDOBJECTEND stored{};
            stored.signature = VCD_SIG_OBJECTEND;
            zkods::appendRecord(record, ODS_CDOBJECTEND, stored);
            break;
        }
        case ZKI_CD_DATA_END: {
            VCDDATAEND stored{};
            stored.signature = VCD_SIG_DATAEND;
            zkods::appendRecord(record, ODS_CDDATAEND, stored);
            break;
        }
        case ZKI_CD_DATA:
            status = encodeData(*static_cast<ZKCDDATA *>(structure), record);
            break;
        case ZKI_CD_FIELD:
            status = encodeField(session, version, *static_cast<ZKCDFIELD *>(structure), record);
            break;
        case ZKI_CD_PABNAME:
            status = encodePabname(*static_cast<ZKCDPABNAME *>(structure), record);
            longForm = false;
            break;
        case ZKI_CD_HOTSPOT:
            if (version < ZKI_VERSION_HOTSPOTS) return ZKFAIL_ILLEGAL_ENUM;
            status =
                encodeHotspot(session, version, *static_cast<ZKCDHOTSPOT *>(structure), record);
            break;
        case ZKI_CD_BUTTON:
            if (version < ZKI_VERSION_HOTSPOTS) return ZKFAIL_ILLEGAL_ENUM;
            status = encodeButton(*static_cast<ZKCDBUTTON *>(structure), record);
            break;
        case ZKI_CD_FORMULA:
            if (version < ZKI_VERSION_NEW_LAYOUTS) return ZKFAIL_ILLEGAL_ENUM;
            status = encodeFormula(session, *static_cast<ZKCDFORMULA *>(structure), record);
            break;
        case ZKI_CD_PAIR:
            if (version < ZKI_VERSION_NEW_LAYOUTS) return ZKFAIL_ILLEGAL_ENUM;
            status = encodePair(*static_cast<ZKCDPAIR *>(structure), record);
            longForm = false;
            break;
        case ZKI_CD_ACTIONSTYLE:
            if (version < ZKI_VERSION_ACTIONS) return ZKFAIL_ILLEGAL_ENUM;
            status = encodeActionStyle(session, *static_cast<ZKCDACTIONSTYLE *>(structure), record);
            break;
        default:
            return ZKFAIL_ILLEGAL_ENUM;
    }
    if (status != ZKSUCCESS) return status;
    // The appends report no status of their own, so a failed one shows up only here, and it has to
    // be tested before the buffer is written through.
    if (record.failed()) return ZKFAIL_OUT_OF_MEMORY;
    if (longForm) {
        // The length must fit the 16-bit word written next; this also catches texts whose encoder
        // set no limit.
        if (record.size() > kMaxRecord) return ZKFAIL_OVERFLOW;
        // The length word follows the signature word in every record of the long header form.
        void *at = record.data() + 2;
        const auto length = static_cast<uint16_t>(record.size());
        // The call takes the address of the pointer, hence the local variable. Until this point
        // the length word holds the zero from the encoder's initialised structure.
        ODSWriteMemory(&at, ODS_WORD, &length, 1);
    }
    return ZKSUCCESS;
}
