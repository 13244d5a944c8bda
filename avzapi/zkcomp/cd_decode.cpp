// Decoding stored records into library record structures.
#include <cstdlib>
#include <cstring>

#include "vantra/vcdrecords.h"
#include "zkcomp/cd_formula.h"
#include "zkcomp/cdrecord.h"
#include "zkconv/types/format.h"
#include "zkconv/types/valuetypes.h"
#include "zkods/canonical_records.h"
#include "zkods/field_record.h"

namespace {

// The record being decoded.
struct Record {
    // Borrowed from the cursor. In pointer mode the caller receives addresses inside these bytes,
    // so they stay usable only as long as the record itself does.
    const unsigned char *bytes;
    // Length of the whole record, fixed part included.
    uint32_t length;
    uint16_t signature;
    // The caller's interface version, which decides which types libraryType may report.
    uint32_t version;
    // When set, texts are handed out as addresses inside the record; otherwise they are copied
    // into buffers the caller supplies in the structure.
    bool pointerMode;
};

// The registered type of the fixed part of each kind of record (a record shorter than its fixed
// part is damaged); records of a bare header count as paragraphs.
uint16_t fixedType(uint16_t signature) {
    switch (signature) {
        case VCD_SIG_PABDEFINITION:
            return ODS_CDPABDEFINITION;
        case VCD_SIG_PABREFERENCE:
            return ODS_CDPABREFERENCE;
        case VCD_SIG_TEXT:
            return ODS_CDTEXT;
        case VCD_SIG_DOCLINK:
            return ODS_CDDOCLINK;
        case VCD_SIG_DOCLINKOLD:
            return ODS_CDDOCLINKOLD;
        case VCD_SIG_OBJECT:
            return ODS_CDOBJECT;
        case VCD_SIG_OBJECTEND:
            return ODS_CDOBJECTEND;
        case VCD_SIG_DATAEND:
            return ODS_CDDATAEND;
        case VCD_SIG_DATA:
            return ODS_CDDATA;
        case VCD_SIG_FIELD:
            return ODS_CDFIELD;
        case VCD_SIG_FIELDOLD:
            return ODS_CDFIELDOLD;
        case VCD_SIG_PABNAME:
            return ODS_CDPABNAME;
        case VCD_SIG_HOTSPOTBEGIN_OLD:
        case VCD_SIG_HOTSPOTBEGIN:
            return ODS_CDHOTSPOTBEGIN;
        case VCD_SIG_BUTTON:
            return ODS_CDBUTTON;
        case VCD_SIG_FORMULA:
            return ODS_CDFORMULA;
        case VCD_SIG_PAIR:
            return ODS_CDPAIR;
        case VCD_SIG_ACTIONSTYLE:
            return ODS_CDACTIONSTYLE;
        default:
            return ODS_CDPARAGRAPH;
    }
}

// The shortest length a record of this signature may have. _CompData checks it before decoding,
// and the decoders depend on that when they subtract the fixed part from the length.
uint32_t fixedPart(uint16_t signature) {
    return ODSLength(fixedType(signature));
}

// The fixed part of the record as its registered type (zeros where the record is too short).
template <class Fixed>
Fixed readFixed(const Record &r, uint16_t type) {
    // The structure is zeroed first, so fields that a short record does not reach read as zero.
    Fixed fixed{};
    zkods::readFixed(r.bytes, r.length, type, fixed);
    return fixed;
}

// The library type of a record for a caller of `version`; type 1 for records the caller's
// version does not reach or the library does not know.
uint32_t libraryType(const Record &r) {
    // A type newer than the caller's version comes back as ZKI_CD_RAW, so an older caller still
    // gets the bytes of a record it has no structure for.
    switch (r.signature) {
        case 0xFF82:
            return ZKI_CD_PABDEF;
        case 0x83:
            return ZKI_CD_PABREF;
        case 0x81:
            return ZKI_CD_PARAGRAPH;
        case 0xFF85:
            return ZKI_CD_TEXT;
        case 0xFF91:
        case 0xFF92:
            return ZKI_CD_DOCLINK;
        case 0xFFA1:
            return ZKI_CD_OBJECT;
        case 0xFFA2:
            return ZKI_CD_OBJECT_END;
        case 0xFFA7:
            return ZKI_CD_DATA;
        case 0xFFA8:
            return ZKI_CD_DATA_END;
        case 0xFF84:
        case 0xFF8A:
            return ZKI_CD_FIELD;
        case 0xA6:
            return ZKI_CD_PABNAME;
        case 0xFFA9:
        case 0xFFAD: {
            // The two hotspot signatures became available in different versions. The length is
            // tested here as well, since the kind and flags are read from the fixed part before
            // _CompData makes its own check.
            if (r.version <
                    (r.signature == 0xFFA9 ? ZKI_VERSION_HOTSPOTS : ZKI_VERSION_NEW_LAYOUTS) ||
                r.length < fixedPart(r.signature))
                return ZKI_CD_RAW;
            const auto hotspot = readFixed<VCDHOTSPOTBEGIN>(r, ODS_CDHOTSPOTBEGIN);
            const uint16_t kind = hotspot.type;
            const uint32_t flags = hotspot.flags;
            switch (kind) {
                case 1:
                case 4:
                    return ZKI_CD_HOTSPOT;
                case 3:
                    // Either of the bits in 0x180 makes a kind 3 hotspot raw for every version.
                    return (flags & 0x180) == 0 ? ZKI_CD_HOTSPOT : ZKI_CD_RAW;
                case 11:
                case 14:
                    return r.version >= ZKI_VERSION_NEW_LAYOUTS ? ZKI_CD_HOTSPOT : ZKI_CD_RAW;
                case 12:
                case 13:
                    return r.version >= ZKI_VERSION_ACTIONS ? ZKI_CD_HOTSPOT : ZKI_CD_RAW;
                default:
                    return ZKI_CD_RAW;
            }
        }
        case 0xFFAB:
            return r.version >= ZKI_VERSION_HOTSPOTS ? ZKI_CD_BUTTON : ZKI_CD_RAW;
        case 0xAA:
        case 0xAE:
            return r.version >= ZKI_VERSION_HOTSPOTS ? ZKI_CD_HOTSPOT_END : ZKI_CD_RAW;
        case 0xFFBB:
            return r.version >= ZKI_VERSION_NEW_LAYOUTS ? ZKI_CD_FORMULA : ZKI_CD_RAW;
        case 0xBC:
            return r.version >= ZKI_VERSION_NEW_LAYOUTS ? ZKI_CD_PAIR : ZKI_CD_RAW;
        case 0xFFAC:
            return r.version >= ZKI_VERSION_ACTIONS ? ZKI_CD_ACTIONSTYLE : ZKI_CD_RAW;
        default:
            return ZKI_CD_RAW;
    }
}

// Gives a text: points the caller's word at it, or copies it into the buffer the word names
// and adds a NUL. ZKFAIL_OVERFLOW without a buffer for a text to copy.
uint32_t giveText(const Record &r, char **field, const void *text, uint32_t length) {
    // A text given by address has no NUL behind it, so the caller must go by the length reported
    // with it.
    if (r.pointerMode) {
        *field = const_cast<char *>(static_cast<const char *>(text));
        return ZKSUCCESS;
    }
    // An empty text needs no buffer, so a null pointer is an error only when there is something to
    // copy.
    if (*field == nullptr) return length == 0 ? ZKSUCCESS : ZKFAIL_OVERFLOW;
    // The buffer needs length + 1 bytes, and its size is not known here. A caller can learn the
    // length first by calling _CompData with a null structure. The NUL is written for an empty
    // text too.
    if (length != 0) std::memcpy(*field, text, length);
    (*field)[length] = '\0';
    return ZKSUCCESS;
}

// A formula inside a record, as text when it is to be copied, else as compiled bytes.
struct FormulaText {
    // Owned by this object and released by its destructor, which covers the early returns in the
    // decoders. Copying a FormulaText would release the same text twice.
    char *text = nullptr;
    uint32_t length = 0;
    ~FormulaText() { std::free(text); }
};

uint32_t decodePabdef(const Record &r, ZKCDPABDEF *p) {
    // Without a structure there is nothing to report, as this record has no variable part and its
    // data length stays 0.
    if (p == nullptr) return ZKSUCCESS;
    const auto stored = readFixed<VCDPABDEFINITION>(r, ODS_CDPABDEFINITION);
    p->pab_id = stored.pabId;
    p->justification = stored.justification;
    for (int i = 0; i < 6; ++i) p->layout[i] = stored.layout[i];
    p->tab_count = stored.tabCount;
    for (int i = 0; i < 20; ++i) p->tabs[i] = static_cast<int16_t>(stored.tabs[i]);
    // ZKIPABTranlateList takes the flags by address, so it works on a local copy and p->flags
    // keeps the stored bits.
    uint16_t flags = stored.flags;
    p->flags = flags;
    ZKIPABTranlateList(1, &p->list_kind, &flags);
    return ZKSUCCESS;
}

// The newer form carries the ids itself. The old form carries only an index, which has to be
// resolved through the document, so `document` matters for that form alone. The comment follows
// the fixed part in both.
uint32_t decodeDoclink(const Record &r, ZKICOMPDOC *document, ZKCDDOCLINK *l, uint32_t *data) {
    const bool old = r.signature == VCD_SIG_DOCLINKOLD;
    const uint32_t fixed = fixedPart(r.signature);
    *data = r.length - fixed;
    if (l == nullptr) return ZKSUCCESS;
    if (old) {
        ZKIDocGetCDLINK2_NOTELINK(document, readFixed<VCDDOCLINKOLD>(r, ODS_CDDOCLINKOLD).linkIndex,
                                  l);
    } else {
        const auto stored = readFixed<VCDDOCLINK>(r, ODS_CDDOCLINK);
        for (int i = 0; i < 2; ++i) l->replica_id[i] = stored.replicaId[i];
        for (int i = 0; i < 4; ++i) l->view_unid[i] = stored.viewUnid[i];
        for (int i = 0; i < 4; ++i) l->document_unid[i] = stored.noteUnid[i];
    }
    l->comment_length = *data;
    // The kind is worked out from the link's contents, so this must come after the ids have been
    // filled in.
    ZKICDLinkGetType(l, &l->kind);
    return giveText(r, &l->comment, r.bytes + fixed, *data);
}

uint32_t decodeObject(const Record &r, ZKCDOBJECT *o, uint32_t *data) {
    // The last byte after the fixed part is not counted: a record 5 bytes longer than its fixed
    // part reports 4. With nothing after the fixed part the result is 0 instead of wrapping round.
    const uint32_t fixed = ODSLength(ODS_CDOBJECT);
    *data = r.length > fixed ? r.length - fixed - 1 : 0;
    if (o == nullptr) return ZKSUCCESS;
    const auto stored = readFixed<VCDOBJECT>(r, ODS_CDOBJECT);
    // Each name is cut one short of its field and closed with a NUL, so the result is terminated
    // even when the stored field is full.
    std::memcpy(o->name, stored.name, 31);
    o->name[31] = '\0';
    std::memcpy(o->text1, stored.text1, 99);
    o->text1[99] = '\0';
    std::memcpy(o->text2, stored.text2, 63);
    o->text2[63] = '\0';
    o->flags = stored.storage & 7;
    o->value1 = stored.value1;
    o->value2 = stored.value2;
    o->trailing_length = *data;
    return giveText(r, &o->trailing, r.bytes + fixed, *data);
}

uint32_t decodeData(const Record &r, ZKCDDATA *d, uint32_t *data) {
    const uint32_t fixed = ODSLength(ODS_CDDATA);
    *data = r.length - fixed;
    const auto stored = readFixed<VCDDATA>(r, ODS_CDDATA);
    // The three parts must fit in what follows the fixed part: 4 + 4 + 4 against 10 bytes is a bad
    // record. The test comes before the null check, so asking only for the length also reports the
    // damage.
    const uint32_t parts =
        uint32_t{stored.partLength[0]} + stored.partLength[1] + stored.partLength[2];
    if (parts > *data) return ZKFAIL_BAD_FORMAT;
    if (d == nullptr) return ZKSUCCESS;
    d->value = stored.value;
    d->flags = stored.flags & 0xF;
    d->kind = stored.kind;
    for (int i = 0; i < 3; ++i) d->part_length[i] = stored.partLength[i];
    char *buffer = static_cast<char *>(d->data);
    if (r.pointerMode) {
        d->data = const_cast<unsigned char *>(r.bytes + fixed);
        return ZKSUCCESS;
    }
    // The parts are binary data and are copied without a closing NUL, so the buffer needs exactly
    // *data bytes.
    if (buffer == nullptr) return *data == 0 ? ZKSUCCESS : ZKFAIL_OVERFLOW;
    std::memcpy(buffer, r.bytes + fixed, *data);
    return ZKSUCCESS;
}

uint32_t decodeField(const Record &r, ZKCDFIELD *f, uint32_t *data) {
    VCDFIELD stored{};
    uint32_t fixed = 0;
    // Both field signatures are read into one layout. `fixed` is where the variable part starts,
    // which differs between them.
    if (!ZKIFieldRecordRead(r.signature, r.bytes, r.length, &stored, &fixed))
        return ZKFAIL_BAD_FORMAT;
    const uint32_t sizes[3] = {stored.defaultLength, stored.translationLength,
                               stored.validationLength};
    const uint32_t name = stored.nameLength;
    const uint32_t description = stored.descriptionLength;
    const uint32_t keywords = stored.keywordsLength;
    // Formulas are turned into text when they are to be copied, and also when only the length is
    // asked for, so that the length matches what a copying call will deliver. Pointer mode keeps
    // them compiled.
    const bool decompile = f == nullptr || (f->buffer != nullptr && !r.pointerMode);
    if (f != nullptr && f->buffer == nullptr && !r.pointerMode) return ZKFAIL_OVERFLOW;
    FormulaText formulas[3];
    // Walks over the three stored formulas by their compiled sizes, whatever their text lengths
    // are. After the loop it stands at the name, which the last copy below relies on.
    const unsigned char *at = r.bytes + fixed;
    uint32_t lengths[3];
    for (int i = 0; i < 3; ++i) {
        lengths[i] = sizes[i];
        if (decompile && sizes[i] != 0) {
            const uint32_t status =
                ZKICDDecompileFormula(at, sizes[i], &formulas[i].text, &formulas[i].length);
            if (status != ZKSUCCESS) return status;
            lengths[i] = formulas[i].length;
        }
        at += sizes[i];
    }
    *data = lengths[0] + lengths[1] + lengths[2] + name + description + keywords;
    if (f == nullptr) return ZKSUCCESS;
    const uint16_t flags = stored.flags;
    f->value_type = GetZKType(stored.dataType);
    // The mask drops 0xC000 and 0x0200, which are reported through keyword_kind instead, as well
    // as 0x00C0. Stored flags of 0xC201 give flags 1 and keyword_kind 1.
    f->flags = flags & 0x3D3F;
    // Without 0x0200 the two top bits are ignored. With it, both top bits must be tested before
    // either alone, or 0xC200 would be taken for 0x8200: 0xC200 gives 1, 0x8200 gives 4, 0x4200
    // gives 3 and 0x0200 gives 2.
    if ((flags & 0x0200) == 0)
        f->keyword_kind = 0;
    else if ((flags & 0xC000) == 0xC000)
        f->keyword_kind = 1;
    else if ((flags & 0x8000) != 0)
        f->keyword_kind = 4;
    else if ((flags & 0x4000) != 0)
        f->keyword_kind = 3;
    else
        f->keyword_kind = 2;
    f->font = stored.fontId;
    VNUMFMT number;
    VTIMEFMT time;
    // The formats are stored as plain bytes and are copied into the platform's types instead of
    // being read through a cast pointer.
    std::memcpy(&number, stored.numberFormat, 4);
    std::memcpy(&time, stored.timeFormat, 4);
    const uint16_t separators = stored.listSeparator;
    GetFormat(&f->format, &number, &time, &separators);
    // In pointer mode these are the compiled sizes, otherwise the text lengths. Either way they
    // let the caller split the buffer, which has no separators.
    f->default_length = lengths[0];
    f->translation_length = lengths[1];
    f->validation_length = lengths[2];
    f->name_length = name;
    f->description_length = description;
    f->keywords_length = keywords;
    if (r.pointerMode) {
        f->buffer = const_cast<char *>(reinterpret_cast<const char *>(r.bytes + fixed));
        return ZKSUCCESS;
    }
    // The buffer receives the default, translation and validation formulas, then the name,
    // description and keywords, all back to back and without a NUL. It needs *data bytes.
    char *out = f->buffer;
    for (const FormulaText &formula : formulas) {
        if (formula.length != 0) std::memcpy(out, formula.text, formula.length);
        out += formula.length;
    }
    std::memcpy(out, at, name + description + keywords);
    return ZKSUCCESS;
}

uint32_t decodePabname(const Record &r, ZKCDPABNAME *n) {
    if (n == nullptr) return ZKSUCCESS;
    const auto stored = readFixed<VCDPABNAME>(r, ODS_CDPABNAME);
    n->pab_id = stored.pabId;
    // The stored name can fill all 34 bytes, so the NUL goes into one extra place.
    std::memcpy(n->name, stored.name, 34);
    n->name[34] = '\0';
    return ZKSUCCESS;
}

// A formula's text, or its compiled bytes where no text is to be copied.
uint32_t giveFormula(const Record &r, const unsigned char *compiled, uint32_t size, bool wantText,
                     char **field, uint32_t *length) {
    if (wantText) {
        FormulaText formula;
        if (ZKICDDecompileFormula(compiled, size, &formula.text, &formula.length) == ZKSUCCESS) {
            *length = formula.length;
            return field == nullptr ? ZKSUCCESS : giveText(r, field, formula.text, formula.length);
        }
    }
    *length = size;
    if (field != nullptr) *field = const_cast<char *>(reinterpret_cast<const char *>(compiled));
    return ZKSUCCESS;
}

// Settles per kind the reported kind, the flags, the length and whether the data is a formula,
// then delivers the data in one place after the switch.
uint32_t decodeHotspot(const Record &r, ZKCDHOTSPOT *h, uint32_t *data) {
    const auto hotspot = readFixed<VCDHOTSPOTBEGIN>(r, ODS_CDHOTSPOTBEGIN);
    const uint32_t fixed = ODSLength(ODS_CDHOTSPOTBEGIN);
    const uint16_t kind = hotspot.type;
    const uint32_t flags = hotspot.flags;
    const uint32_t stored = hotspot.dataLength;
    // The stated data length must lie inside the record; bytes beyond it are ignored.
    if (fixed + stored > r.length) return ZKFAIL_BAD_FORMAT;
    const unsigned char *bytes = r.bytes + fixed;
    const bool copying = h != nullptr && !r.pointerMode && h->text != nullptr;
    const bool wantText = h == nullptr || copying;
    uint32_t outKind = kind;
    uint32_t outFlags = 0;
    bool formula = false;
    uint32_t length = stored;
    switch (kind) {
        case 1:
            outFlags = flags & ~8u;
            formula = (flags & ZKHSPOPUPF_FORMULA) != 0;
            break;
        case 3:
            formula = true;
            break;
        case 4:
            // The text ends at its first NUL or at the stored length, whichever comes first. With
            // 10 stored bytes and a NUL at offset 6 the length is 6.
            length = static_cast<uint32_t>(strnlen(reinterpret_cast<const char *>(bytes), stored));
            break;
        case 11:
            // Kind 32 is reported only to callers that reach ZKI_VERSION_ACTIONS; older ones see
            // the same record as kind 11. The flag is inverted: 4 is set when the stored bit 8 is
            // clear.
            outKind = r.version >= ZKI_VERSION_ACTIONS && (flags & 0x1000) != 0 ? 32 : 11;
            outFlags = (flags & 8) == 0 ? 4 : 0;
            break;
        case 12:
        case 13:
            // These kinds give no text even if the record holds data; h->text is set to null
            // further down to match.
            length = 0;
            break;
        case 14:
            outFlags = flags & ZKHSPOPUPF_FORMULA;
            formula = outFlags != 0;
            break;
        default:
            break;
    }
    if (formula) {
        uint32_t formulaLength = 0;
        const uint32_t status = giveFormula(r, bytes, stored, wantText,
                                            h != nullptr ? &h->text : nullptr, &formulaLength);
        if (status != ZKSUCCESS) return status;
        length = formulaLength;
    } else if (h != nullptr && length != 0) {
        const uint32_t status = giveText(r, &h->text, bytes, length);
        if (status != ZKSUCCESS) return status;
    }
    *data = length;
    if (h == nullptr) return ZKSUCCESS;
    h->kind = outKind;
    h->flags = outFlags;
    h->text_length = length;
    if (kind == 12 || kind == 13) h->text = nullptr;
    return ZKSUCCESS;
}

uint32_t decodeButton(const Record &r, ZKCDBUTTON *b, uint32_t *data) {
    // Everything after the fixed part is the label; _CompData has already made sure that the
    // subtraction cannot wrap.
    const uint32_t fixed = ODSLength(ODS_CDBUTTON);
    *data = r.length - fixed;
    if (b == nullptr) return ZKSUCCESS;
    const auto stored = readFixed<VCDBUTTON>(r, ODS_CDBUTTON);
    b->width = stored.width;
    b->flags = stored.flags;
    b->font = stored.fontId;
    b->text_length = *data;
    return giveText(r, &b->text, r.bytes + fixed, *data);
}

uint32_t decodeFormula(const Record &r, ZKCDFORMULA *f, uint32_t *data) {
    // Text is produced for a length query or when a buffer is supplied. Outside pointer mode a
    // null f->text therefore yields the address of the compiled bytes, not ZKFAIL_OVERFLOW.
    const bool wantText = f == nullptr || (!r.pointerMode && f->text != nullptr);
    const uint32_t fixed = ODSLength(ODS_CDFORMULA);
    const uint32_t status = giveFormula(r, r.bytes + fixed, r.length - fixed, wantText,
                                        f != nullptr ? &f->text : nullptr, data);
    if (status != ZKSUCCESS || f == nullptr) return status;
    f->value = readFixed<VCDFORMULA>(r, ODS_CDFORMULA).value;
    f->text_length = *data;
    return ZKSUCCESS;
}

// One row for each entry of `settings`: the first bit stands for the value 1, the second for 2.
// The rows must keep the order of that array.
constexpr uint32_t kSettingBits[8][2] = {
    {0x20, 0x200},       {0x10, 0x100},       {0x40, 0x400},       {0x80, 0x800},
    {0x20000, 0x200000}, {0x10000, 0x100000}, {0x40000, 0x400000}, {0x80000, 0x800000}};

uint32_t decodeActionStyle(const Record &r, ZKCDACTIONSTYLE *a, uint32_t *data) {
    const auto style = readFixed<VCDACTIONSTYLE>(r, ODS_CDACTIONSTYLE);
    const uint32_t flags = style.flags;
    const bool hasValue = (flags & VCD_ACTION_HAS_VALUE) != 0;
    const unsigned char *valueAt = r.bytes + ODSLength(ODS_CDACTIONSTYLE);
    uint16_t value = 0;
    // The extra word is there only when the flags say so, and it must lie inside the record.
    if (hasValue && !zkods::readRecord(valueAt, r.bytes + r.length, ODS_WORD, value))
        return ZKFAIL_BAD_FORMAT;
    // Taken from valueAt after the optional read, so the text starts wherever that read left the
    // pointer.
    const auto start = static_cast<uint32_t>(valueAt - r.bytes);
    const unsigned char *bytes = r.bytes + start;
    const uint32_t stored = r.length - start;
    const bool isFormula = (flags & 0x2000) != 0;
    *data = stored;
    if (isFormula) {
        const bool wantText = a == nullptr || (!r.pointerMode && a->text != nullptr);
        const uint32_t status =
            giveFormula(r, bytes, stored, wantText, a != nullptr ? &a->text : nullptr, data);
        if (status != ZKSUCCESS) return status;
    } else if (a != nullptr) {
        const uint32_t status = giveText(r, &a->text, bytes, stored);
        if (status != ZKSUCCESS) return status;
    }
    if (a == nullptr) return ZKSUCCESS;
    // Gathers three scattered bits into the low ones: 0x2000 becomes 1, 0x4000 becomes 2 and
    // 0x0004 becomes 4, so 0x6000 gives 3.
    a->flags = (isFormula ? 1u : 0u) | ((flags & 0x4000) != 0 ? 2u : 0u) |
               ((flags & 0x0004) != 0 ? 4u : 0u);
    // Takes bits 28 to 30 and drops the top one: 0x50000000 gives 5, and so does 0xD0000000.
    a->value = (flags >> 28) & 7;
    a->value2 = value;
    // The first bit of a row wins when both are set. For the first row 0x20 gives 1, 0x200 gives
    // 2, 0x220 gives 1 and neither bit gives 0.
    for (int i = 0; i < 8; ++i)
        a->settings[i] = (flags & kSettingBits[i][0]) != 0   ? 1
                         : (flags & kSettingBits[i][1]) != 0 ? 2
                                                             : 0;
    a->font = style.fontId;
    a->text_length = *data;
    return ZKSUCCESS;
}

uint32_t decodeRaw(const Record &r, ZKCDRAW *raw) {
    if (raw == nullptr) return ZKSUCCESS;
    // Length and signature are filled in before the buffer test, so a caller without a buffer
    // still finds the needed size here after ZKFAIL_OVERFLOW. The bytes include the record's
    // header and get no NUL.
    raw->length = r.length;
    raw->signature = r.signature;
    if (r.pointerMode) {
        raw->bytes = const_cast<unsigned char *>(r.bytes);
        return ZKSUCCESS;
    }
    if (raw->bytes == nullptr) return ZKFAIL_OVERFLOW;
    std::memcpy(raw->bytes, r.bytes, r.length);
    return ZKSUCCESS;
}

uint32_t decode(const Record &r, ZKICOMPDOC *document, uint32_t type, void *s, uint32_t *data) {
    *data = 0;
    // The cast of `s` relies on the type alone, so the caller must pass the structure that belongs
    // to `type`. A null `s` asks for the length only. Types without variable data keep the 0 set
    // above.
    switch (type) {
        case ZKI_CD_RAW:
            *data = r.length;
            return decodeRaw(r, static_cast<ZKCDRAW *>(s));
        case ZKI_CD_PABDEF:
            return decodePabdef(r, static_cast<ZKCDPABDEF *>(s));
        case ZKI_CD_PABREF:
            if (s != nullptr)
                static_cast<ZKCDPABREF *>(s)->pab_id =
                    readFixed<VCDPABREFERENCE>(r, ODS_CDPABREFERENCE).pabId;
            return ZKSUCCESS;
        case ZKI_CD_TEXT: {
            const uint32_t fixed = ODSLength(ODS_CDTEXT);
            *data = r.length - fixed;
            if (s == nullptr) return ZKSUCCESS;
            auto *t = static_cast<ZKCDTEXT *>(s);
            t->font = readFixed<VCDTEXT>(r, ODS_CDTEXT).fontId;
            t->text_length = *data;
            return giveText(r, &t->text, r.bytes + fixed, *data);
        }
        case ZKI_CD_DOCLINK:
            return decodeDoclink(r, document, static_cast<ZKCDDOCLINK *>(s), data);
        case ZKI_CD_OBJECT:
            return decodeObject(r, static_cast<ZKCDOBJECT *>(s), data);
        case ZKI_CD_DATA:
            return decodeData(r, static_cast<ZKCDDATA *>(s), data);
        case ZKI_CD_FIELD:
            return decodeField(r, static_cast<ZKCDFIELD *>(s), data);
        case ZKI_CD_PABNAME:
            return decodePabname(r, static_cast<ZKCDPABNAME *>(s));
        case ZKI_CD_HOTSPOT:
            return decodeHotspot(r, static_cast<ZKCDHOTSPOT *>(s), data);
        case ZKI_CD_BUTTON:
            return decodeButton(r, static_cast<ZKCDBUTTON *>(s), data);
        case ZKI_CD_FORMULA:
            return decodeFormula(r, static_cast<ZKCDFORMULA *>(s), data);
        case ZKI_CD_PAIR:
            if (s != nullptr) {
                const auto pair = readFixed<VCDPAIR>(r, ODS_CDPAIR);
                static_cast<ZKCDPAIR *>(s)->value1 = pair.value1;
                static_cast<ZKCDPAIR *>(s)->value2 = pair.value2;
            }
            return ZKSUCCESS;
        case ZKI_CD_ACTIONSTYLE:
            return decodeActionStyle(r, static_cast<ZKCDACTIONSTYLE *>(s), data);
        default:
            return ZKSUCCESS;  // records without a structure
    }
}

}  // namespace

extern "C" {

// Decodes the record under the cursor. On entry *type is 0 for whatever is there, ZKI_CD_RAW for
// the plain bytes of any record, or the one type the caller expects. On success it holds the type
// found.
uint32_t _CompData(SESSION *session, ZKICOMPDOC *document, const COMPCURSOR *cursor,
                   uint32_t pointerMode, uint32_t *type, uint32_t *dataLength, void *structure) {
    if (cursor == nullptr || cursor->segment == nullptr || cursor->address == nullptr)
        return ZKFAIL_DATA_UNAVAIL;
    const Record r{cursor->address, cursor->length, cursor->signature, session->interfaceVersion,
                   pointerMode != 0};
    uint32_t found = *type == ZKI_CD_RAW ? ZKI_CD_RAW : libraryType(r);
    // Has to come before decoding, since the decoders subtract the fixed part from the length and
    // a shorter record would wrap to a huge count. Raw records are exempt because their bytes are
    // given as they are.
    if (found != ZKI_CD_RAW && r.length < fixedPart(r.signature)) return ZKFAIL_BAD_FORMAT;
    if (*type != 0 && *type != found) return ZKFAIL_INVALID_CONVERT;

    const bool old = session->interfaceVersion < ZKI_VERSION_NEW_LAYOUTS &&
                     (found == ZKI_CD_PABDEF || found == ZKI_CD_DOCLINK);
    uint32_t data = 0;
    uint32_t status;
    if (old && structure != nullptr) {
        // Older callers' layouts are filled through a working copy in the current layout.
        union {
            ZKCDPABDEF pabdef;
            ZKCDDOCLINK doclink;
        } work{};
        // The caller's structure is read first because it holds input too: in copy mode its text
        // pointer names the buffer to fill, and the working copy needs that pointer.
        BCKWCDRecordConvertOldToNew(session->interfaceVersion, found, structure, &work);
        status = decode(r, document, found, &work, &data);
        // Converted back only on success, so after a failure an older caller's structure is as it
        // was, though its text buffer may have been written.
        if (status == ZKSUCCESS)
            BCKWCDRecordConvertNewToOld(session->interfaceVersion, found, &work, structure);
    } else {
        status = decode(r, document, found, structure, &data);
    }
    // A failed call leaves *type and *dataLength unchanged.
    if (status != ZKSUCCESS) return status;
    *type = found;
    if (dataLength != nullptr) *dataLength = data;
    return ZKSUCCESS;
}

}  // extern "C"
