/*
 * Turns one note into the index entries that stand for it. EntryComputer prepares the design's
 * formula once, and compute runs it on each note, encodes the results by value slot and builds
 * collation keys with entryKey. A response or a note in an uncategorised view gives one entry, any
 * other note one per combination of the elements valueElements finds in its category values. The
 * evaluator and the result buffer are reused between notes, so one computer must not run two calls
 * at once.
 */
#include "views/index/entry_compute.h"

#include <unordered_set>

#include "formula/item_value.h"
#include "formula/value_codec.h"
#include "store/stamps.h"
#include "vantra/vnote.h"
#include "views/index/collation_key.h"

namespace vantra::views {
namespace {

bool responseParent(StoredDocument &doc, UNID &parent) {
    formula::ItemRef ref;
    // 18 bytes are the 16-bit count and one 16-byte id. Only the first id of the list is used, and
    // `parent` is left alone when the answer is false.
    if (!doc.findItem("$REF", ref) || ref.type != VTYPE_NOTEREF_LIST || ref.length < 18)
        return false;
    const auto *bytes = static_cast<const unsigned char *>(ref.data);
    if (itemvalue::readU16(bytes) == 0) return false;
    parent = store::unidFrom(std::span<const unsigned char>(bytes + 2, 16));
    return true;
}

}  // namespace

// Just the type word, low byte first, with no data after it.
Value emptyValue() {
    return Value{static_cast<unsigned char>(VTYPE_TEXT & 0xFF),
                 static_cast<unsigned char>(VTYPE_TEXT >> 8)};
}

std::vector<Value> valueElements(const Value &value) {
    std::vector<Value> out;
    itemvalue::Reader reader;
    if (value.size() >= 2 &&
        reader.open(itemvalue::readU16(value.data()), value.data() + 2, value.size() - 2)) {
        for (std::size_t i = 0; i < reader.count(); ++i) {
            std::vector<uint8_t> one;
            if (reader.elementType() == itemvalue::kNumber) {
                const double n = reader.number(i);
                itemvalue::encodeNumbers(std::span<const double>(&n, 1), one);
            } else if (reader.elementType() == itemvalue::kTime) {
                const TIMEDATE t = reader.time(i);
                itemvalue::encodeTimes(std::span<const TIMEDATE>(&t, 1), one);
            } else {
                const std::string_view s = reader.text(i);
                itemvalue::encodeTexts(std::span<const std::string_view>(&s, 1), one);
            }
            out.emplace_back(one.begin(), one.end());
        }
    }
    // A value that is too short, cannot be opened or has no elements still gives one element, so
    // compute has something to pick at every category level.
    if (out.empty()) out.push_back(emptyValue());
    return out;
}

std::string entryKey(const ViewDesign &design, const std::vector<Value> &values, NOTEID id,
                     bool response) {
    std::string key;
    for (std::size_t k = 0; k < design.keys.size(); ++k) {
        const KeyColumn &column = design.keys[k];
        // A response sorts among its siblings only: its categories play no part.
        if (response && column.category)
            appendKeySegment(key, {}, compareOf(column));
        else
            appendKeySegment(key, values[column.valueSlot], compareOf(column));
    }
    // The note id keeps the keys of two notes with equal values apart.
    appendKeyNoteId(key, id);
    return key;
}

// Only a reference to `design` is kept, so it must outlive the computer. The program is copied, so
// clearing its selection leaves the design as it was.
EntryComputer::EntryComputer(const ViewDesign &design) : design_(design) {
    formula::Formula program = design.program;
    if (design.kind != DesignKind::View) program.main = {};  // folder members: no selection
    prepared_ = std::make_unique<formula::PreparedFormula>(std::move(program));
    evaluator_ = std::make_unique<formula::Evaluator>(*prepared_);
    // A stored design reaches nothing outside the note: no settings, no mail.
    evaluator_->setReach(formula::Reach::Design);
}

void EntryComputer::compute(StoredDocument &doc, std::vector<IndexEntry> &out) {
    formula::Outcome outcome = evaluator_->runView(doc, summaries_);
    // A formula that fails gives no entries, just like a note the selection leaves out.
    if (outcome.status != VNOERROR || !outcome.matches) return;
    IndexEntry base;
    base.noteId = doc.noteId();
    base.unid = doc.unid();
    base.noteClass = doc.noteClass();
    base.response = design_.hierarchy() && responseParent(doc, base.parent);
    RowValues values;
    values.reserve(summaries_.size());
    std::vector<uint8_t> bytes;
    for (const formula::Value &v : summaries_) {
        bytes.clear();
        // A failed result still fills its place with the empty value; skipping it would shift
        // every later value away from its column's slot.
        if (v.isError() || !formula::encodeValue(v, bytes))
            values.push_back(emptyValue());
        else
            values.emplace_back(bytes.begin(), bytes.end());
    }
    if (!base.response)
        for (const ViewColumn &column : design_.columns)
            if (column.valueSlot >= 0 && (column.flags & kColumnResponsesOnly) != 0)
                values[column.valueSlot] = emptyValue();

    if (base.response || design_.categoryLevels == 0) {
        base.key = entryKey(design_, values, base.noteId, base.response);
        base.values = std::move(values);
        out.push_back(std::move(base));
        return;
    }
    // One entry per combination of category elements.
    std::vector<std::vector<Value>> choices;
    for (uint32_t level = 0; level < design_.categoryLevels; ++level)
        choices.push_back(valueElements(values[design_.keys[level].valueSlot]));
    // `pick` counts like an odometer with the last level fastest: with 2 and 3 elements it runs
    // (0,0), (0,1), (0,2), (1,0), (1,1), (1,2).
    std::vector<std::size_t> pick(choices.size(), 0);
    std::unordered_set<std::string> made;  // a value listed twice gives one entry
    // The limit counts distinct keys: two categories of 40 elements each make 1600 combinations,
    // of which the first 1024 become entries.
    while (made.size() < kMaxEntriesPerNote) {
        IndexEntry entry = base;
        RowValues own = values;
        for (std::size_t level = 0; level < choices.size(); ++level)
            own[design_.keys[level].valueSlot] = choices[level][pick[level]];
        entry.key = entryKey(design_, own, entry.noteId, false);
        entry.values = std::move(own);
        if (made.insert(entry.key).second) out.push_back(std::move(entry));
        std::size_t level = choices.size();
        // A level that runs out returns to 0 and carries to the one before it; when level 0 runs
        // out too, all combinations are done. This step is taken for duplicates as well, so
        // repeated values cannot stall the loop.
        while (level > 0) {
            --level;
            if (++pick[level] < choices[level].size()) break;
            pick[level] = 0;
            if (level == 0) return;
        }
    }
}

}  // namespace vantra::views
