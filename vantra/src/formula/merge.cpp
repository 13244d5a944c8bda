#include "formula/merge.h"

#include "formula/document.h"

namespace vantra::formula {

void addSummaryItem(Formula &target, std::string_view name) {
    SummaryEntry e;
    e.name = std::string(name);
    target.summaries.push_back(std::move(e));
}

void mergeFormula(const Formula &source, Formula &target) {
    for (const SummaryEntry &e : source.summaries) target.summaries.push_back(e);
    if (source.main.empty()) return;
    // The column's summary item: the one just named for it (a view names the item, then merges
    // the column compiled under that name, or without one), else a new one.
    if (!target.summaries.empty()) {
        SummaryEntry &last = target.summaries.back();
        if (!last.hasProgram && (source.name.empty() || itemNamesEqual(last.name, source.name))) {
            last.hasProgram = true;
            last.program = source.main;
            return;
        }
    }
    SummaryEntry e;
    e.name = source.name;
    e.hasProgram = true;
    e.program = source.main;
    target.summaries.push_back(std::move(e));
}

}  // namespace vantra::formula
