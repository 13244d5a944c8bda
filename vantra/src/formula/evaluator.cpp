/*
 * Prepares a decoded formula and evaluates it on a document by walking its syntax tree.
 * SlotAssigner numbers the names of the main and summary programs together, so that Machine can
 * keep variables in arrays indexed by slot. Evaluator::execute resets the arena and the slot
 * states, builds a Context and a Machine for the run, and turns the exceptions that end an
 * evaluation early into a status in Outcome. Formula errors travel differently: they are ordinary
 * Values handed up the tree. Field writes go to the document at once and reset the slot.
 */
#include "formula/evaluator.h"

#include <cstring>
#include <map>
#include <new>
#include <stdexcept>

#include "formula/builtin.h"
#include "formula/compiled_form.h"
#include "formula/function_table.h"
#include "formula/item_value.h"
#include "formula/operators.h"
#include "formula/value_codec.h"
#include "vantra/vstatus.h"

namespace vantra::formula {

namespace {

// ---- preparing: every distinct name (without regard to case) gets one variable slot ----

class SlotAssigner {
  public:
    // Called on one object for the main program and then for the summary programs, so a name used
    // in several of them has one slot and a field read by one program is already known to the
    // next. Field and Default statements hold their name outside the expression tree and are
    // looked up separately.
    void program(Program &p) {
        for (Statement &s : p.statements) {
            if (s.kind == StatementKind::Field || s.kind == StatementKind::Default)
                s.slot = slotOf(s.name);
            node(s.value);
        }
    }
    std::size_t count() const { return slots_.size(); }

  private:
    void node(Node &n) {
        if (n.kind == NodeKind::Name || n.kind == NodeKind::Assign) n.slot = slotOf(n.text);
        // Marks a name on the left and a literal on the right, as in Status = 1, so that binary()
        // can fetch both operands without calling eval(). With the sides swapped the node takes
        // the general path.
        if (n.kind == NodeKind::Binary && n.children[0].kind == NodeKind::Name &&
            (n.children[1].kind == NodeKind::Number || n.children[1].kind == NodeKind::Text))
            n.shape = kShapeNameConstant;
        for (Node &child : n.children) node(child);
    }
    uint16_t slotOf(const std::string &name) {
        std::string key;
        for (char c : name) key += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
        // The next free number is the size of the map before the insertion: with Form and Status
        // known, a new name gets 2. For STATUS, emplace() leaves the existing entry alone and its
        // slot 1 is returned.
        auto [it, added] = slots_.emplace(key, static_cast<uint16_t>(slots_.size()));
        return it->second;
    }
    std::map<std::string, uint16_t> slots_;
};

// ---- one evaluation ----

// Variable slot states. A field read once is kept (kField) for the rest of the evaluation: every
// change of a field by the formula resets its slot.
enum : uint8_t { kUnset = 0, kTemporary = 1, kDefault = 2, kField = 3 };

// Thrown to end the whole evaluation: the steps ran out, a value was too big to store, or the
// document refused a write. Machine does not catch it, so it unwinds to execute(), which drops the
// partial result.
struct Stop {
    VSTATUS status;
};
// Carries the value of @Return, or an error that was about to be stored in a field, up to
// runStatements(), where it becomes the result of the current program. Unlike Stop it ends one
// program: after a summary program ends this way, the next one still runs.
struct ReturnSignal {
    Value value;
};

// Evaluates programs on one document. vars_ and state_ run in parallel, indexed by slot, and a
// value in vars_ counts only while its state is not kUnset. The programs of one run share a single
// step budget, since forgetVariables() does not refill it.
class Machine {
  public:
    Machine(Context &ctx, const std::vector<std::string> &slotNames, std::vector<Value> &vars,
            std::vector<uint8_t> &state, uint64_t steps)
        : ctx_(ctx), slotNames_(slotNames), vars_(vars), state_(state), steps_(steps) {
        // The context gets the address of this machine's own counter, so a Machine must not be
        // moved or copied while its context is in use.
        ctx_.bindSteps(&steps_);
    }

    // Runs a program into `result` (built in place: see readName) and tells whether it selects
    // the note.
    bool runProgram(const Program &program, Value &result) {
        bool hasSelect = false, selected = true;
        // The Value already in `result` is replaced without its destructor being run, so Value
        // must not come to own something that needs releasing.
        new (&result) Value(runStatements(program, hasSelect, selected));
        // Without SELECT a number result selects by its value (a search for "Status = 1");
        // any other result selects the note (an agent's "FIELD Done := \"1\"").
        if (!hasSelect && result.type() == ValueType::Number) {
            bool ok;
            selected = anyTrue(result, ok);
        }
        return selected && !result.isFailure() && !result.isError();
    }

    Value eval(const Node &n) {
        // The test comes before the decrement because steps_ is unsigned and would wrap at 0. A
        // node pays before its work is done, so deep trees and long loops draw on the same budget.
        if (steps_ == 0) throw Stop{VERR_FORMULA_STEPS};
        --steps_;
        switch (n.kind) {
            case NodeKind::Number:
                return Value::number(n.number);
            case NodeKind::Text:
            case NodeKind::Keyword:
                return Value::text(n.text);
            case NodeKind::Name:
                return readName(n.text, n.slot);
            case NodeKind::Assign: {
                // The right side is evaluated before the slot is touched, so x := x + 1 still
                // reads the old x. From then on the temporary hides a field of the same name,
                // until that field is written.
                Value v = eval(n.children[0]);
                vars_[n.slot] = v;
                state_[n.slot] = kTemporary;
                return v;
            }
            case NodeKind::Unary: {
                Value v = eval(n.children[0]);
                return static_cast<UnaryOp>(n.op) == UnaryOp::Not ? applyNot(v)
                                                                  : applyNegate(ctx_, v);
            }
            case NodeKind::Binary:
                return binary(n);
            case NodeKind::Call:
                return call(n);
        }
        return Value();
    }

  private:
    Value runStatements(const Program &program, bool &hasSelect, bool &selected) {
        const std::size_t n = program.statements.size();
        if (n == 0) return Value();
        try {
            // Earlier statements run for their effects and the last one gives the program's value.
            // The two flags are references, so a SELECT that ran before a @Return still counts.
            for (std::size_t i = 0; i + 1 < n; ++i)
                statement(program.statements[i], hasSelect, selected);
            return statement(program.statements[n - 1], hasSelect, selected);
        } catch (ReturnSignal &r) {
            return r.value;
        }
    }

    Value statement(const Statement &s, bool &hasSelect, bool &selected) {
        switch (s.kind) {
            case StatementKind::Expression:
                return eval(s.value);
            case StatementKind::Select: {
                Value v = eval(s.value);
                bool ok = false;
                hasSelect = true;
                // A later SELECT replaces the outcome of an earlier one. An error, or a value that
                // anyTrue() reports as not testable, does not select the note.
                selected = !v.isError() && anyTrue(v, ok) && ok;
                return v;
            }
            case StatementKind::Field:
                return assignField(s.name, s.slot, s.value);
            case StatementKind::Default: {
                // Evaluated even when the field exists, so its effects and steps count either way.
                // The default goes into the slot and leaves the document unchanged.
                Value v = eval(s.value);
                ItemRef ignored;
                if (!ctx_.doc().findItem(s.name, ignored)) {
                    vars_[s.slot] = v;
                    state_[s.slot] = kDefault;
                }
                return v;
            }
        }
        return Value();
    }

    // Looks at the outermost node of the expression before it is evaluated; a @DeleteField nested
    // deeper does not count.
    static bool isDeleteField(const Node &n) {
        return n.kind == NodeKind::Call && n.op == static_cast<uint8_t>(Fn::DeleteField);
    }

    // FIELD name := value and @SetField: the note changes at once, later reads see it.
    Value assignField(std::string_view name, int slot, const Node &valueNode) {
        if (isDeleteField(valueNode)) {
            // The call still runs and pays its step, but its value is dropped. The null pointer
            // below asks writeField() to remove the item.
            eval(valueNode);
            writeField(name, slot, nullptr);
            return Value::boolean(true);
        }
        Value v = eval(valueNode);
        writeField(name, slot, &v);
        return v;
    }

    // A null `v` removes the item, otherwise the encoded value is stored. The charge comes before
    // the document call, so a charge that throws leaves this item as it was. `slot` is -1 when the
    // formula has no variable of that name.
    void writeField(std::string_view name, int slot, const Value *v) {
        VSTATUS status;
        if (v == nullptr) {
            ctx_.chargeWrite(0);
            status = ctx_.doc().removeItem(name);
        } else {
            if (v->isError()) throw ReturnSignal{*v};  // an error is never stored
            if (!encodeValue(*v, encoded_)) throw Stop{VERR_FORMULA_RESULT_TOO_BIG};
            ctx_.chargeWrite(encoded_.size());
            status = ctx_.doc().setItem(name, encoded_.data(), encoded_.size());
        }
        if (status != VNOERROR) throw Stop{status};
        ctx_.modified = true;
        if (slot >= 0) state_[static_cast<std::size_t>(slot)] = kUnset;  // reads see the field
    }

    Value readName(std::string_view name, uint16_t slot) {
        // A slot in kDefault state has no field: writing the field resets the slot.
        if (state_[slot] != kUnset) return vars_[slot];
        ItemRef item;
        // The answer is kept even when the field is absent, as a default Value in state kField, so
        // a missing field is not searched for again on the next read.
        const bool found = ctx_.doc().findItem(name, item);
        state_[slot] = kField;
        // The kept value and the returned one are each built from the item rather than copied
        // from one another: copying a value just written stalls the processor.
        if (!found) {
            vars_[slot] = Value();
            return Value();
        }
        if (item.type == itemvalue::kText) {  // the common case, without a call
            const std::string_view text(static_cast<const char *>(item.data), item.length);
            vars_[slot] = Value::text(text);
            return Value::text(text);
        }
        vars_[slot] = valueOfItem(ctx_, item);
        return vars_[slot];
    }

    // A value in a test position: true, false, or the error to give back.
    bool condition(const Value &v, Value &error) {
        // A single number needs no call to anyTrue(). `error` is written only on a failure, so
        // callers pass a fresh Value and look at it after a false answer.
        if (v.type() == ValueType::Number && v.count() == 1) return v.numberAt(0) != 0;
        if (v.isError()) {
            error = v;
            return false;
        }
        bool ok;
        const bool t = anyTrue(v, ok);
        if (!ok) error = typeError();
        return ok && t;
    }

    Value binary(const Node &n) {
        const auto op = static_cast<BinaryOp>(n.op);
        // The right side is evaluated only when the left one does not settle the result: a left
        // side of 0 makes And false at once, and a left side of 1 makes Or true. An error on the
        // left is returned before the right side is looked at.
        if (op == BinaryOp::And || op == BinaryOp::Or) {
            Value error;
            const bool left = condition(eval(n.children[0]), error);
            if (error.isError()) return error;
            if (op == BinaryOp::And ? !left : left) return Value::boolean(left);
            const bool right = condition(eval(n.children[1]), error);
            if (error.isError()) return error;
            return Value::boolean(right);
        }
        // A name and a constant: the two operands as eval would give them, without its calls.
        const bool shaped = n.shape == kShapeNameConstant;
        // The operands bypass eval(), so their two steps are taken here. With the step of the node
        // itself the comparison costs 3, the same as on the general path.
        if (shaped) charge(2);
        const Node &left = n.children[0], &right = n.children[1];
        const Value a = shaped ? readName(left.text, left.slot) : eval(left);
        const Value b = !shaped                          ? eval(right)
                        : right.kind == NodeKind::Number ? Value::number(right.number)
                                                         : Value::text(right.text);
        if (op == BinaryOp::Add && a.count() == 1 && b.count() == 1 &&
            a.type() == ValueType::Text && b.type() == ValueType::Text)
            return concatenateSingles(a.textAt(0), b.textAt(0));
        // Relies on the comparison operators standing together in BinaryOp from Equal to
        // GreaterEqual. Another operator placed inside that range would land in the default case
        // of compareSingles() and be treated as "greater or equal". Lists, mixed types and errors
        // go on to applyBinary().
        if (a.count() == 1 && b.count() == 1 && a.type() == b.type() && op >= BinaryOp::Equal &&
            op <= BinaryOp::GreaterEqual && a.type() != ValueType::Error)
            return compareSingles(op, a, b);
        chargeFor(a);
        chargeFor(b);
        return applyBinary(ctx_, op, a, b);
    }

    // Two texts joined, the bulk of column formulas.
    Value concatenateSingles(std::string_view a, std::string_view b) {
        // Charged on the joined length and before the allocation: 200 and 200 bytes cost 400 / 256
        // = 1 step, where two separate charges would cost nothing.
        chargeFor(a.size() + b.size());
        const std::size_t n = a.size() + b.size();
        char *p = static_cast<char *>(ctx_.arena().allocate(n));
        // An empty view may hold a null pointer, which memcpy must not be given even for 0 bytes.
        if (!a.empty()) std::memcpy(p, a.data(), a.size());
        if (!b.empty()) std::memcpy(p + a.size(), b.data(), b.size());
        return Value::text({p, n});
    }

    // The comparison of two single values of one type, the bulk of selection formulas.
    static Value compareSingles(BinaryOp op, const Value &a, const Value &b) {
        // Negative when `a` sorts first, 0 when the two are equal, positive otherwise; the switch
        // below turns it into the answer for the operator.
        int c;
        if (a.type() == ValueType::Number) {
            const double x = a.numberAt(0), y = b.numberAt(0);
            c = x < y ? -1 : x > y ? 1 : 0;
        } else if (a.type() == ValueType::Text) {
            // Equality needs no ordering, so texts of different length can be told apart without
            // reading them. The outer comparison flips the answer for NotEqual: for "a" and "b" it
            // is false == false, which gives true.
            if (op == BinaryOp::Equal || op == BinaryOp::NotEqual)
                return Value::boolean((a.textAt(0) == b.textAt(0)) == (op == BinaryOp::Equal));
            // Texts are ordered by byte value, so "Z" comes before "a", and a text comes before a
            // longer one that starts with it.
            const int r = a.textAt(0).compare(b.textAt(0));
            c = r < 0 ? -1 : r > 0 ? 1 : 0;
        } else {
            c = compareElements(a.type(), a.at(0), b.at(0));
        }
        switch (op) {
            case BinaryOp::Equal:
                return Value::boolean(c == 0);
            case BinaryOp::NotEqual:
                return Value::boolean(c != 0);
            case BinaryOp::Less:
                return Value::boolean(c < 0);
            case BinaryOp::Greater:
                return Value::boolean(c > 0);
            case BinaryOp::LessEqual:
                return Value::boolean(c <= 0);
            default:
                return Value::boolean(c >= 0);
        }
    }

    // Kept out of eval (its argument array would weigh on every node's stack frame).
    [[gnu::noinline]] Value call(const Node &n) {
        const auto code = static_cast<Fn>(n.op);
        const std::vector<Node> &args = n.children;
        // The functions in this switch receive their arguments unevaluated, because they choose
        // among them, repeat them or need a bare name. The others leave the switch and have their
        // arguments evaluated in order for a builtin.
        switch (code) {
            case Fn::If: {
                // Conditions and values alternate, with the else value last. With 5 arguments i
                // takes 0 and 2, and args[4] is the else value. Only the chosen value is
                // evaluated, and an error in a condition ends @If with that error.
                for (std::size_t i = 0; i + 1 < args.size(); i += 2) {
                    Value error;
                    if (condition(eval(args[i]), error)) return eval(args[i + 1]);
                    if (error.isError()) return error;
                }
                return eval(args.back());
            }
            case Fn::Do: {
                Value last;
                // The value of an earlier argument is overwritten, even if it is an error; the
                // last one is the result.
                for (const Node &a : args) last = eval(a);
                return last;
            }
            case Fn::While:
                return loop(nullptr, &args[0], nullptr, args, 1, args.size());
            case Fn::DoWhile: {
                Value error;
                // The body runs once before the first test. Its values are dropped, errors
                // included, while an error in the test ends the loop and is returned.
                do {
                    for (std::size_t i = 0; i + 1 < args.size(); ++i) eval(args[i]);
                } while (condition(eval(args.back()), error));
                return error.isError() ? error : Value::boolean(true);
            }
            case Fn::For:
                // args[0] runs once, args[1] is the test, args[2] runs after each pass, and the
                // body starts at args[3].
                return loop(&args[0], &args[1], &args[2], args, 3, args.size());
            case Fn::IfError: {
                Value v = eval(args[0]);
                return v.isError() ? eval(args[1]) : v;
            }
            case Fn::Return:
                throw ReturnSignal{eval(args[0])};
            case Fn::IsAvailable:
            case Fn::IsUnavailable: {
                ItemRef ignored;
                // The name is taken from the node without evaluating it, and the document is asked
                // rather than the slot, so a temporary variable or a default does not make a field
                // available.
                const bool present = ctx_.doc().findItem(args[0].text, ignored);
                return Value::boolean(code == Fn::IsAvailable ? present : !present);
            }
            case Fn::SetField: {
                Value name = eval(args[0]);
                if (name.isError()) return name;
                if (name.type() != ValueType::Text || name.count() != 1 || name.textAt(0).empty())
                    return typeError();
                // The name is not a slot of this formula when it was computed; a slot of the same
                // name must still read the field from now on.
                return assignField(name.textAt(0), slotOfName(name.textAt(0)), args[1]);
            }
            default:
                break;
        }
        Value stack[8];
        Value *argv = stack;
        // Up to 8 arguments live on the C++ stack. Arena memory is raw, so Values are constructed
        // in it before the loop below assigns to them.
        if (args.size() > 8) {
            argv = static_cast<Value *>(ctx_.arena().allocate(sizeof(Value) * args.size()));
            for (std::size_t i = 0; i < args.size(); ++i) new (&argv[i]) Value();
        }
        // These four tests must see an error as their argument. For other builtins the first error
        // becomes the result, and the arguments after it are not evaluated.
        const bool seesErrors =
            code == Fn::IsError || code == Fn::IsNumber || code == Fn::IsText || code == Fn::IsTime;
        for (std::size_t i = 0; i < args.size(); ++i) {
            argv[i] = eval(args[i]);
            if (argv[i].isError() && !seesErrors) return argv[i];
            chargeFor(argv[i]);
        }
        const Builtin fn = builtinFor(code);
        // This is an error value and not a Stop, so @IfError can still replace it.
        if (fn == nullptr) return Value::error("@function is not available");
        return fn(ctx_, argv, static_cast<uint32_t>(args.size()));
    }

    // @While (no init, no step) and @For: bodies are args[first, last).
    Value loop(const Node *init, const Node *test, const Node *step, const std::vector<Node> &args,
               std::size_t first, std::size_t last) {
        // The values of init, body and step are dropped. The number of passes has no limit of its
        // own, but evaluating the test costs at least one step, so even a loop without a body
        // meets the step limit.
        if (init != nullptr) eval(*init);
        Value error;
        while (condition(eval(*test), error)) {
            for (std::size_t i = first; i < last; ++i) eval(args[i]);
            if (step != nullptr) eval(*step);
        }
        return error.isError() ? error : Value::boolean(true);
    }

    // Work on a list costs a step per element beyond the first and per 256 bytes of text, so
    // a loop over large values meets the step limit as soon as a loop over small ones would.
    void charge(uint64_t steps) {
        // A charge has to leave at least one step: with 3 left a cost of 2 passes and leaves 1,
        // with 2 left it stops. Testing before subtracting keeps the unsigned counter from
        // wrapping.
        if (steps >= steps_) throw Stop{VERR_FORMULA_STEPS};
        steps_ -= steps;
    }
    void chargeFor(std::size_t textBytes) {
        // Whole blocks count: 255 bytes cost nothing and 512 cost 2.
        const uint64_t cost = textBytes / 256;
        if (cost >= steps_) throw Stop{VERR_FORMULA_STEPS};
        steps_ -= cost;
    }
    void chargeFor(const Value &v) {
        // A list of 5 texts of 300 bytes each costs 4 + 5 * 1 = 9 steps, a single number nothing.
        // The test on count() keeps an empty list from being charged for 0 - 1 elements.
        uint64_t cost = v.count() > 1 ? v.count() - 1 : 0;
        if (v.type() == ValueType::Text)
            for (uint32_t i = 0; i < v.count(); ++i) cost += v.at(i).text.size / 256;
        if (cost >= steps_) throw Stop{VERR_FORMULA_STEPS};
        steps_ -= cost;
    }

  public:
    // Before the next program of one evaluation (a column after the selection): temporary
    // variables and defaults go, fields read stay known.
    void forgetVariables() {
        for (uint8_t &st : state_)
            if (st != kField) st = kUnset;
    }

  private:
    // Needed for @SetField, whose target name is known only at run time. The result -1 tells
    // writeField() that there is no kept value to reset.
    int slotOfName(std::string_view name) const {
        for (std::size_t i = 0; i < slotNames_.size(); ++i)
            if (itemNamesEqual(slotNames_[i], name)) return static_cast<int>(i);
        return -1;
    }

    Context &ctx_;
    const std::vector<std::string> &slotNames_;
    std::vector<Value> &vars_;
    std::vector<uint8_t> &state_;
    uint64_t steps_;
    // The buffer writeField() encodes into, kept as a member so that its capacity can serve the
    // next write.
    std::vector<uint8_t> encoded_;
};

// Reads the slot numbers that SlotAssigner wrote into the tree, so it must run after it.
void collectNode(const Node &n, std::vector<std::string> &names) {
    if ((n.kind == NodeKind::Name || n.kind == NodeKind::Assign) && n.slot >= names.size())
        names.resize(n.slot + 1u);
    if (n.kind == NodeKind::Name || n.kind == NodeKind::Assign) names[n.slot] = n.text;
    for (const Node &child : n.children) collectNode(child, names);
}

void collectSlotNames(const Program &p, std::vector<std::string> &names) {
    for (const Statement &s : p.statements) {
        // These names are not nodes of the tree. Without this step a name used only as a FIELD
        // target would leave its entry empty, and slotOfName() could not find it.
        if (s.kind == StatementKind::Field || s.kind == StatementKind::Default) {
            if (s.slot >= names.size()) names.resize(s.slot + 1u);
            names[s.slot] = s.name;
        }
        collectNode(s.value, names);
    }
}

}  // namespace

// ---- PreparedFormula ----

VSTATUS PreparedFormula::fromCompiled(const void *compiled, std::size_t available,
                                      std::unique_ptr<PreparedFormula> &out) {
    Formula f;
    const VSTATUS status = decodeFormula(compiled, available, f);
    if (status != VNOERROR) return status;
    // `out` is assigned only after decoding succeeded, so on a failure the caller's pointer keeps
    // what it had.
    out = std::make_unique<PreparedFormula>(std::move(f));
    return VNOERROR;
}

// Every program gets its slots before the names are collected, because the name table is sized
// from the final count. The flags are taken from the main program alone.
PreparedFormula::PreparedFormula(Formula formula) : formula_(std::move(formula)) {
    SlotAssigner slots;
    slots.program(formula_.main);
    for (SummaryEntry &e : formula_.summaries)
        if (e.hasProgram) slots.program(e.program);
    slotNames_.resize(slots.count());
    collectSlotNames(formula_.main, slotNames_);
    for (const SummaryEntry &e : formula_.summaries)
        if (e.hasProgram) collectSlotNames(e.program, slotNames_);
    flags_ = programFlags(formula_.main);
}

// ---- Evaluator ----

Evaluator::Evaluator(const PreparedFormula &formula, Limits limits)
    : formula_(formula), limits_(limits), arena_(limits.memory) {}

Outcome Evaluator::run(Document &doc, const ViewEntry *view) {
    return execute(Job::Main, 0, doc, view, nullptr);
}

// `index` must be below the number of summaries: execute() looks it up with at(), whose
// std::out_of_range is not turned into a status.
Outcome Evaluator::runSummary(std::size_t index, Document &doc, const ViewEntry *view) {
    return execute(Job::Summary, index, doc, view, nullptr);
}

Outcome Evaluator::runView(Document &doc, std::vector<Value> &summaries, const ViewEntry *view) {
    return execute(Job::View, 0, doc, view, &summaries);
}

Outcome Evaluator::execute(Job job, std::size_t index, Document &doc, const ViewEntry *view,
                           std::vector<Value> *summaries) {
    // Ends the life of the Values that the previous run handed out, which is why results must be
    // used or copied before the evaluator runs again.
    arena_.reset();
    // Variables are written before they are read: only their states start afresh.
    if (vars_.size() != formula_.slotCount()) vars_.resize(formula_.slotCount());
    state_.assign(formula_.slotCount(), kUnset);
    if (summaries != nullptr) summaries->clear();
    Context ctx(arena_, doc, view, reach_, output_);
    Machine machine(ctx, formula_.slotNames(), vars_, state_, limits_.steps);
    const Formula &f = formula_.formula();
    // A summary item without a column formula is the note's item of that name.
    auto summaryValue = [&](const SummaryEntry &e, Value &into) {
        if (e.hasProgram) {
            machine.forgetVariables();
            return machine.runProgram(e.program, into);
        }
        // Read straight from the document, past the variable slots. A missing item gives a default
        // Value and still counts as a match.
        ItemRef item;
        new (&into) Value(doc.findItem(e.name, item) ? valueOfItem(ctx, item) : Value());
        return true;
    };
    Outcome out;
    try {
        if (job == Job::Summary) {
            out.matches = summaryValue(f.summaries.at(index), out.result);
        } else {
            out.matches = machine.runProgram(f.main, out.result);
            // For a note that is not selected the vector stays empty. An error in a column stays
            // in its own element and does not change the status, whereas a Stop in a column ends
            // the whole run.
            if (job == Job::View && out.matches) {
                summaries->resize(f.summaries.size());
                for (std::size_t i = 0; i < f.summaries.size(); ++i)
                    summaryValue(f.summaries[i], (*summaries)[i]);
            }
        }
        if (out.result.isError()) {
            out.status = VERR_FORMULA_EVALUATION;
            out.message = out.result.message();
        }
    } catch (const Stop &stop) {
        out = Outcome{};
        out.status = stop.status;
    } catch (const EvaluationStopped &refused) {
        out = Outcome{};
        out.status = refused.status;
    } catch (const ArenaExhausted &) {
        out = Outcome{};
        out.status = VERR_FORMULA_MEMORY;
    } catch (const std::bad_alloc &) {  // a function's working text beyond what the host has
        out = Outcome{};
        out.status = VERR_FORMULA_MEMORY;
    } catch (const std::length_error &) {
        out = Outcome{};
        out.status = VERR_FORMULA_MEMORY;
    }
    // Copied after the handlers, which replace `out`: fields written before a stop have already
    // reached the document, so `modified` has to be reported along with a failing status.
    out.deleteRequested = ctx.deleteRequested;
    out.modified = ctx.modified;
    if (out.status != VNOERROR) {
        out.matches = false;
        // A stop in the third column would otherwise leave the values of the first two behind.
        if (summaries != nullptr) summaries->clear();
    }
    return out;
}

}  // namespace vantra::formula
