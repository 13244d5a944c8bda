// Test support for agent runs: a spec of an agent that no note holds (search, operation, formula
// compiled from a text, query), and the documents of a database.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "vantra/vdb.h"
#include "vantra/vformula.h"
#include "vantra/vidtable.h"
#include "vantra/vmem.h"
#include "zkagent/agent_spec.h"
#include "zkindex/index_search.h"

namespace zkapi_test {

// Owns the memory its spec points into, so it must outlive each run that uses spec(). The note id
// stays zero, which makes the run skip the owner check; a left-to-do search, which opens the agent
// note, cannot be tested with it.
class TestAgentSpec {
  public:
    TestAgentSpec(int32_t search, int32_t operation, const char *formula,
                  const char *query = nullptr)
        : query_(query != nullptr ? query : "") {
        spec_.format = 1;
        spec_.trigger = 1;
        spec_.codeType = 1;
        spec_.search = search;
        spec_.formulaOperation = operation;
        // A null formula leaves spec_.formula null, which the run takes as an agent without a
        // formula.
        if (formula != nullptr) {
            VHANDLE compiled = 0;
            uint16_t length = 0;
            EXPECT_EQ(
                VSFFormulaCompile(nullptr, 0, formula, static_cast<uint16_t>(std::strlen(formula)),
                                  &compiled, &length, nullptr, nullptr, nullptr, nullptr, nullptr),
                VNOERROR)
                << formula;
            // The compiled bytes are copied out so that the platform's handle can be freed here.
            const auto *bytes = static_cast<const uint8_t *>(OSLockObject(compiled));
            formula_.assign(bytes, bytes + length);
            OSUnlockObject(compiled);
            OSMemFree(compiled);
            // Taken after the assign, which may move the vector's storage.
            spec_.formula = formula_.data();
            spec_.formulaLength = length;
        }
        if (query != nullptr) spec_.query = query_.data();
    }
    // A copy's spec would still point into the formula and query of the original.
    TestAgentSpec(const TestAgentSpec &) = delete;
    TestAgentSpec &operator=(const TestAgentSpec &) = delete;

    AGENTSPEC *spec() { return &spec_; }

  private:
    AGENTSPEC spec_{};
    std::vector<uint8_t> formula_;
    std::string query_;
};

// The note ids of every document, ascending.
inline std::vector<NOTEID> documentIds(VHANDLE db) {
    VHANDLE table = 0;
    EXPECT_EQ(IDCreateTable(4, &table), VNOERROR);
    EXPECT_EQ(VSFSearch(db, nullptr, nullptr, VSEARCH_NOTES, VNOTE_CLASS_DOCUMENT, nullptr,
                        SearchNoteIDTable, &table, nullptr),
              VNOERROR);
    std::vector<NOTEID> ids;
    NOTEID id = 0;
    // The first call starts the scan with VTRUE, the later ones continue from the id just
    // returned.
    for (VBOOL more = IDScan(table, VTRUE, &id); more != VFALSE; more = IDScan(table, VFALSE, &id))
        ids.push_back(id);
    IDDestroyTable(table);
    return ids;
}

}  // namespace zkapi_test
