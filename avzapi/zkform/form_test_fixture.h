// Test support for forms: compound-document records built byte by byte, and form, subform and
// shared-field notes stored with the shared design-note builder.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "vantra/vdb.h"
#include "vantra/vformula.h"
#include "vantra/vmem.h"
#include "zkform/formspec.h"
#include "zkmeta/design_test_fixture.h"

namespace zkapi_test {

using archivon_test::Bytes;

inline void put16(Bytes &b, uint32_t v) {
    b.push_back(static_cast<unsigned char>(v));
    b.push_back(static_cast<unsigned char>(v >> 8));
}
inline void put32(Bytes &b, uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}
// Sets a word header's length and pads an odd record.
inline Bytes finish(Bytes record) {
    record[2] = static_cast<unsigned char>(record.size());
    record[3] = static_cast<unsigned char>(record.size() >> 8);
    if (record.size() % 2 != 0) record.push_back(0);
    return record;
}

inline Bytes compile(const std::string &text) {
    VSTATUS status = VNOERROR;
    Bytes compiled = archivon_test::compiledFormula(text, {}, &status);
    EXPECT_EQ(status, VNOERROR) << text;
    return compiled;
}

struct FieldDef {
    std::string name;
    uint32_t flags = ZKFIELDF_EDITABLE;
    uint16_t type = VTYPE_TEXT;
    std::string defaultFormula;
    std::string validation;
    std::string description;
    bool old = false;  // the older record layout
};

inline Bytes fieldRecord(const FieldDef &f) {
    Bytes r;
    put16(r, f.old ? ZKI_SIG_FIELD_OLD : ZKI_SIG_FIELD);
    put16(r, 0);
    put16(r, f.flags);
    put16(r, f.type);
    put16(r, 0x200E);
    put32(r, 0);
    put32(r, 0);
    put32(r, 0x0100000A);
    const Bytes def = f.defaultFormula.empty() ? Bytes{} : compile(f.defaultFormula);
    const Bytes val = f.validation.empty() ? Bytes{} : compile(f.validation);
    put16(r, static_cast<uint32_t>(def.size()));
    put16(r, 0);
    put16(r, 0);
    put16(r, static_cast<uint32_t>(val.size()));
    put16(r, static_cast<uint32_t>(f.name.size()));
    put16(r, static_cast<uint32_t>(f.description.size()));
    if (!f.old) put16(r, 0);
    r.insert(r.end(), def.begin(), def.end());
    r.insert(r.end(), val.begin(), val.end());
    r.insert(r.end(), f.name.begin(), f.name.end());
    r.insert(r.end(), f.description.begin(), f.description.end());
    return finish(r);
}

// An inserted-subform hotspot (flags 0x10: chosen by a formula) and its end.
inline Bytes subformHotspot(const std::string &name, uint32_t flags = 0) {
    Bytes r;
    put16(r, ZKI_SIG_HOTSPOT);
    put16(r, 0);
    put16(r, ZKI_HOTSPOT_SUBFORM);
    put32(r, flags | 9);
    put16(r, static_cast<uint32_t>(name.size() + 1));
    r.insert(r.end(), name.begin(), name.end());
    r.push_back(0);
    return finish(r);
}
inline Bytes hotspotEnd() {
    return {ZKI_SIG_HOTSPOT_END, 2};
}
inline Bytes paragraph() {
    return {0x81, 2};
}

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
        return makeDesign({title}, "U", {join(records)}, false);
    }
    NOTEID makeSharedField(const std::string &title, const FieldDef &field) const {
        return makeDesign({title}, nullptr, {fieldRecord(field)}, false, VNOTE_CLASS_FIELD);
    }

    FORMSPEC *formSpec(NOTEID id) {
        FORMSPEC *spec = nullptr;
        EXPECT_EQ(_ZKIFormGetSpec(currentSession(), database_, id, nullptr, &spec), ZKSUCCESS);
        return spec;
    }

    // The names of the form's fields as the field calls see them.
    std::vector<std::string> listed(NOTEID id) const {
        std::vector<std::string> names;
        ZKFIELD field{};
        while (ZKFieldList(handle_, id, ZKLIST_NEXT, &field) == ZKSUCCESS)
            names.emplace_back(field.name);
        return names;
    }

    void setReadSubformFields(uint32_t on) const {
        ASSERT_EQ(ZKDatabaseSetProperty(handle_, ZKDATABASE_READ_SUBFORM_FIELDS, &on), ZKSUCCESS);
    }
};

}  // namespace zkapi_test
