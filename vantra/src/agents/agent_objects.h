// The objects behind agent and run-context handles (the numbering of database and note handles,
// so a handle of another kind is refused).
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "agents/agent_note.h"
#include "store/handles.h"
#include "vantra/vtypes.h"

namespace vantra::agents {

class Agent final : public store::HandleObject {
  public:
    Agent(VHANDLE db, AgentDefinition definition);
    ~Agent() override;
    Agent(const Agent &) = delete;
    Agent &operator=(const Agent &) = delete;

    VHANDLE db() const { return db_; }
    const AgentDefinition &definition() const { return definition_; }
    // The formula as the run evaluates it (see selectingEveryDocument).
    const std::vector<uint8_t> &runFormula() const { return runFormula_; }

  private:
    VHANDLE db_;  // the agent's own handle on its database, closed with the agent
    AgentDefinition definition_;
    std::vector<uint8_t> runFormula_;
};

class RunContext final : public store::HandleObject {
  public:
    explicit RunContext(std::shared_ptr<Agent> agent) : agent_(std::move(agent)) {}
    ~RunContext() override;
    RunContext(const RunContext &) = delete;
    RunContext &operator=(const RunContext &) = delete;

    const std::shared_ptr<Agent> &agent() const { return agent_; }

    void setDocumentContext(VHANDLE note);
    VHANDLE documentContext();
    void setRedirection(uint16_t redirection);

    // Marks the context running and starts a run's output and selection afresh; false when
    // another run holds it.
    bool beginRun(VSTATUS &status);
    void endRun();
    VHANDLE selectedTable();  // valid during a run and until the next one

    // The writer handed to native routines.
    VSTATUS write(std::string_view text);
    static VSTATUS writeProc(void *writer, const char *text, uint32_t length);

    VSTATUS queryOutput(VHANDLE &buffer, uint32_t &length);
    VSTATUS querySelected(VHANDLE &table);

    // What the last run did, for a caller that reports it (vtool): the documents it processed
    // and changed, and the document whose turn failed (0: none, or not one document's fault).
    struct LastRun {
        uint32_t processed = 0;
        uint32_t modified = 0;
        NOTEID failedNote = 0;
    };
    void setLastRun(const LastRun &run);
    LastRun lastRun();

  private:
    std::shared_ptr<Agent> agent_;
    std::mutex mutex_;
    bool running_ = false;
    VHANDLE documentContext_ = VNULLHANDLE;
    uint16_t redirection_ = 0;
    std::string output_;
    VHANDLE buffer_ = VNULLHANDLE;  // output_ as handed out; rebuilt after it changes
    bool bufferCurrent_ = false;
    VHANDLE selected_ = VNULLHANDLE;
    LastRun lastRun_;
};

}  // namespace vantra::agents
