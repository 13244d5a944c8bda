/*
 * Keeps compute contexts in one process-wide handle table and lends them out as shared pointers,
 * so removing a handle drops only the table's share. Finding a context does not lock it.
 */
#include "formula/compute_registry.h"

#include "runtime/handle_table.h"

namespace vantra::formula {

namespace {

HandleTable<ComputeContext> &registry() {
    static HandleTable<ComputeContext> table;
    return table;
}

}  // namespace

VSTATUS registerCompute(std::shared_ptr<ComputeContext> context, VHANDLE &handle) {
    return registry().add(std::move(context), handle);
}

std::shared_ptr<ComputeContext> findCompute(VHANDLE handle) {
    return registry().find(handle);
}

VSTATUS setComputeOutput(VHANDLE handle, OutputSink output) {
    std::shared_ptr<ComputeContext> context = findCompute(handle);
    if (!context) return VERR_INVALID_HANDLE;
    // Waits for a running evaluation, so the output never changes in the middle of one.
    std::lock_guard lock(context->mutex);
    context->evaluator.setOutput(output);
    return VNOERROR;
}

bool removeCompute(VHANDLE handle) {
    return registry().take(handle) != nullptr;  // the context ends outside the table's lock
}

}  // namespace vantra::formula
