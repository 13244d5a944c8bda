// Test support for agents: a database under an ID that can sign, records to create agents from,
// and the stored items of an agent note.
#pragma once

#include <cstring>
#include <string>

#include "avzapi.h"
#include "vantra/vnote.h"
#include "zkagent/agent_spec.h"
#include "zkmeta/design_test_fixture.h"

namespace zkapi_test {

class AgentTest : public SigningDesignTest {
  protected:
    // ZKAGENT_DEFAULT named `name` with the formula `formula` (null: none).
    static ZKAGENT agentRecord(const char *name, const char *formula = "FIELD Seen := 1") {
        ZKAGENT agent = ZKAGENT_DEFAULT;
        std::strncpy(agent.name, name, sizeof agent.name - 1);
        agent.codeText = const_cast<char *>(formula);
        return agent;
    }
    // A new-format agent run when asked over every document.
    static ZKAGENT newFormatRecord(const char *name) {
        ZKAGENT agent = agentRecord(name);
        agent.trigger = ZKI_AGENT_TRIGGER_NO_SEARCH;
        agent.search = ZKI_AGENT_SEARCH_NONE;
        return agent;
    }

    NOTEID create(ZKAGENT agent) {
        NOTEID id = 0;
        EXPECT_EQ(ZKAgentCreate(handle_, &agent, &id), ZKSUCCESS) << agent.name;
        return id;
    }

    // The text of an item of the agent note ("<none>" when absent).
    std::string itemText(NOTEID id, const char *name) const {
        VHANDLE note = 0;
        EXPECT_EQ(VSFNoteOpen(db_, id, 0, &note), VNOERROR);
        std::string text = "<none>";
        if (VSFItemInfo(note, name, static_cast<uint16_t>(std::strlen(name)), nullptr, nullptr,
                        nullptr, nullptr) == VNOERROR) {
            char buffer[512] = {};
            text.assign(buffer, VSFItemGetText(note, name, buffer, sizeof buffer));
        }
        VSFNoteClose(note);
        return text;
    }
    // The type word of an item, 0 when absent.
    uint16_t itemType(NOTEID id, const char *name) const {
        VHANDLE note = 0;
        EXPECT_EQ(VSFNoteOpen(db_, id, 0, &note), VNOERROR);
        uint16_t type = 0;
        VSFItemInfo(note, name, static_cast<uint16_t>(std::strlen(name)), nullptr, &type, nullptr,
                    nullptr);
        VSFNoteClose(note);
        return type;
    }
};

}  // namespace zkapi_test
