// The canonical structure types the platform knows. Numbers 1-20 are the basic values; every
// other number belongs to the named record of that number (see vods.h). Keep kOdsTypes in
// ascending number order.
#include <algorithm>

#include "ods/ods_registry.h"
#include "vantra/vagent.h"
#include "vantra/vattach.h"
#include "vantra/vcdrecords.h"
#include "vantra/vods.h"
#include "vantra/vviewformat.h"

namespace vantra {

namespace {

// Describes the known records field by field, so that a structure in host memory can be converted
// to and from a packed stored form. Each constexpr array lists the fields of one structure in
// stored order, and kOdsTypes ties a type number to a label, the host size and one of those
// arrays. Lookups go through odsFindType for one number or odsRegisteredTypes for the whole table,
// and both hand out the same static rows. Everything here is constant, so there is no setup and no
// order of calls to keep.
constexpr OdsField kWordFields[] = {VODS_WHOLE(U16, uint16_t)};
constexpr OdsField kDwordFields[] = {VODS_WHOLE(U32, uint32_t)};
// A basic value is described as one field that spans the whole structure. TIMEDATE has a field
// kind of its own, which lets other records embed one with VODS_TIMEDATE, adding 8 stored bytes
// each time.
constexpr OdsField kTimeDateFields[] = {VODS_WHOLE(TimeDate, TIMEDATE)};
// Takes 16 stored bytes, here and wherever VODS_UNID embeds one in another record.
constexpr OdsField kUnidFields[] = {VODS_WHOLE(Unid, UNID)};
// The order of the entries is the order of the stored bytes: signature at 0, length at 2, fontId
// at 4, 8 bytes in all. Swapping two entries of equal width would keep the size at 8 and still
// exchange the stored values, so a check of sizes alone would not notice it.
constexpr OdsField kCdTextFields[] = {VODS_U16(VCDTEXT, signature), VODS_U16(VCDTEXT, length),
                                      VODS_U32(VCDTEXT, fontId)};
// The 32-bit id comes after a 16-bit type, so the host structure may hold padding between them.
// Each entry carries its own host offset, which is why such a gap needs no entry of its own.
constexpr OdsField kObjectDescriptorFields[] = {VODS_U16(VOBJECTDESCRIPTOR, objectType),
                                                VODS_U32(VOBJECTDESCRIPTOR, objectId)};
// The header is described by reference to another registered type rather than by repeating its
// fields. ODS_OBJECTDESCRIPTOR must therefore stay in kOdsTypes with the host size of
// VOBJECTDESCRIPTOR, or this record has no usable size. Nested types must not lead back to
// themselves.
constexpr OdsField kFileObjectFields[] = {
    VODS_NESTED(VFILEOBJECT, header, VOBJECTDESCRIPTOR, ODS_OBJECTDESCRIPTOR),
    VODS_U16(VFILEOBJECT, fileNameLength),
    VODS_U16(VFILEOBJECT, hostType),
    VODS_U16(VFILEOBJECT, compression),
    VODS_U16(VFILEOBJECT, fileAttributes),
    VODS_U16(VFILEOBJECT, flags),
    VODS_U32(VFILEOBJECT, fileSize),
    VODS_TIMEDATE(VFILEOBJECT, created),
    VODS_TIMEDATE(VFILEOBJECT, modified)};

// Compound-document records.
constexpr OdsField kCdDoclinkOldFields[] = {VODS_U16(VCDDOCLINKOLD, signature),
                                            VODS_U16(VCDDOCLINKOLD, length),
                                            VODS_U16(VCDDOCLINKOLD, linkIndex)};
// An entry covers a whole array member, not just one element. Signature and length take 4 of the
// 44 stored bytes, so the three ids together are ten 32-bit words, each put in stored byte order
// separately.
constexpr OdsField kCdDoclinkFields[] = {
    VODS_U16(VCDDOCLINK, signature), VODS_U16(VCDDOCLINK, length), VODS_U32(VCDDOCLINK, replicaId),
    VODS_U32(VCDDOCLINK, viewUnid), VODS_U32(VCDDOCLINK, noteUnid)};
// Signature and length are one byte each here, while other records use 16 bits for both. The entry
// has to match the member's real width, since a U16 entry would move every later stored byte.
constexpr OdsField kCdParagraphFields[] = {VODS_U8(VCDPARAGRAPH, signature),
                                           VODS_U8(VCDPARAGRAPH, length)};
// Nine entries describe 35 16-bit words, 70 stored bytes, because some of the members are arrays.
// Changing the length of such an array changes the stored size of the record, even though this
// list stays as it is.
constexpr OdsField kCdPabDefinitionFields[] = {
    VODS_U16(VCDPABDEFINITION, signature), VODS_U16(VCDPABDEFINITION, length),
    VODS_U16(VCDPABDEFINITION, pabId),     VODS_U16(VCDPABDEFINITION, justification),
    VODS_U16(VCDPABDEFINITION, layout),    VODS_U16(VCDPABDEFINITION, tabCount),
    VODS_U16(VCDPABDEFINITION, tabs),      VODS_U16(VCDPABDEFINITION, flags),
    VODS_U16(VCDPABDEFINITION, reserved)};
constexpr OdsField kCdPabReferenceFields[] = {VODS_U8(VCDPABREFERENCE, signature),
                                              VODS_U8(VCDPABREFERENCE, length),
                                              VODS_U16(VCDPABREFERENCE, pabId)};
// The two field layouts share everything up to the description length.
#define VODS_CDFIELD_COMMON(S)                                                              \
    VODS_U16(S, signature), VODS_U16(S, length), VODS_U16(S, flags), VODS_U16(S, dataType), \
        VODS_U16(S, listSeparator), VODS_BYTES(S, numberFormat), VODS_BYTES(S, timeFormat), \
        VODS_U32(S, fontId), VODS_U16(S, defaultLength), VODS_U16(S, translationLength),    \
        VODS_U16(S, tabOrder), VODS_U16(S, validationLength), VODS_U16(S, nameLength),      \
        VODS_U16(S, descriptionLength)
// Expands the shared list against VCDFIELDOLD, so the offsets come from that structure and not
// from VCDFIELD. The stored size is 34 bytes: 10 for the first five words, 8 for the two formats,
// 4 for the font and 12 for the last six words.
constexpr OdsField kCdFieldOldFields[] = {VODS_CDFIELD_COMMON(VCDFIELDOLD)};
// The extra length is appended at stored offset 34, giving 36 bytes. It has to stay last: the
// first 34 bytes then agree with the older layout and can be read as either type.
constexpr OdsField kCdFieldFields[] = {VODS_CDFIELD_COMMON(VCDFIELD),
                                       VODS_U16(VCDFIELD, keywordsLength)};
#undef VODS_CDFIELD_COMMON
constexpr OdsField kCdFontTableFields[] = {VODS_U16(VCDFONTTABLE, signature),
                                           VODS_U16(VCDFONTTABLE, length),
                                           VODS_U16(VCDFONTTABLE, fonts)};
// Two single bytes and a 32-byte name make 34 stored bytes. A byte array has no byte order to
// convert, so it is described as bytes and not as words.
constexpr OdsField kCdFontEntryFields[] = {
    VODS_U8(VCDFONTENTRY, face), VODS_U8(VCDFONTENTRY, family), VODS_BYTES(VCDFONTENTRY, name)};
constexpr OdsField kCdFormFields[] = {VODS_U8(VCDFORM, signature),   VODS_U8(VCDFORM, length),
                                      VODS_U16(VCDFORM, paperColor), VODS_U16(VCDFORM, flags),
                                      VODS_U16(VCDFORM, reserved),   VODS_U16(VCDFORM, flags2)};
// The fixed part is 288 bytes, more than a one-byte length could express, so the 16-bit header
// form is needed. The numeric members take 12 of them and the four byte arrays the other 276.
constexpr OdsField kCdObjectFields[] = {
    VODS_U16(VCDOBJECT, signature),  VODS_U16(VCDOBJECT, length),  VODS_BYTES(VCDOBJECT, name),
    VODS_BYTES(VCDOBJECT, text1),    VODS_BYTES(VCDOBJECT, text2), VODS_U32(VCDOBJECT, storage),
    VODS_BYTES(VCDOBJECT, reserved), VODS_U16(VCDOBJECT, value1),  VODS_U16(VCDOBJECT, value2)};
constexpr OdsField kCdObjectEndFields[] = {VODS_U16(VCDOBJECTEND, signature),
                                           VODS_U16(VCDOBJECTEND, length),
                                           VODS_U32(VCDOBJECTEND, reserved)};
// The reserved bytes are listed like any other member. Without that entry pabId and the name would
// be stored too early and the record would come out shorter than its 44 bytes.
constexpr OdsField kCdPabNameFields[] = {
    VODS_U8(VCDPABNAME, signature), VODS_U8(VCDPABNAME, length), VODS_BYTES(VCDPABNAME, reserved),
    VODS_U16(VCDPABNAME, pabId), VODS_BYTES(VCDPABNAME, name)};
// The flags member is two 32-bit words: the five 16-bit members make 10 bytes, and the stored size
// is 18.
constexpr OdsField kCdDataFields[] = {VODS_U16(VCDDATA, signature), VODS_U16(VCDDATA, length),
                                      VODS_U16(VCDDATA, value),     VODS_U32(VCDDATA, flags),
                                      VODS_U16(VCDDATA, kind),      VODS_U16(VCDDATA, partLength)};
constexpr OdsField kCdDataEndFields[] = {
    VODS_U16(VCDDATAEND, signature), VODS_U16(VCDDATAEND, length), VODS_U32(VCDDATAEND, reserved)};
// The 32-bit flags start at stored offset 6, which is not a multiple of four. Stored records must
// therefore be converted through this description and not read by casting a pointer to the
// structure.
constexpr OdsField kCdHotspotBeginFields[] = {
    VODS_U16(VCDHOTSPOTBEGIN, signature), VODS_U16(VCDHOTSPOTBEGIN, length),
    VODS_U16(VCDHOTSPOTBEGIN, type), VODS_U32(VCDHOTSPOTBEGIN, flags),
    VODS_U16(VCDHOTSPOTBEGIN, dataLength)};
constexpr OdsField kCdHotspotEndFields[] = {VODS_U8(VCDHOTSPOTEND, signature),
                                            VODS_U8(VCDHOTSPOTEND, length)};
// Six 16-bit members put the font at stored offset 12, and the record ends at 16. Both reserved
// members hold their places between the used ones.
constexpr OdsField kCdButtonFields[] = {VODS_U16(VCDBUTTON, signature), VODS_U16(VCDBUTTON, length),
                                        VODS_U16(VCDBUTTON, reserved1), VODS_U16(VCDBUTTON, width),
                                        VODS_U16(VCDBUTTON, reserved2), VODS_U16(VCDBUTTON, flags),
                                        VODS_U32(VCDBUTTON, fontId)};
constexpr OdsField kCdActionStyleFields[] = {
    VODS_U16(VCDACTIONSTYLE, signature), VODS_U16(VCDACTIONSTYLE, length),
    VODS_U32(VCDACTIONSTYLE, flags), VODS_U32(VCDACTIONSTYLE, fontId)};
// The reserved array supplies 8 of the 14 stored bytes.
constexpr OdsField kCdFormulaFields[] = {VODS_U16(VCDFORMULA, signature),
                                         VODS_U16(VCDFORMULA, length), VODS_U16(VCDFORMULA, value),
                                         VODS_BYTES(VCDFORMULA, reserved)};
constexpr OdsField kCdPairFields[] = {VODS_U8(VCDPAIR, signature), VODS_U8(VCDPAIR, length),
                                      VODS_U16(VCDPAIR, value1), VODS_U16(VCDPAIR, value2)};

// View note records.
constexpr OdsField kViewTableFormatFields[] = {
    VODS_U8(VVIEWTABLEFORMAT, version),  VODS_U8(VVIEWTABLEFORMAT, type),
    VODS_U16(VVIEWTABLEFORMAT, columns), VODS_U16(VVIEWTABLEFORMAT, reserved1),
    VODS_U16(VVIEWTABLEFORMAT, flags),   VODS_U16(VVIEWTABLEFORMAT, reserved2)};
// Seven 16-bit members come before the font, so it is stored at offset 14, where a host structure
// that aligns it to four bytes has it at 16. The last member, listSeparator, ends the record at
// 32.
constexpr OdsField kViewColumnFormatFields[] = {
    VODS_U16(VVIEWCOLUMNFORMAT, signature),      VODS_U16(VVIEWCOLUMNFORMAT, flags),
    VODS_U16(VVIEWCOLUMNFORMAT, itemNameLength), VODS_U16(VVIEWCOLUMNFORMAT, titleLength),
    VODS_U16(VVIEWCOLUMNFORMAT, formulaLength),  VODS_U16(VVIEWCOLUMNFORMAT, constantLength),
    VODS_U16(VVIEWCOLUMNFORMAT, displayWidth),   VODS_U32(VVIEWCOLUMNFORMAT, fontId),
    VODS_U16(VVIEWCOLUMNFORMAT, flags2),         VODS_BYTES(VVIEWCOLUMNFORMAT, numberFormat),
    VODS_BYTES(VVIEWCOLUMNFORMAT, timeFormat),   VODS_U16(VVIEWCOLUMNFORMAT, dataType),
    VODS_U16(VVIEWCOLUMNFORMAT, listSeparator)};
// The signature is the seventh entry here and not the first, so code that looks at the first
// stored word of this record finds its length instead.
constexpr OdsField kViewTableFormat2Fields[] = {
    VODS_U16(VVIEWTABLEFORMAT2, length),
    VODS_U16(VVIEWTABLEFORMAT2, backgroundColor),
    VODS_U16(VVIEWTABLEFORMAT2, reserved1),
    VODS_U32(VVIEWTABLEFORMAT2, fonts),
    VODS_U16(VVIEWTABLEFORMAT2, extendedSetting),
    VODS_U16(VVIEWTABLEFORMAT2, alternateBackgroundColor),
    VODS_U16(VVIEWTABLEFORMAT2, signature),
    VODS_U8(VVIEWTABLEFORMAT2, rowLines),
    VODS_U8(VVIEWTABLEFORMAT2, spacing),
    VODS_U16(VVIEWTABLEFORMAT2, backgroundColor2),
    VODS_U8(VVIEWTABLEFORMAT2, headingLines),
    VODS_BYTES(VVIEWTABLEFORMAT2, reserved2)};
// The signature is the last of the 6 stored bytes, at offset 5, behind the sizes and the flags.
constexpr OdsField kCollationFields[] = {VODS_U16(VCOLLATION, bufferSize),
                                         VODS_U16(VCOLLATION, items), VODS_U8(VCOLLATION, flags),
                                         VODS_U8(VCOLLATION, signature)};
// The signature is the second byte here, after the flags. Four single bytes followed by two 16-bit
// members give 8 stored bytes.
constexpr OdsField kCollateDescriptorFields[] = {
    VODS_U8(VCOLLATEDESCRIPTOR, flags),       VODS_U8(VCOLLATEDESCRIPTOR, signature),
    VODS_U8(VCOLLATEDESCRIPTOR, keyType),     VODS_U8(VCOLLATEDESCRIPTOR, reserved),
    VODS_U16(VCOLLATEDESCRIPTOR, nameOffset), VODS_U16(VCOLLATEDESCRIPTOR, nameLength)};
// The view's UNID occupies stored bytes 8 to 23, the sort column follows at 24, and ten reserved
// bytes fill the record up to 36.
constexpr OdsField kViewColumnFormat2Fields[] = {
    VODS_U16(VVIEWCOLUMNFORMAT2, signature),           VODS_U16(VVIEWCOLUMNFORMAT2, reserved1),
    VODS_U32(VVIEWCOLUMNFORMAT2, headingFontId),       VODS_UNID(VVIEWCOLUMNFORMAT2, targetView),
    VODS_U16(VVIEWCOLUMNFORMAT2, secondarySortColumn), VODS_BYTES(VVIEWCOLUMNFORMAT2, reserved2)};

// Agent records.
constexpr OdsField kAgentQueryHeaderFields[] = {VODS_U8(VAGENTQUERYHEADER, signature),
                                                VODS_U8(VAGENTQUERYHEADER, length),
                                                VODS_U32(VAGENTQUERYHEADER, reserved)};
constexpr OdsField kAgentActionHeaderFields[] = {VODS_U8(VAGENTACTIONHEADER, signature),
                                                 VODS_U8(VAGENTACTIONHEADER, length)};
// Two ways of holding time are mixed here: firstTime and secondTime are plain 32-bit values, while
// start and end are full TIMEDATE values. They need different entries because their stored widths
// differ.
constexpr OdsField kAgentInfoFields[] = {
    VODS_U16(VAGENTINFO, version),    VODS_U16(VAGENTINFO, trigger),
    VODS_U16(VAGENTINFO, search),     VODS_U16(VAGENTINFO, intervalType),
    VODS_U16(VAGENTINFO, interval),   VODS_U32(VAGENTINFO, firstTime),
    VODS_U32(VAGENTINFO, secondTime), VODS_TIMEDATE(VAGENTINFO, start),
    VODS_TIMEDATE(VAGENTINFO, end),   VODS_U32(VAGENTINFO, flags),
    VODS_U32(VAGENTINFO, spare)};
// The two TIMEDATE members are kept apart by four 32-bit entries, and that order is part of the
// stored form, so they must not be grouped together.
constexpr OdsField kAgentRunDataFields[] = {VODS_TIMEDATE(VAGENTRUNDATA, started),
                                            VODS_U32(VAGENTRUNDATA, documentsProcessed),
                                            VODS_U32(VAGENTRUNDATA, documentsModified),
                                            VODS_U32(VAGENTRUNDATA, status),
                                            VODS_U32(VAGENTRUNDATA, reserved),
                                            VODS_TIMEDATE(VAGENTRUNDATA, since),
                                            VODS_U32(VAGENTRUNDATA, spare)};
constexpr OdsField kAgentFormulaActionFields[] = {
    VODS_U16(VAGENTFORMULAACTION, signature), VODS_U16(VAGENTFORMULAACTION, length),
    VODS_U32(VAGENTFORMULAACTION, flags), VODS_U16(VAGENTFORMULAACTION, formulaLength),
    VODS_U16(VAGENTFORMULAACTION, reserved)};
constexpr OdsField kAgentRunInfoHeaderFields[] = {VODS_U32(VAGENTRUNINFOHEADER, reserved),
                                                  VODS_U16(VAGENTRUNINFOHEADER, entries),
                                                  VODS_U16(VAGENTRUNINFOHEADER, reserved2)};
constexpr OdsField kAgentRunInfoEntryFields[] = {VODS_U32(VAGENTRUNINFOENTRY, reserved)};

// A new record needs its field array above and a row here at the place its number demands, not
// beside related records; that is why the text record sits between the two field records. The size
// is that of the host structure, padding included, and can exceed the stored size, which follows
// from the fields alone. The rows refer to the arrays without copying them, so those must have
// static storage.
constexpr OdsType kOdsTypes[] = {
    {ODS_WORD, "16-bit word", sizeof(uint16_t), kWordFields},
    {ODS_DWORD, "32-bit word", sizeof(uint32_t), kDwordFields},
    {ODS_TIMEDATE, "TIMEDATE", sizeof(TIMEDATE), kTimeDateFields},
    {ODS_UNID, "UNID", sizeof(UNID), kUnidFields},
    {ODS_OBJECTDESCRIPTOR, "object descriptor", sizeof(VOBJECTDESCRIPTOR), kObjectDescriptorFields},
    {ODS_FILEOBJECT, "file object", sizeof(VFILEOBJECT), kFileObjectFields},
    {ODS_VIEWTABLEFORMAT, "view table format", sizeof(VVIEWTABLEFORMAT), kViewTableFormatFields},
    {ODS_VIEWCOLUMNFORMAT, "view column format", sizeof(VVIEWCOLUMNFORMAT),
     kViewColumnFormatFields},
    {ODS_VIEWTABLEFORMAT2, "view table format 2", sizeof(VVIEWTABLEFORMAT2),
     kViewTableFormat2Fields},
    {ODS_COLLATION, "collation", sizeof(VCOLLATION), kCollationFields},
    {ODS_COLLATEDESCRIPTOR, "collate descriptor", sizeof(VCOLLATEDESCRIPTOR),
     kCollateDescriptorFields},
    {ODS_CDDOCLINKOLD, "older document link", sizeof(VCDDOCLINKOLD), kCdDoclinkOldFields},
    {ODS_CDDOCLINK, "document link", sizeof(VCDDOCLINK), kCdDoclinkFields},
    {ODS_CDPARAGRAPH, "paragraph", sizeof(VCDPARAGRAPH), kCdParagraphFields},
    {ODS_CDPABDEFINITION, "paragraph definition", sizeof(VCDPABDEFINITION), kCdPabDefinitionFields},
    {ODS_CDPABREFERENCE, "paragraph reference", sizeof(VCDPABREFERENCE), kCdPabReferenceFields},
    {ODS_CDFIELDOLD, "older field record", sizeof(VCDFIELDOLD), kCdFieldOldFields},
    {ODS_CDTEXT, "text record", sizeof(VCDTEXT), kCdTextFields},
    {ODS_CDFIELD, "field record", sizeof(VCDFIELD), kCdFieldFields},
    {ODS_CDFONTTABLE, "font table", sizeof(VCDFONTTABLE), kCdFontTableFields},
    {ODS_CDFONTENTRY, "font entry", sizeof(VCDFONTENTRY), kCdFontEntryFields},
    {ODS_CDFORM, "form record", sizeof(VCDFORM), kCdFormFields},
    {ODS_CDOBJECT, "object", sizeof(VCDOBJECT), kCdObjectFields},
    {ODS_CDOBJECTEND, "end of object", sizeof(VCDOBJECTEND), kCdObjectEndFields},
    {ODS_CDPABNAME, "named paragraph definition", sizeof(VCDPABNAME), kCdPabNameFields},
    {ODS_CDDATA, "data block", sizeof(VCDDATA), kCdDataFields},
    {ODS_CDDATAEND, "end of data block", sizeof(VCDDATAEND), kCdDataEndFields},
    {ODS_CDHOTSPOTBEGIN, "hotspot", sizeof(VCDHOTSPOTBEGIN), kCdHotspotBeginFields},
    {ODS_CDHOTSPOTEND, "end of hotspot", sizeof(VCDHOTSPOTEND), kCdHotspotEndFields},
    {ODS_CDBUTTON, "button", sizeof(VCDBUTTON), kCdButtonFields},
    {ODS_CDACTIONSTYLE, "action style", sizeof(VCDACTIONSTYLE), kCdActionStyleFields},
    {ODS_AGENTQUERYHEADER, "agent query header", sizeof(VAGENTQUERYHEADER),
     kAgentQueryHeaderFields},
    {ODS_AGENTACTIONHEADER, "agent action header", sizeof(VAGENTACTIONHEADER),
     kAgentActionHeaderFields},
    {ODS_AGENTINFO, "agent information", sizeof(VAGENTINFO), kAgentInfoFields},
    {ODS_AGENTRUNDATA, "agent run data", sizeof(VAGENTRUNDATA), kAgentRunDataFields},
    {ODS_AGENTFORMULAACTION, "agent formula action", sizeof(VAGENTFORMULAACTION),
     kAgentFormulaActionFields},
    {ODS_CDFORMULA, "formula record", sizeof(VCDFORMULA), kCdFormulaFields},
    {ODS_CDPAIR, "value pair", sizeof(VCDPAIR), kCdPairFields},
    {ODS_AGENTRUNINFOHEADER, "agent run information header", sizeof(VAGENTRUNINFOHEADER),
     kAgentRunInfoHeaderFields},
    {ODS_AGENTRUNINFOENTRY, "agent run information entry", sizeof(VAGENTRUNINFOENTRY),
     kAgentRunInfoEntryFields},
    {ODS_VIEWCOLUMNFORMAT2, "view column format 2", sizeof(VVIEWCOLUMNFORMAT2),
     kViewColumnFormat2Fields},
};

// Checked while compiling, because the binary search in odsFindType would miss rows in an unsorted
// table. Two equal neighbours still count as sorted, so unique numbers are left to the unit test.
static_assert(std::is_sorted(std::begin(kOdsTypes), std::end(kOdsTypes),
                             [](const OdsType &a, const OdsType &b) {
                                 // Must order by the same member, in the same direction, as the
                                 // comparison in odsFindType.
                                 return a.number < b.number;
                             }),
              "keep kOdsTypes in ascending number order");

}  // namespace

// The span views the static table itself, so it stays valid for the whole run and its elements
// have the same addresses that odsFindType returns.
std::span<const OdsType> odsRegisteredTypes() {
    return kOdsTypes;
}

// Gives the row for a number, or null when none is registered, so callers have to check before
// using it. The row belongs to the table and is never freed.
const OdsType *odsFindType(uint16_t number) {
    const auto *end = std::end(kOdsTypes);
    const auto *it =
        std::lower_bound(std::begin(kOdsTypes), end, number,
                         [](const OdsType &type, uint16_t wanted) { return type.number < wanted; });
    // The search stops at the first row whose number is not below the wanted one. For a number in
    // a gap that is the next higher row, and past the highest number it is the end, so both tests
    // are needed, with the end test first. Number 0 stops at the first row and gives null.
    return it != end && it->number == number ? it : nullptr;
}

}  // namespace vantra
