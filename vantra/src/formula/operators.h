// The operators of the language on values. Lists work pairwise: element i of one operand meets
// element i of the other, the shorter list repeating its last element; comparisons are true when
// any pair satisfies them (!= is the negation of =). An error operand gives itself back.
#pragma once

#include "formula/ast.h"
#include "formula/context.h"
#include "formula/value.h"

namespace vantra::formula {

// Every binary operator except & and | (which the evaluator runs, skipping the right operand
// when the left decides).
Value applyBinary(Context &ctx, BinaryOp op, const Value &a, const Value &b);

Value applyNegate(Context &ctx, const Value &v);
Value applyNot(const Value &v);

// -1, 0 or 1 for two elements of one type.
int compareElements(ValueType type, const Element &a, const Element &b);

}  // namespace vantra::formula
