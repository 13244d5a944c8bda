// Decoding stored records into library record structures.
#include <cstdlib>
#include <cstring>

#include "zkcomp/cd_formula.h"
#include "zkcomp/cdrecord.h"
#include "zkconv/types/format.h"
#include "zkconv/types/valuetypes.h"

using zkcomp::get16;
using zkcomp::get32;

namespace {

// The record being decoded.
struct Record {
    const unsigned char *bytes;
    uint32_t length;
    uint16_t signature;
    uint32_t version;
    bool pointerMode;
};

// The fixed part of each kind of record: a shorter record is damaged.
uint32_t fixedPart(uint16_t signature) {
    switch (signature) {
        case 0xFF82:
            return 70;
        case 0x83:
            return 4;
        case 0xFF85:
            return 8;
        case 0xFF92:
            return 44;
        case 0xFF91:
            return 6;
        case 0xFFA1:
            return 288;
        case 0xFFA2:
        case 0xFFA8:
            return 8;
        case 0xFFA7:
            return 18;
        case 0xFF8A:
            return 36;
        case 0xFF84:
            return 34;
        case 0xA6:
            return 44;
        case 0xFFA9:
        case 0xFFAD:
            return 12;
        case 0xFFAB:
            return 16;
        case 0xFFBB:
            return 14;
        case 0xBC:
            return 6;
        case 0xFFAC:
            return 12;
        default:
            return 2;
    }
}

// The library type of a record for a caller of `version`; type 1 for records the caller's
// version does not reach or the library does not know.
uint32_t libraryType(const Record &r) {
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
            if (r.version <
                    (r.signature == 0xFFA9 ? ZKI_VERSION_HOTSPOTS : ZKI_VERSION_NEW_LAYOUTS) ||
                r.length < 12)
                return ZKI_CD_RAW;
            const uint16_t kind = get16(r.bytes + 4);
            const uint32_t flags = get32(r.bytes + 6);
            switch (kind) {
                case 1:
                case 4:
                    return ZKI_CD_HOTSPOT;
                case 3:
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
    if (r.pointerMode) {
        *field = const_cast<char *>(static_cast<const char *>(text));
        return ZKSUCCESS;
    }
    if (*field == nullptr) return length == 0 ? ZKSUCCESS : ZKFAIL_OVERFLOW;
    if (length != 0) std::memcpy(*field, text, length);
    (*field)[length] = '\0';
    return ZKSUCCESS;
}

// A formula inside a record, as text when it is to be copied, else as compiled bytes.
struct FormulaText {
    char *text = nullptr;
    uint32_t length = 0;
    ~FormulaText() { std::free(text); }
};

uint32_t decodePabdef(const Record &r, ZKCDPABDEF *p) {
    if (p == nullptr) return ZKSUCCESS;
    p->pab_id = get16(r.bytes + 4);
    p->justification = get16(r.bytes + 6);
    for (int i = 0; i < 6; ++i) p->layout[i] = get16(r.bytes + 8 + 2 * i);
    p->tab_count = get16(r.bytes + 20);
    for (int i = 0; i < 20; ++i) p->tabs[i] = static_cast<int16_t>(get16(r.bytes + 22 + 2 * i));
    uint16_t flags = get16(r.bytes + 62);
    p->flags = flags;
    ZKIPABTranlateList(1, &p->list_kind, &flags);
    return ZKSUCCESS;
}

uint32_t decodeDoclink(const Record &r, ZKICOMPDOC *document, ZKCDDOCLINK *l, uint32_t *data) {
    const bool old = r.signature == 0xFF91;
    *data = r.length - (old ? 6 : 44);
    if (l == nullptr) return ZKSUCCESS;
    if (old) {
        ZKIDocGetCDLINK2_NOTELINK(document, get16(r.bytes + 4), l);
    } else {
        for (int i = 0; i < 2; ++i) l->replica_id[i] = get32(r.bytes + 4 + 4 * i);
        for (int i = 0; i < 4; ++i) l->view_unid[i] = get32(r.bytes + 12 + 4 * i);
        for (int i = 0; i < 4; ++i) l->document_unid[i] = get32(r.bytes + 28 + 4 * i);
    }
    l->comment_length = *data;
    ZKICDLinkGetType(l, &l->kind);
    return giveText(r, &l->comment, r.bytes + (old ? 6 : 44), *data);
}

uint32_t decodeObject(const Record &r, ZKCDOBJECT *o, uint32_t *data) {
    *data = r.length > 288 ? r.length - 289 : 0;
    if (o == nullptr) return ZKSUCCESS;
    std::memcpy(o->name, r.bytes + 4, 31);
    o->name[31] = '\0';
    std::memcpy(o->text1, r.bytes + 36, 99);
    o->text1[99] = '\0';
    std::memcpy(o->text2, r.bytes + 136, 63);
    o->text2[63] = '\0';
    o->flags = get32(r.bytes + 200) & 7;
    o->value1 = get16(r.bytes + 284);
    o->value2 = get16(r.bytes + 286);
    o->trailing_length = *data;
    return giveText(r, &o->trailing, r.bytes + 288, *data);
}

uint32_t decodeData(const Record &r, ZKCDDATA *d, uint32_t *data) {
    *data = r.length - 18;
    const uint32_t parts =
        uint32_t{get16(r.bytes + 12)} + get16(r.bytes + 14) + get16(r.bytes + 16);
    if (parts > *data) return ZKFAIL_BAD_FORMAT;
    if (d == nullptr) return ZKSUCCESS;
    d->value = get16(r.bytes + 4);
    d->flags = get32(r.bytes + 6) & 0xF;
    d->kind = get16(r.bytes + 10);
    for (int i = 0; i < 3; ++i) d->part_length[i] = get16(r.bytes + 12 + 2 * i);
    char *buffer = static_cast<char *>(d->data);
    if (r.pointerMode) {
        d->data = const_cast<unsigned char *>(r.bytes + 18);
        return ZKSUCCESS;
    }
    if (buffer == nullptr) return *data == 0 ? ZKSUCCESS : ZKFAIL_OVERFLOW;
    std::memcpy(buffer, r.bytes + 18, *data);
    return ZKSUCCESS;
}

uint32_t decodeField(const Record &r, ZKCDFIELD *f, uint32_t *data) {
    const bool old = r.signature == 0xFF84;
    const uint32_t fixed = old ? 34 : 36;
    const uint32_t sizes[3] = {get16(r.bytes + 22), get16(r.bytes + 24), get16(r.bytes + 28)};
    const uint32_t name = get16(r.bytes + 30);
    const uint32_t description = get16(r.bytes + 32);
    const uint32_t keywords = old ? 0 : get16(r.bytes + 34);
    if (uint64_t{fixed} + sizes[0] + sizes[1] + sizes[2] + name + description + keywords > r.length)
        return ZKFAIL_BAD_FORMAT;
    const bool decompile = f == nullptr || (f->buffer != nullptr && !r.pointerMode);
    if (f != nullptr && f->buffer == nullptr && !r.pointerMode) return ZKFAIL_OVERFLOW;
    FormulaText formulas[3];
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
    const uint16_t flags = get16(r.bytes + 4);
    f->value_type = GetZKType(get16(r.bytes + 6));
    f->flags = flags & 0x3D3F;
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
    f->font = get32(r.bytes + 18);
    VNUMFMT number;
    VTIMEFMT time;
    std::memcpy(&number, r.bytes + 10, 4);
    std::memcpy(&time, r.bytes + 14, 4);
    const uint16_t separators = get16(r.bytes + 8);
    GetFormat(&f->format, &number, &time, &separators);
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
    n->pab_id = get16(r.bytes + 6);
    std::memcpy(n->name, r.bytes + 8, 34);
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

uint32_t decodeHotspot(const Record &r, ZKCDHOTSPOT *h, uint32_t *data) {
    const uint16_t kind = get16(r.bytes + 4);
    const uint32_t flags = get32(r.bytes + 6);
    const uint32_t stored = get16(r.bytes + 10);
    if (12 + stored > r.length) return ZKFAIL_BAD_FORMAT;
    const unsigned char *bytes = r.bytes + 12;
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
            length = static_cast<uint32_t>(strnlen(reinterpret_cast<const char *>(bytes), stored));
            break;
        case 11:
            outKind = r.version >= ZKI_VERSION_ACTIONS && (flags & 0x1000) != 0 ? 32 : 11;
            outFlags = (flags & 8) == 0 ? 4 : 0;
            break;
        case 12:
        case 13:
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
    *data = r.length - 16;
    if (b == nullptr) return ZKSUCCESS;
    b->width = get16(r.bytes + 6);
    b->flags = get16(r.bytes + 10);
    b->font = get32(r.bytes + 12);
    b->text_length = *data;
    return giveText(r, &b->text, r.bytes + 16, *data);
}

uint32_t decodeFormula(const Record &r, ZKCDFORMULA *f, uint32_t *data) {
    const bool wantText = f == nullptr || (!r.pointerMode && f->text != nullptr);
    const uint32_t status = giveFormula(r, r.bytes + 14, r.length - 14, wantText,
                                        f != nullptr ? &f->text : nullptr, data);
    if (status != ZKSUCCESS || f == nullptr) return status;
    f->value = get16(r.bytes + 4);
    f->text_length = *data;
    return ZKSUCCESS;
}

constexpr uint32_t kSettingBits[8][2] = {
    {0x20, 0x200},       {0x10, 0x100},       {0x40, 0x400},       {0x80, 0x800},
    {0x20000, 0x200000}, {0x10000, 0x100000}, {0x40000, 0x400000}, {0x80000, 0x800000}};

uint32_t decodeActionStyle(const Record &r, ZKCDACTIONSTYLE *a, uint32_t *data) {
    const uint32_t flags = get32(r.bytes + 4);
    const bool hasValue = (flags & 0x04000000) != 0;
    const uint32_t start = hasValue ? 14 : 12;
    if (start > r.length) return ZKFAIL_BAD_FORMAT;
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
    a->flags = (isFormula ? 1u : 0u) | ((flags & 0x4000) != 0 ? 2u : 0u) |
               ((flags & 0x0004) != 0 ? 4u : 0u);
    a->value = (flags >> 28) & 7;
    a->value2 = hasValue ? get16(r.bytes + 12) : 0;
    for (int i = 0; i < 8; ++i)
        a->settings[i] = (flags & kSettingBits[i][0]) != 0   ? 1
                         : (flags & kSettingBits[i][1]) != 0 ? 2
                                                             : 0;
    a->font = get32(r.bytes + 8);
    a->text_length = *data;
    return ZKSUCCESS;
}

uint32_t decodeRaw(const Record &r, ZKCDRAW *raw) {
    if (raw == nullptr) return ZKSUCCESS;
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
    switch (type) {
        case ZKI_CD_RAW:
            *data = r.length;
            return decodeRaw(r, static_cast<ZKCDRAW *>(s));
        case ZKI_CD_PABDEF:
            return decodePabdef(r, static_cast<ZKCDPABDEF *>(s));
        case ZKI_CD_PABREF:
            if (s != nullptr) static_cast<ZKCDPABREF *>(s)->pab_id = get16(r.bytes + 2);
            return ZKSUCCESS;
        case ZKI_CD_TEXT: {
            *data = r.length - 8;
            if (s == nullptr) return ZKSUCCESS;
            auto *t = static_cast<ZKCDTEXT *>(s);
            t->font = get32(r.bytes + 4);
            t->text_length = *data;
            return giveText(r, &t->text, r.bytes + 8, *data);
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
                static_cast<ZKCDPAIR *>(s)->value1 = get16(r.bytes + 2);
                static_cast<ZKCDPAIR *>(s)->value2 = get16(r.bytes + 4);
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

uint32_t _CompData(SESSION *session, ZKICOMPDOC *document, const COMPCURSOR *cursor,
                   uint32_t pointerMode, uint32_t *type, uint32_t *dataLength, void *structure) {
    if (cursor == nullptr || cursor->segment == nullptr || cursor->address == nullptr)
        return ZKFAIL_DATA_UNAVAIL;
    const Record r{cursor->address, cursor->length, cursor->signature, session->interfaceVersion,
                   pointerMode != 0};
    uint32_t found = *type == ZKI_CD_RAW ? ZKI_CD_RAW : libraryType(r);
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
        BCKWCDRecordConvertOldToNew(session->interfaceVersion, found, structure, &work);
        status = decode(r, document, found, &work, &data);
        if (status == ZKSUCCESS)
            BCKWCDRecordConvertNewToOld(session->interfaceVersion, found, &work, structure);
    } else {
        status = decode(r, document, found, structure, &data);
    }
    if (status != ZKSUCCESS) return status;
    *type = found;
    if (dataLength != nullptr) *dataLength = data;
    return ZKSUCCESS;
}

}  // extern "C"
