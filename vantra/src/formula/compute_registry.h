// The compute contexts behind compute handles. A context holds a prepared formula and its
// evaluator; calls on one context are serialised by its own mutex, and a context stays alive
// while a call uses it even when another thread stops it meanwhile.
#pragma once

#include <memory>
#include <mutex>

#include "formula/evaluator.h"

namespace vantra::formula {

struct ComputeContext {
    explicit ComputeContext(std::unique_ptr<PreparedFormula> f)
        : formula(std::move(f)), evaluator(*formula) {}
    std::mutex mutex;
    std::unique_ptr<PreparedFormula> formula;
    Evaluator evaluator;
};

// VERR_HANDLES_FULL when every handle is taken.
VSTATUS registerCompute(std::shared_ptr<ComputeContext> context, VHANDLE &handle);
std::shared_ptr<ComputeContext> findCompute(VHANDLE handle);
// False when no context has that handle.
bool removeCompute(VHANDLE handle);

// Where @Print writes for the formulas evaluated through the handle (the agent runner passes its
// run's output). VERR_INVALID_HANDLE for none.
VSTATUS setComputeOutput(VHANDLE handle, OutputSink output);

}  // namespace vantra::formula
