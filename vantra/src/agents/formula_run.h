// Runs a formula agent: on the document context in memory, or on each document of its set,
// storing, deleting, selecting or copying documents as its action says.
#pragma once

#include <cstdint>
#include <vector>

#include "vantra/vagent.h"
#include "vantra/vtypes.h"

namespace vantra::agents {

struct RunTally {
    uint32_t processed = 0;  // documents the formula ran on
    uint32_t modified = 0;   // documents stored, created, deleted or selected
    NOTEID failedNote = 0;   // the document whose turn ended the run with a failure; 0: none
};

struct FormulaJob {
    VHANDLE db = VNULLHANDLE;
    const std::vector<uint8_t> *formula = nullptr;  // compiled
    uint32_t actionFlags = 0;                       // VAGENT_FORMULA_ value
    VHANDLE documentContext = VNULLHANDLE;          // the note to run on instead of `documents`
    const std::vector<NOTEID> *documents = nullptr;
    VHANDLE selected = VNULLHANDLE;  // ID table receiving the documents a select agent selects
    VAGENTWRITEPROC write = nullptr;  // the run's output, where @Print writes
    void *writer = nullptr;
};

// The first failure ends the run; what was stored before it stays stored.
VSTATUS runFormulaAgent(const FormulaJob &job, RunTally &tally);

// The formula as an agent runs it: as if it began with "SELECT @All", so that without a SELECT of
// its own every document is selected whatever the formula's result. The original when it cannot
// be rewritten (it is then still run, selecting as a search would).
std::vector<uint8_t> selectingEveryDocument(const std::vector<uint8_t> &compiled);

}  // namespace vantra::agents
