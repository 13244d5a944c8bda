// Computing a note's entries: the view's formula run on the note gives its values; a note in a
// categorised view gives one entry per combination of its category values.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "formula/evaluator.h"
#include "vantra/vtypes.h"
#include "views/design/view_design.h"
#include "views/index/stored_document.h"
#include "views/shared_values.h"

namespace vantra::views {

using Value = std::vector<unsigned char>;  // an item value: type word and canonical data

// What a stored row or an entry streamed into a snapshot tells of its note; the key is valid only
// as long as what it was read from.
struct EntryFacts {
    std::string_view key;
    NOTEID noteId = 0;
    UNID unid{};
    uint16_t noteClass = 0;
    bool response = false;
    UNID parent{};
};

struct IndexEntry {
    std::string key;  // collation key (collation_key.h)
    NOTEID noteId = 0;
    UNID unid{};
    uint16_t noteClass = 0;
    bool response = false;  // shown below the note whose universal id is `parent`
    UNID parent{};
    SharedValues values;  // shared with the snapshot rows that show this entry
};

// The most entries one note gives through multi-value categories; further combinations are
// left out so one note cannot flood the index.
inline constexpr std::size_t kMaxEntriesPerNote = 1024;

class EntryComputer {
  public:
    explicit EntryComputer(const ViewDesign &design);

    // Appends the note's entries to `out` (none when the selection does not take it). Folders
    // and the design collection take every note they are given.
    void compute(StoredDocument &doc, std::vector<IndexEntry> &out);

  private:
    const ViewDesign &design_;
    std::unique_ptr<formula::PreparedFormula> prepared_;
    std::unique_ptr<formula::Evaluator> evaluator_;
    std::vector<formula::Value> summaries_;
};

// The empty value (a text without characters).
Value emptyValue();

// The elements of a value, each as a value of its own (an empty value gives one empty element).
std::vector<Value> valueElements(const Value &value);

// The collation key of an entry's values: every key column's segment, then the note id.
std::string entryKey(const ViewDesign &design, const std::vector<Value> &values, NOTEID id,
                     bool response);

}  // namespace vantra::views
