// VSFComputeStart, VSFComputeEvaluate and VSFComputeStop.
#include <cstring>
#include <vector>

#include "formula/compiled_form.h"
#include "formula/compute_registry.h"
#include "formula/note_document.h"
#include "formula/value_codec.h"
#include "runtime/call_boundary.h"
#include "vantra/vformula.h"
#include "vantra/vmem.h"
#include "vantra/vstatus.h"

using namespace vantra::formula;

extern "C" VSTATUS VSFComputeStart(uint16_t flags, const void *formula, VHANDLE *compute) {
    return vantra::callBoundary([&]() -> VSTATUS {
        if (compute == nullptr) return VERR_BAD_PARAM;
        *compute = VNULLHANDLE;
        // Unknown flag bits are refused before the formula is read; the caller's handle is already
        // null by then.
        if ((flags & ~(VCOMPUTE_REACH_AGENT | VCOMPUTE_REACH_DESIGN)) != 0) return VERR_BAD_PARAM;
        std::unique_ptr<PreparedFormula> prepared;
        // The block's own size word gives its length, so the caller must pass a whole block. A
        // null formula arrives here with size 0.
        const VSTATUS status = PreparedFormula::fromCompiled(formula, formSize(formula), prepared);
        if (status != VNOERROR) return status;
        auto context = std::make_shared<ComputeContext>(std::move(prepared));
        // Design is tested first, so it wins when both bits are set. With neither bit the
        // evaluator keeps its default reach.
        if ((flags & VCOMPUTE_REACH_DESIGN) != 0)
            context->evaluator.setReach(Reach::Design);
        else if ((flags & VCOMPUTE_REACH_AGENT) != 0)
            context->evaluator.setReach(Reach::Agent);
        return registerCompute(std::move(context), *compute);
    });
}

extern "C" VSTATUS VSFComputeEvaluate(VHANDLE compute, VHANDLE note, VHANDLE *result,
                                      uint16_t *resultLength, VBOOL *matches, VBOOL *shouldDelete,
                                      VBOOL *modified) {
    return vantra::callBoundary([&]() -> VSTATUS {
        // Each output is optional and is reset before the first possible failure, so an early
        // return leaves defined values.
        if (result != nullptr) *result = VNULLHANDLE;
        if (resultLength != nullptr) *resultLength = 0;
        if (matches != nullptr) *matches = VFALSE;
        if (shouldDelete != nullptr) *shouldDelete = VFALSE;
        if (modified != nullptr) *modified = VFALSE;
        std::shared_ptr<ComputeContext> context = findCompute(compute);
        if (!context) return VERR_INVALID_HANDLE;

        // Held until the call returns, so runs on one handle take turns. The lock is declared
        // after the shared pointer and so is released before that reference goes, which matters
        // when another thread stops the handle meanwhile.
        std::lock_guard lock(context->mutex);
        EmptyDocument none;
        NoteDocument stored(note);
        Document &doc = note == VNULLHANDLE ? static_cast<Document &>(none) : stored;
        Outcome outcome = context->evaluator.run(doc);
        // Set before the status check, because a run that fails can already have changed the note.
        if (modified != nullptr) *modified = outcome.modified ? VTRUE : VFALSE;
        if (outcome.status != VNOERROR) return outcome.status;

        if (result != nullptr) {
            std::vector<uint8_t> bytes;
            // Encoded only on request, so a result too big to encode fails the call only for
            // callers that want it. On that path matches and shouldDelete stay VFALSE.
            if (!encodeValue(outcome.result, bytes)) return VERR_FORMULA_RESULT_TOO_BIG;
            VHANDLE h;
            const VSTATUS status = OSMemAlloc(0, static_cast<uint32_t>(bytes.size()), &h);
            if (status != VNOERROR) return status;
            // The handle is passed out only once filled and unlocked; from then on the caller owns
            // the memory.
            std::memcpy(OSLockObject(h), bytes.data(), bytes.size());
            OSUnlockObject(h);
            *result = h;
            if (resultLength != nullptr) *resultLength = static_cast<uint16_t>(bytes.size());
        }
        if (matches != nullptr) *matches = outcome.matches ? VTRUE : VFALSE;
        if (shouldDelete != nullptr) *shouldDelete = outcome.deleteRequested ? VTRUE : VFALSE;
        return VNOERROR;
    });
}

extern "C" VSTATUS VSFComputeStop(VHANDLE compute) {
    return vantra::callBoundary(
        [&]() -> VSTATUS { return removeCompute(compute) ? VNOERROR : VERR_INVALID_HANDLE; });
}
