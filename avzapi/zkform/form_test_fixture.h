// Test support for forms: compound-document records built through the platform's canonical
// records, and form, subform and shared-field notes stored with the shared design-note builder.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "vantra/vcdrecords.h"
#include "vantra/vdb.h"
#include "vantra/vformula.h"
#include "vantra/vmem.h"
#include "zkform/formspec.h"
#include "zkmeta/design_test_fixture.h"

namespace zkapi_test {

using archivon_test::Bytes;

// A compile error is recorded as a test failure naming the formula, but the function still
// returns, because a fatal assertion cannot be used in a function that returns a value.
inline Bytes compile(const std::string &text) {
    VSTATUS status = VNOERROR;
    Bytes compiled = archivon_test::compiledFormula(text, {}, &status);
    EXPECT_EQ(status, VNOERROR) << text;
    return compiled;
}

// An empty formula or description means the field has none and is stored with length 0. Flags are
// 32 bits wide here, but only the low 16 reach the record.
struct FieldDef {
    std::string name;
    uint32_t flags = ZKFIELDF_EDITABLE;
    uint16_t type = VTYPE_TEXT;
    std::string defaultFormula;
    std::string translation;
    std::string validation;
    std::string description;
    bool old = false;  // the older record layout
};

// Builds the fixed part followed by the variable data. The reader has only the lengths to find
// each piece, so the name, for example, begins after the sum of the three formula lengths.
inline Bytes fieldRecord(const FieldDef &f) {
    const Bytes def = f.defaultFormula.empty() ? Bytes{} : compile(f.defaultFormula);
    const Bytes translation = f.translation.empty() ? Bytes{} : compile(f.translation);
    const Bytes val = f.validation.empty() ? Bytes{} : compile(f.validation);
    // The order is fixed: default, translation, validation, name, description. Changing it without
    // the reader would make one piece be taken for another.
    Bytes tail = def;
    tail.insert(tail.end(), translation.begin(), translation.end());
    tail.insert(tail.end(), val.begin(), val.end());
    tail.insert(tail.end(), f.name.begin(), f.name.end());
    tail.insert(tail.end(), f.description.begin(), f.description.end());
    VCDFIELD r{};
    r.signature = f.old ? ZKI_SIG_FIELD_OLD : ZKI_SIG_FIELD;
    // Covers the fixed part of the chosen layout plus the tail. The total must fit 16 bits, or the
    // cast would cut it.
    r.length = static_cast<uint16_t>(ODSLength(f.old ? ODS_CDFIELDOLD : ODS_CDFIELD) + tail.size());
    r.flags = static_cast<uint16_t>(f.flags);
    r.dataType = f.type;
    r.listSeparator = 0x200E;
    r.fontId = 0x0100000A;
    r.defaultLength = static_cast<uint16_t>(def.size());
    r.translationLength = static_cast<uint16_t>(translation.size());
    r.validationLength = static_cast<uint16_t>(val.size());
    r.nameLength = static_cast<uint16_t>(f.name.size());
    r.descriptionLength = static_cast<uint16_t>(f.description.size());
    if (!f.old) return archivon_test::cdRecord(ODS_CDFIELD, &r, tail);
    VCDFIELDOLD old{};
    // Relies on the older struct matching the start of the newer one. The signature and length
    // were already chosen for the old layout, so they are right after the copy.
    std::memcpy(&old, &r, sizeof old);
    return archivon_test::cdRecord(ODS_CDFIELDOLD, &old, tail);
}

// An inserted-subform hotspot (flags 0x10: chosen by a formula) and its end.
inline Bytes subformHotspot(const std::string &name, uint32_t flags = 0) {
    // The terminating NUL is part of the data, so "Address" gives 8 bytes and dataLength 8.
    const Bytes data(name.c_str(), name.c_str() + name.size() + 1);
    VCDHOTSPOTBEGIN r{};
    r.signature = ZKI_SIG_HOTSPOT;
    r.length = static_cast<uint16_t>(ODSLength(ODS_CDHOTSPOTBEGIN) + data.size());
    r.type = ZKI_HOTSPOT_SUBFORM;
    // The bits of 9 are set for every subform hotspot; passing 0x10 therefore stores 0x19.
    r.flags = flags | 9;
    r.dataLength = static_cast<uint16_t>(data.size());
    return archivon_test::cdRecord(ODS_CDHOTSPOTBEGIN, &r, data);
}
// Every hotspot begin needs one of these, as the reader pairs them by depth and an unmatched begin
// would hide the fields that follow.
inline Bytes hotspotEnd() {
    const VCDHOTSPOTEND r = {VCD_SIG_HOTSPOTEND, 2};
    return archivon_test::cdRecord(ODS_CDHOTSPOTEND, &r);
}
inline Bytes paragraph() {
    const VCDPARAGRAPH r = {VCD_SIG_PARAGRAPH, 2};
    return archivon_test::cdRecord(ODS_CDPARAGRAPH, &r);
}

// Puts several records into one item. Passing them to makeDesign as separate elements would store
// separate "$Body" items instead.
inline Bytes join(const std::vector<Bytes> &records) {
    Bytes all;
    for (const Bytes &r : records) all.insert(all.end(), r.begin(), r.end());
    return all;
}

class FormTest : public DesignTest {
  protected:
    // A stored form (flags "" ) or subform (flags "U") note with a "$Body" of one item per entry
    // of `items` and the form record when `info`.
    NOTEID makeDesign(const std::vector<std::string> &title, const char *flags,
                      const std::vector<Bytes> &items, bool info = true,
                      uint16_t noteClass = VNOTE_CLASS_FORM) const {
        return makeDesignNote(archivon_test::formNote(title, flags, items, info, noteClass));
    }
    NOTEID makeForm(const std::string &title, const std::vector<Bytes> &records) const {
        return makeDesign({title}, nullptr, {join(records)});
    }
    NOTEID makeSubform(const std::string &title, const std::vector<Bytes> &records) const {
        // What makes the note a subform is the "U" flag; its note class is the same as a form's,
        // and it gets no form record.
        return makeDesign({title}, "U", {join(records)}, false);
    }
    NOTEID makeSharedField(const std::string &title, const FieldDef &field) const {
        // Told apart from forms by its note class alone, and its body is a single field record.
        return makeDesign({title}, nullptr, {fieldRecord(field)}, false, VNOTE_CLASS_FIELD);
    }

    // Returns null after a failed read, so callers check the pointer before using it. The spec
    // belongs to the cache and must not be freed by a test.
    FORMSPEC *formSpec(NOTEID id) {
        FORMSPEC *spec = nullptr;
        EXPECT_EQ(_ZKIFormGetSpec(currentSession(), database_, id, nullptr, &spec), ZKSUCCESS);
        return spec;
    }

    // The names of the form's fields as the field calls see them.
    std::vector<std::string> listed(NOTEID id) const {
        std::vector<std::string> names;
        ZKFIELD field{};
        // The position is kept in the cached spec, not in `field`, so listing continues from
        // wherever earlier calls left it. Any status but success ends the loop, so an error looks
        // like a shorter list.
        while (ZKFieldList(handle_, id, ZKLIST_NEXT, &field) == ZKSUCCESS)
            names.emplace_back(field.name);
        return names;
    }

    void setReadSubformFields(uint32_t on) const {
        // A failure here leaves only this helper; the calling test goes on.
        ASSERT_EQ(ZKDatabaseSetProperty(handle_, ZKDATABASE_READ_SUBFORM_FIELDS, &on), ZKSUCCESS);
    }
};

}  // namespace zkapi_test
