// What the functions of the language work with during one evaluation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "formula/arena.h"
#include "formula/document.h"
#include "formula/value.h"
#include "vantra/vintl.h"
#include "vantra/vstatus.h"

namespace vantra::formula {

// The view entry a column formula is evaluated for (@DocNumber, @DocChildren, @DocDescendants);
// the view index supplies it, every other caller has none.
struct ViewEntry {
    std::string_view docNumber;  // "1", "2.3", ...
    double children = 0;
    double descendants = 0;
};

// What a formula may reach beyond the note it is evaluated on. A caller's own formula
// (VSFComputeEvaluate) may read and set user variables and send mail; an agent's formula, of
// either format, may send mail as the identity it runs as and print to its run; formulas of
// stored designs that run while a note is indexed, searched or computed (view selections and
// columns, searches, a form's formulas) reach nothing outside the note. No formula a user did not
// write reaches a variable (VCOMPUTE_REACH_ of vformula.h).
enum class Reach : uint8_t { Caller, Agent, Design };

// Where @Print writes: the output of the agent run that evaluates the formula. `write` appends
// bytes and gives a status (VAGENTWRITEPROC's contract); none outside an agent run.
struct OutputSink {
    VSTATUS (*write)(void *writer, const char *text, uint32_t length) = nullptr;
    void *writer = nullptr;
};

// Thrown to stop the whole evaluation with a status: a side effect refused where the formula
// runs, the step limit met inside a function, or the bytes written to the note past the memory
// limit.
struct EvaluationStopped {
    VSTATUS status;
};

class Context {
  public:
    Context(Arena &arena, Document &doc, const ViewEntry *view, Reach reach = Reach::Caller,
            OutputSink output = {})
        : arena_(arena), doc_(doc), view_(view), reach_(reach), output_(output) {}

    Arena &arena() { return arena_; }
    Document &doc() { return doc_; }
    const ViewEntry *view() const { return view_; }
    Reach reach() const { return reach_; }
    const OutputSink &output() const { return output_; }

    // The evaluation's step budget, shared with the evaluator: functions charge the work they do
    // beyond what their arguments cost (pairs compared, items written), so no function call
    // escapes the step limit. Without a budget nothing is counted.
    void bindSteps(uint64_t *steps) { steps_ = steps; }
    void charge(uint64_t steps) {
        if (steps_ == nullptr) return;
        if (steps >= *steps_) throw EvaluationStopped{VERR_FORMULA_STEPS};
        *steps_ -= steps;
    }
    // A write to the note: a fixed cost per item and the value's bytes, which count against the
    // evaluation's memory limit too (a note keeps what it is given until it is closed).
    void chargeWrite(std::size_t bytes) {
        charge(kStepsPerWrite + bytes / 256);
        written_ += bytes;
        if (written_ > arena_.limit()) throw EvaluationStopped{VERR_FORMULA_MEMORY};
    }
    static constexpr uint64_t kStepsPerWrite = 64;

    // The international settings, read once per evaluation.
    const VINTL &intl();
    // The time of the evaluation: every @Now of one evaluation gives the same stamp.
    const TIMEDATE &now();

    // A text value of a copy of `s` in the arena.
    Value text(std::string_view s) { return Value::text(arenaText(arena_, s)); }
    // An error value whose message is copied into the arena.
    Value error(std::string_view message) { return Value::error(arenaText(arena_, message)); }

    bool modified = false;
    bool deleteRequested = false;

  private:
    Arena &arena_;
    Document &doc_;
    const ViewEntry *view_;
    Reach reach_;
    OutputSink output_;
    uint64_t *steps_ = nullptr;
    std::size_t written_ = 0;
    std::optional<VINTL> intl_;
    std::optional<TIMEDATE> now_;
};

}  // namespace vantra::formula
