// Formula evaluation speed: a typical view selection and column formula evaluated over 100,000
// documents, beside the same predicate and column written in C++ over the same items.
//
//   selection  SELECT Form = "Invoice" & Status != "Closed" & Amount > 1000
//   column     Customer + " (" + Status + ")"
//
// Three pairs, each reporting documents per second:
//   *_Fixture      100,000 in-memory documents (the evaluator's own cost)
//   *_OpenNotes    1,000 stored notes held open, 100 passes (item reads through the note calls)
//   *_StoredNotes  10,000 stored notes, each opened, evaluated and closed (the whole path)
// The ratio formula / C++ of each pair is recorded in docs/formula.md.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "formula/compiled_form.h"
#include "formula/compiler.h"
#include "formula/evaluator.h"
#include "formula/item_value.h"
#include "formula/memory_document.h"
#include "formula/merge.h"
#include "formula/note_document.h"
#include "vantra/vantra.h"

using namespace vantra::formula;
namespace itemvalue = vantra::itemvalue;

namespace {

// Measures how many documents per second a merged view formula handles, against C++ that reads the
// same items and builds the same column. fieldsOf() derives a document from its index alone, so
// the in-memory set and the stored notes hold the same kind of data. Each benchmark does its setup
// before the timed loop and sums column lengths inside it, which keeps the work from being
// optimised away. The in-memory set and the Store are made on first use and then shared.
constexpr int kFixtureDocs = 100000;
constexpr int kOpenNotes = 1000;
// 1,000 notes times 100 passes make 100,000 evaluations an iteration, as many as one pass over the
// in-memory set.
constexpr int kOpenPasses = 100;
constexpr int kStoredNotes = 10000;

struct Fields {
    std::string form, status, customer;
    double amount;
};

// Index 1 gives Invoice, Open and 7919 and is selected; index 0 is Closed and index 2 a Memo. Two
// thirds are invoices, three quarters of those open and about nine tenths of those above 1000, so
// some 45 in 100 documents are selected.
Fields fieldsOf(int i) {
    static const char *forms[] = {"Invoice", "Invoice", "Memo"};
    return Fields{forms[i % 3], i % 4 == 0 ? "Closed" : "Open", "Customer " + std::to_string(i),
                  static_cast<double>((i * 7919) % 10000)};
}

// The view: selection with the column merged in as summary item "$0001".
std::unique_ptr<PreparedFormula> viewFormula() {
    // Both sources are compiled apart, then decoded and merged into one formula, so that a single
    // run gives the verdict and the column value.
    CompileResult selection =
        compileFormula({}, "SELECT Form = \"Invoice\" & Status != \"Closed\" & Amount > 1000");
    CompileResult column = compileFormula("$0001", "Customer + \" (\" + Status + \")\"");
    Formula merged, col;
    decodeFormula(selection.compiled.data(), selection.compiled.size(), merged);
    decodeFormula(column.compiled.data(), column.compiled.size(), col);
    addSummaryItem(merged, "$0001");
    mergeFormula(col, merged);
    return std::make_unique<PreparedFormula>(std::move(merged));
}

// ---- the predicate in C++ over the same items ----

std::string_view textItem(Document &doc, std::string_view name) {
    // A missing item or one of another type reads as empty text, which does not equal "Invoice".
    // The result points into the item's own data and is good only while that stays in place.
    ItemRef item;
    if (!doc.findItem(name, item) || item.type != itemvalue::kText) return {};
    return {static_cast<const char *>(item.data), item.length};
}

double numberItem(Document &doc, std::string_view name) {
    ItemRef item;
    // The 0 for a missing or non-number item fails the test for more than 1000, so such a document
    // is left out.
    if (!doc.findItem(name, item) || item.type != itemvalue::kNumber) return 0;
    return itemvalue::readDouble(item.data);
}

// Selects like the formula and builds the column; gives the column's length (0: not selected).
std::size_t cppView(Document &doc, std::string &column) {
    // The tests stop at the first failure, so a memo costs one item lookup.
    if (textItem(doc, "Form") != "Invoice") return 0;
    const std::string_view status = textItem(doc, "Status");
    if (status == "Closed" || !(numberItem(doc, "Amount") > 1000)) return 0;
    // Index 1 gives "Customer 1 (Open)", length 17. The punctuation alone is three characters, so
    // a selected document never returns 0.
    column.assign(textItem(doc, "Customer"));
    column += " (";
    column += status;
    column += ")";
    return column.size();
}

// The selection, and the column of a selected document, as a view index evaluates them.
std::size_t formulaView(Evaluator &evaluator, Document &doc) {
    // Kept between calls so that its storage is reused. After a document that does not match, its
    // contents are not looked at.
    static thread_local std::vector<Value> columns;
    const Outcome selected = evaluator.runView(doc, columns);
    return selected.matches ? columns[0].textAt(0).size() : 0;
}

// ---- in-memory fixture ----

// One set of documents for both benchmarks, so both read the same memory in the same layout.
std::vector<MemoryDocument> &fixture() {
    // Filled on the first call, which both benchmarks make before their timed loop. Returning
    // `out` itself would move it and keep the layout it was filled in, so the copy must stay.
    static std::vector<MemoryDocument> docs = [] {
        std::vector<MemoryDocument> out(kFixtureDocs);
        for (int i = 0; i < kFixtureDocs; ++i) {
            const Fields f = fieldsOf(i);
            out[i].setText("Form", f.form);
            out[i].setText("Subject", "Document number " + std::to_string(i));
            out[i].setText("Status", f.status);
            out[i].setText("Customer", f.customer);
            out[i].setNumber("Amount", f.amount);
        }
        // A copy lays each document's items out together, as a note read from disk is.
        return std::vector<MemoryDocument>(out);
    }();
    return docs;
}

void BM_Formula_Fixture(benchmark::State &state) {
    std::vector<MemoryDocument> &docs = fixture();
    // Declared before the evaluator, so it is destroyed after it.
    auto formula = viewFormula();
    Evaluator evaluator(*formula);
    for (auto _ : state) {
        std::size_t total = 0;
        for (MemoryDocument &doc : docs) total += formulaView(evaluator, doc);
        benchmark::DoNotOptimize(total);
    }
    // One iteration covers the whole set; the library divides this count by the time to give
    // documents per second.
    state.SetItemsProcessed(state.iterations() * kFixtureDocs);
}

void BM_Cpp_Fixture(benchmark::State &state) {
    std::vector<MemoryDocument> &docs = fixture();
    std::string column;
    for (auto _ : state) {
        std::size_t total = 0;
        for (MemoryDocument &doc : docs) total += cppView(doc, column);
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * kFixtureDocs);
}

// ---- stored notes ----

// A started platform with one database of kStoredNotes documents, made once per run.
class Store {
  public:
    static Store &get() {
        static Store store;
        return store;
    }
    VHANDLE db() const { return db_; }
    const std::vector<NOTEID> &ids() const { return ids_; }

  private:
    Store() {
        dir_ = std::filesystem::temp_directory_path() /
               ("bench-formula-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before the platform starts.
        std::ofstream(dir_ / "VANTRA.INI") << "Directory=" << dir_.string() << "\n";
        std::string ini = "=" + (dir_ / "VANTRA.INI").string();
        char *argv[] = {const_cast<char *>("bench"), ini.data()};
        // Start, create and open must happen in this order; the chain stops at the first non-zero
        // status, and without a store there is nothing to measure.
        if (VantraInitExtended(2, argv) != VNOERROR || VSFDbCreate("bench.vsf", 0, VFALSE) ||
            VSFDbOpen("bench.vsf", &db_))
            std::abort();
        for (int i = 0; i < kStoredNotes; ++i) {
            const Fields f = fieldsOf(i);
            VHANDLE note = 0;
            uint8_t amount[8];
            itemvalue::writeDouble(amount, f.amount);
            const std::string subject = "Document number " + std::to_string(i);
            if (VSFNoteCreate(db_, &note) || VSFItemSetText(note, "Form", f.form.c_str(), 65535) ||
                VSFItemSetText(note, "Subject", subject.c_str(), 65535) ||
                VSFItemSetText(note, "Status", f.status.c_str(), 65535) ||
                VSFItemSetText(note, "Customer", f.customer.c_str(), 65535) ||
                VSFItemAppend(note, VITEM_SUMMARY, "Amount", 6, VTYPE_NUMBER, amount, 8) ||
                VSFNoteUpdate(note, VNOTE_UPDATE_NOCOMMIT))
                std::abort();
            NOTEID id = 0;
            VSFNoteGetInfo(note, VNOTE_INFO_ID, &id);
            // Pushed in the order of i, so ids()[i] is the note made from fieldsOf(i).
            ids_.push_back(id);
            VSFNoteClose(note);
        }
    }
    ~Store() {
        // The database closes before the platform ends, and the directory goes last, when its
        // files are no longer in use. The error_code form keeps a failed removal from throwing out
        // of the destructor.
        VSFDbClose(db_);
        VantraTerm();
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    std::filesystem::path dir_;
    VHANDLE db_ = 0;
    std::vector<NOTEID> ids_;
};

// The C++ predicate straight on the note calls, as a caller without formulas would write it.
std::string_view noteText(VHANDLE note, const char *name, uint16_t length) {
    uint16_t type = 0;
    VBLOCKID value{};
    uint32_t size = 0;
    if (VSFItemInfo(note, name, length, nullptr, &type, &value, &size) || type != VTYPE_TEXT)
        return {};
    // The value starts with a two-byte type word that size counts too: for "Open" size is 6 and
    // the text is the 4 bytes after the word.
    const char *p = static_cast<const char *>(OSLockObject(value.pool)) + value.offset + 2;
    OSUnlockObject(value.pool);
    return {p, size - 2};
}

double noteNumber(VHANDLE note, const char *name, uint16_t length) {
    uint16_t type = 0;
    VBLOCKID value{};
    uint32_t size = 0;
    if (VSFItemInfo(note, name, length, nullptr, &type, &value, &size) || type != VTYPE_NUMBER)
        return 0;
    const char *p = static_cast<const char *>(OSLockObject(value.pool)) + value.offset + 2;
    OSUnlockObject(value.pool);
    return itemvalue::readDouble(p);
}

std::size_t cppNoteView(VHANDLE note, std::string &column) {
    // A missing item reads as empty text, so a note without a form stops here.
    if (noteText(note, "Form", 4) != "Invoice") return 0;
    const std::string_view status = noteText(note, "Status", 6);
    if (status == "Closed" || !(noteNumber(note, "Amount", 6) > 1000)) return 0;
    column.assign(noteText(note, "Customer", 8));
    column += " (";
    column += status;
    column += ")";
    return column.size();
}

// The first call makes the store, so this belongs before the timed loop. count must not exceed
// kStoredNotes, as the ids are taken by index.
std::vector<VHANDLE> openNotes(int count) {
    Store &store = Store::get();
    std::vector<VHANDLE> notes(count);
    for (int i = 0; i < count; ++i)
        if (VSFNoteOpen(store.db(), store.ids()[i], 0, &notes[i])) std::abort();
    return notes;
}

void closeNotes(const std::vector<VHANDLE> &notes) {
    for (VHANDLE n : notes) VSFNoteClose(n);
}

void BM_Formula_OpenNotes(benchmark::State &state) {
    const std::vector<VHANDLE> notes = openNotes(kOpenNotes);
    auto formula = viewFormula();
    Evaluator evaluator(*formula);
    for (auto _ : state) {
        std::size_t total = 0;
        for (int pass = 0; pass < kOpenPasses; ++pass)
            for (VHANDLE note : notes) {
                // Built anew for each evaluation, so its cost is part of the measured time, while
                // opening the note is not.
                NoteDocument doc(note);
                total += formulaView(evaluator, doc);
            }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * kOpenNotes * kOpenPasses);
    closeNotes(notes);
}

void BM_Cpp_OpenNotes(benchmark::State &state) {
    const std::vector<VHANDLE> notes = openNotes(kOpenNotes);
    std::string column;
    for (auto _ : state) {
        std::size_t total = 0;
        for (int pass = 0; pass < kOpenPasses; ++pass)
            for (VHANDLE note : notes) total += cppNoteView(note, column);
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * kOpenNotes * kOpenPasses);
    closeNotes(notes);
}

void BM_Formula_StoredNotes(benchmark::State &state) {
    Store &store = Store::get();
    auto formula = viewFormula();
    Evaluator evaluator(*formula);
    for (auto _ : state) {
        std::size_t total = 0;
        for (NOTEID id : store.ids()) {
            VHANDLE note = 0;
            VSFNoteOpen(store.db(), id, 0, &note);
            NoteDocument doc(note, store.db());
            total += formulaView(evaluator, doc);
            VSFNoteClose(note);
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * kStoredNotes);
}

// Differs from the formula benchmark only in what happens between open and close, so the gap
// between the two times comes from the evaluation.
void BM_Cpp_StoredNotes(benchmark::State &state) {
    Store &store = Store::get();
    std::string column;
    for (auto _ : state) {
        std::size_t total = 0;
        for (NOTEID id : store.ids()) {
            VHANDLE note = 0;
            VSFNoteOpen(store.db(), id, 0, &note);
            total += cppNoteView(note, column);
            VSFNoteClose(note);
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * kStoredNotes);
}

}  // namespace

// Benchmarks run in the order registered, so the in-memory pair is done before the store is made.
// The unit affects the printed times, not the documents per second.
BENCHMARK(BM_Formula_Fixture)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cpp_Fixture)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Formula_OpenNotes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cpp_OpenNotes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Formula_StoredNotes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cpp_StoredNotes)->Unit(benchmark::kMillisecond);
