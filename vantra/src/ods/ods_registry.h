// The registry of canonical structure types. A type is a list of fields; each field names a
// member of the host structure (offset, element count) and its canonical kind. The canonical form
// is the fields in list order, packed, least significant byte first; the host form is the aligned
// structure in native order.
//
// Adding a type: define the field list next to the others in ods_types.cpp and add one row to
// kOdsTypes, e.g.
//   constexpr OdsField kFontEntryFields[] = {VODS_U8(VFONTENTRY, face), VODS_PAD(1),
//                                            VODS_BYTES(VFONTENTRY, name)};
//   {ODS_FONTENTRY, "font entry", sizeof(VFONTENTRY), kFontEntryFields},
// The macros check at compile time that each member has the declared element type.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>

#include "vantra/vtypes.h"

namespace vantra {

enum class OdsKind : uint8_t {
    U8,
    U16,
    U32,
    I32,
    F64,       // IEEE 754 double
    TimeDate,  // TIMEDATE: word 0, word 1
    Unid,      // UNID: file part, note part
    Bytes,     // raw bytes (texts, byte arrays), copied unchanged
    Pad,       // canonical bytes with no host member: skipped on reading, written as zero
    Nested,    // another registered type
};

struct OdsField {
    OdsKind kind;
    uint16_t hostOffset;  // offset of the member in the host structure
    uint16_t count;       // elements (array members); bytes for Bytes and Pad
    uint16_t hostStride;  // host size of one element
    uint16_t nestedType;  // the type number of a Nested field
};

struct OdsType {
    uint16_t number;
    const char *name;
    uint16_t hostSize;
    std::span<const OdsField> fields;
};

// The element count of member type `Member` whose elements must be `Elem` (a scalar or an array).
template <typename Elem, typename Member>
consteval uint16_t odsElementCount() {
    static_assert(std::is_same_v<std::remove_cv_t<std::remove_all_extents_t<Member>>, Elem>,
                  "the member's type does not match the field's canonical kind");
    return static_cast<uint16_t>(sizeof(Member) / sizeof(Elem));
}

#define VODS_MEMBER_(KIND, ELEM, S, m, NESTED)                                 \
    ::vantra::OdsField {                                                       \
        ::vantra::OdsKind::KIND, static_cast<uint16_t>(offsetof(S, m)),        \
            ::vantra::odsElementCount<ELEM, decltype(S::m)>(),                 \
            static_cast<uint16_t>(sizeof(ELEM)), static_cast<uint16_t>(NESTED) \
    }
#define VODS_U8(S, m) VODS_MEMBER_(U8, uint8_t, S, m, 0)
#define VODS_U16(S, m) VODS_MEMBER_(U16, uint16_t, S, m, 0)
#define VODS_U32(S, m) VODS_MEMBER_(U32, uint32_t, S, m, 0)
#define VODS_I32(S, m) VODS_MEMBER_(I32, int32_t, S, m, 0)
#define VODS_F64(S, m) VODS_MEMBER_(F64, double, S, m, 0)
#define VODS_TIMEDATE(S, m) VODS_MEMBER_(TimeDate, TIMEDATE, S, m, 0)
#define VODS_UNID(S, m) VODS_MEMBER_(Unid, UNID, S, m, 0)
// A member (or array of members) of host type ELEM held as registered type TYPE.
#define VODS_NESTED(S, m, ELEM, TYPE) VODS_MEMBER_(Nested, ELEM, S, m, TYPE)
// Any member copied as its bytes.
#define VODS_BYTES(S, m)                                                 \
    ::vantra::OdsField {                                                 \
        ::vantra::OdsKind::Bytes, static_cast<uint16_t>(offsetof(S, m)), \
            static_cast<uint16_t>(sizeof(S::m)), 1, 0                    \
    }
// N canonical filler bytes.
#define VODS_PAD(N)                                               \
    ::vantra::OdsField {                                          \
        ::vantra::OdsKind::Pad, 0, static_cast<uint16_t>(N), 0, 0 \
    }
// A type whose host form is a single value of host type ELEM.
#define VODS_WHOLE(KIND, ELEM)                                                \
    ::vantra::OdsField {                                                      \
        ::vantra::OdsKind::KIND, 0, 1, static_cast<uint16_t>(sizeof(ELEM)), 0 \
    }

// Every registered type.
std::span<const OdsType> odsRegisteredTypes();

// The registered type with this number, or nullptr.
const OdsType *odsFindType(uint16_t number);

// The canonical size of one structure of `type`; 0 when a nested type is unknown, nests too
// deeply (a cycle) or the size exceeds 65535.
uint32_t odsCanonicalSize(const OdsType &type);

// Converts `count` structures between `canonical` (any alignment) and the host array `host`.
// The caller has checked odsCanonicalSize(type) != 0.
void odsRead(const OdsType &type, const unsigned char *canonical, void *host, std::size_t count);
void odsWrite(const OdsType &type, unsigned char *canonical, const void *host, std::size_t count);

}  // namespace vantra
