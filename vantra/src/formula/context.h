// What the functions of the language work with during one evaluation.
#pragma once

#include <optional>
#include <string_view>

#include "formula/arena.h"
#include "formula/document.h"
#include "formula/value.h"
#include "vantra/vintl.h"

namespace vantra::formula {

// The view entry a column formula is evaluated for (@DocNumber, @DocChildren, @DocDescendants);
// the view index supplies it, every other caller has none.
struct ViewEntry {
    std::string_view docNumber;  // "1", "2.3", ...
    double children = 0;
    double descendants = 0;
};

// What a formula may reach beyond the note it is evaluated on. A caller's own formula
// (VSFComputeEvaluate) may read and set user variables and send mail; an agent run as a task may
// send mail as the identity it runs as; formulas the platform runs on stored designs while it
// indexes or searches (view selections and columns, searches) reach nothing outside the note.
enum class Reach : uint8_t { Caller, Agent, Design };

// Thrown by a function to stop the whole evaluation with a status (a side effect refused where
// the formula runs).
struct EvaluationRefused {
    VSTATUS status;
};

class Context {
  public:
    Context(Arena &arena, Document &doc, const ViewEntry *view, Reach reach = Reach::Caller)
        : arena_(arena), doc_(doc), view_(view), reach_(reach) {}

    Arena &arena() { return arena_; }
    Document &doc() { return doc_; }
    const ViewEntry *view() const { return view_; }
    Reach reach() const { return reach_; }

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
    std::optional<VINTL> intl_;
    std::optional<TIMEDATE> now_;
};

}  // namespace vantra::formula
