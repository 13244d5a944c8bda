// The canonical structure types the platform knows. Numbers 1-20 are the basic values; every
// other number belongs to the named record of that number (see vods.h). Keep kOdsTypes in
// ascending number order.
#include <algorithm>

#include "ods/ods_registry.h"
#include "vantra/vagent.h"
#include "vantra/vattach.h"
#include "vantra/vods.h"
#include "vantra/vviewformat.h"

namespace vantra {

namespace {

constexpr OdsField kWordFields[] = {VODS_WHOLE(U16, uint16_t)};
constexpr OdsField kDwordFields[] = {VODS_WHOLE(U32, uint32_t)};
constexpr OdsField kTimeDateFields[] = {VODS_WHOLE(TimeDate, TIMEDATE)};
constexpr OdsField kUnidFields[] = {VODS_WHOLE(Unid, UNID)};
constexpr OdsField kCdTextFields[] = {VODS_U16(VCDTEXT, signature), VODS_U16(VCDTEXT, length),
                                      VODS_U32(VCDTEXT, fontId)};
constexpr OdsField kObjectDescriptorFields[] = {VODS_U16(VOBJECTDESCRIPTOR, objectType),
                                                VODS_U32(VOBJECTDESCRIPTOR, objectId)};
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

// View note records.
constexpr OdsField kViewTableFormatFields[] = {
    VODS_U8(VVIEWTABLEFORMAT, version),  VODS_U8(VVIEWTABLEFORMAT, type),
    VODS_U16(VVIEWTABLEFORMAT, columns), VODS_U16(VVIEWTABLEFORMAT, reserved1),
    VODS_U16(VVIEWTABLEFORMAT, flags),   VODS_U16(VVIEWTABLEFORMAT, reserved2)};
constexpr OdsField kViewColumnFormatFields[] = {
    VODS_U16(VVIEWCOLUMNFORMAT, signature),      VODS_U16(VVIEWCOLUMNFORMAT, flags),
    VODS_U16(VVIEWCOLUMNFORMAT, itemNameLength), VODS_U16(VVIEWCOLUMNFORMAT, titleLength),
    VODS_U16(VVIEWCOLUMNFORMAT, formulaLength),  VODS_U16(VVIEWCOLUMNFORMAT, constantLength),
    VODS_U16(VVIEWCOLUMNFORMAT, displayWidth),   VODS_U32(VVIEWCOLUMNFORMAT, fontId),
    VODS_U16(VVIEWCOLUMNFORMAT, flags2),         VODS_BYTES(VVIEWCOLUMNFORMAT, numberFormat),
    VODS_BYTES(VVIEWCOLUMNFORMAT, timeFormat),   VODS_U16(VVIEWCOLUMNFORMAT, dataType),
    VODS_U16(VVIEWCOLUMNFORMAT, listSeparator)};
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
constexpr OdsField kCollationFields[] = {VODS_U16(VCOLLATION, bufferSize),
                                         VODS_U16(VCOLLATION, items), VODS_U8(VCOLLATION, flags),
                                         VODS_U8(VCOLLATION, signature)};
constexpr OdsField kCollateDescriptorFields[] = {
    VODS_U8(VCOLLATEDESCRIPTOR, flags),       VODS_U8(VCOLLATEDESCRIPTOR, signature),
    VODS_U8(VCOLLATEDESCRIPTOR, keyType),     VODS_U8(VCOLLATEDESCRIPTOR, reserved),
    VODS_U16(VCOLLATEDESCRIPTOR, nameOffset), VODS_U16(VCOLLATEDESCRIPTOR, nameLength)};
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
constexpr OdsField kAgentInfoFields[] = {
    VODS_U16(VAGENTINFO, version),    VODS_U16(VAGENTINFO, trigger),
    VODS_U16(VAGENTINFO, search),     VODS_U16(VAGENTINFO, intervalType),
    VODS_U16(VAGENTINFO, interval),   VODS_U32(VAGENTINFO, firstTime),
    VODS_U32(VAGENTINFO, secondTime), VODS_TIMEDATE(VAGENTINFO, start),
    VODS_TIMEDATE(VAGENTINFO, end),   VODS_U32(VAGENTINFO, flags),
    VODS_U32(VAGENTINFO, spare)};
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
    {ODS_CDTEXT, "text record", sizeof(VCDTEXT), kCdTextFields},
    {ODS_AGENTQUERYHEADER, "agent query header", sizeof(VAGENTQUERYHEADER),
     kAgentQueryHeaderFields},
    {ODS_AGENTACTIONHEADER, "agent action header", sizeof(VAGENTACTIONHEADER),
     kAgentActionHeaderFields},
    {ODS_AGENTINFO, "agent information", sizeof(VAGENTINFO), kAgentInfoFields},
    {ODS_AGENTRUNDATA, "agent run data", sizeof(VAGENTRUNDATA), kAgentRunDataFields},
    {ODS_AGENTFORMULAACTION, "agent formula action", sizeof(VAGENTFORMULAACTION),
     kAgentFormulaActionFields},
    {ODS_AGENTRUNINFOHEADER, "agent run information header", sizeof(VAGENTRUNINFOHEADER),
     kAgentRunInfoHeaderFields},
    {ODS_AGENTRUNINFOENTRY, "agent run information entry", sizeof(VAGENTRUNINFOENTRY),
     kAgentRunInfoEntryFields},
    {ODS_VIEWCOLUMNFORMAT2, "view column format 2", sizeof(VVIEWCOLUMNFORMAT2),
     kViewColumnFormat2Fields},
};

static_assert(std::is_sorted(std::begin(kOdsTypes), std::end(kOdsTypes),
                             [](const OdsType &a, const OdsType &b) {
                                 return a.number < b.number;
                             }),
              "keep kOdsTypes in ascending number order");

}  // namespace

std::span<const OdsType> odsRegisteredTypes() {
    return kOdsTypes;
}

const OdsType *odsFindType(uint16_t number) {
    const auto *end = std::end(kOdsTypes);
    const auto *it =
        std::lower_bound(std::begin(kOdsTypes), end, number,
                         [](const OdsType &type, uint16_t wanted) { return type.number < wanted; });
    return it != end && it->number == number ? it : nullptr;
}

}  // namespace vantra
