// Form design notes as vtool writes them: "$TITLE", "$Info" (the form record), "$Body" (one
// field record per field, in order) and "$Fields" (the field names). A program that binds
// documents to their form (the Zelkon API's default) reads each field's type and item flags
// from the field records.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vantra/vtypes.h"

namespace vtool {

// Field flag bits of a field record.
inline constexpr uint16_t kFieldAuthors = 0x0001;   // its item names the document's authors
inline constexpr uint16_t kFieldEditable = 0x0002;  // entered, not computed
inline constexpr uint16_t kFieldNames = 0x0004;     // its item holds user names
inline constexpr uint16_t kFieldReaders = 0x0010;   // its item names the document's readers

// Every text here is in the stored character set.
struct FormField {
    std::string name;
    uint16_t type = 0;  // VTYPE_ of its values
    uint16_t flags = kFieldEditable;
    std::string defaultFormula;  // empty: none
};

// The kinds of field a description names, with their type and flags: text, number, time,
// textlist, numberlist, timelist, richtext, names, readers, authors. False for another word.
bool fieldKind(const std::string &word, uint16_t &type, uint16_t &flags);

// Writes a new form note called `title` (aliases after '|') with the fields; its note id in
// `id`. A default formula that does not compile gives its status, with the field's name in
// `failedField`, and nothing is stored.
VSTATUS writeForm(VHANDLE db, const std::string &title, const std::vector<FormField> &fields,
                  NOTEID &id, std::string &failedField);

// Reads the fields of a form note's "$Body" (names and default formulas in the stored form).
VSTATUS readFormFields(VHANDLE note, std::vector<FormField> &fields);

}  // namespace vtool
