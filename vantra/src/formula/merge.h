// Building the merged formula of a view: summary items and column formulas added to a selection.
#pragma once

#include <string_view>

#include "formula/ast.h"

namespace vantra::formula {

void addSummaryItem(Formula &target, std::string_view name);

// See VSFFormulaMerge in vformula.h.
void mergeFormula(const Formula &source, Formula &target);

}  // namespace vantra::formula
