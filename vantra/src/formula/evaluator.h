// Runs a compiled formula on a document. A formula is decoded and prepared once (its names get
// variable slots) and then evaluated on any number of documents; each evaluation is bounded in
// steps and memory, so no formula can run away with the process.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "formula/arena.h"
#include "formula/ast.h"
#include "formula/context.h"
#include "formula/document.h"
#include "formula/value.h"

namespace vantra::formula {

class PreparedFormula {
  public:
    // Decodes a compiled block of at most `available` bytes. VERR_FORMULA_INVALID when it is not
    // a compiled formula.
    static VSTATUS fromCompiled(const void *compiled, std::size_t available,
                                std::unique_ptr<PreparedFormula> &out);
    explicit PreparedFormula(Formula formula);

    const Formula &formula() const { return formula_; }
    uint16_t flags() const { return flags_; }
    std::size_t slotCount() const { return slotNames_.size(); }
    // The name of each variable slot (as first written).
    const std::vector<std::string> &slotNames() const { return slotNames_; }

  private:
    Formula formula_;
    uint16_t flags_ = 0;
    std::vector<std::string> slotNames_;
};

struct Limits {
    uint64_t steps = 5'000'000;  // expression nodes evaluated per evaluation
    std::size_t memory = Arena::kDefaultLimit;
};

struct Outcome {
    // VNOERROR; VERR_FORMULA_STEPS or VERR_FORMULA_MEMORY when the evaluation was stopped,
    // VERR_FORMULA_NOT_HERE when it used a function its reach does not allow;
    // VERR_FORMULA_EVALUATION when the result is an error value (or one was assigned to a field);
    // a document's status when writing an item failed.
    VSTATUS status = VNOERROR;
    Value result;  // valid until the evaluator runs again
    // The last SELECT held (without SELECT: a number result that is not 0, or any other result);
    // false for a @Failure result or an error.
    bool matches = false;
    bool deleteRequested = false;
    bool modified = false;
    // The error value's message with VERR_FORMULA_EVALUATION; valid as long as `result`.
    std::string_view message;
};

// One evaluator per thread at a time: it owns the memory of its results.
class Evaluator {
  public:
    explicit Evaluator(const PreparedFormula &formula, Limits limits = {});

    // The main program on `doc`.
    Outcome run(Document &doc, const ViewEntry *view = nullptr);

    // Summary item `index` of a merged formula: its column program, or the item of its name.
    Outcome runSummary(std::size_t index, Document &doc, const ViewEntry *view = nullptr);

    // What a view index needs of a note: the main program (the selection) and, when the note
    // matches, the value of every summary item in order (an error value where a column formula
    // fails). Fields are read once for all of them. The values live until the next run.
    Outcome runView(Document &doc, std::vector<Value> &summaries, const ViewEntry *view = nullptr);

    void setLimits(const Limits &limits) {
        limits_ = limits;
        arena_.setLimit(limits.memory);
    }
    void setReach(Reach reach) { reach_ = reach; }
    void setOutput(OutputSink output) { output_ = output; }

  private:
    enum class Job { Main, Summary, View };
    Outcome execute(Job job, std::size_t index, Document &doc, const ViewEntry *view,
                    std::vector<Value> *summaries);

    const PreparedFormula &formula_;
    Limits limits_;
    Reach reach_ = Reach::Caller;
    OutputSink output_;
    Arena arena_;
    std::vector<Value> vars_;
    std::vector<uint8_t> state_;
};

}  // namespace vantra::formula
