// What the formulas the library runs may reach beyond their note, per entry point: a form's
// formulas (computed when a document is made) are the database's design and reach no variable
// and send no mail; an agent's formula, of either format, sends mail but reaches no variable; a
// caller's own formula (ZKDocumentExecute) reaches its variables. (The new-format agents run by
// the platform are tested with the platform's runs.)
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "vantra/vruntime.h"
#include "zkagent/agent_spec.h"
#include "zkform/form_test_fixture.h"

namespace zkapi_test {
namespace {

constexpr uint32_t kNotHere = VERR_FORMULA_NOT_HERE;

class DesignFormulaReach : public FormTest {
  protected:
    // The formula variable "Reach" ("<unset>" when it is not set).
    static std::string reachVariable() {
        char value[64] = "";
        return OSGetEnvironmentString("$Reach", value, sizeof value - 1) ? value : "<unset>";
    }

    // A document made with a form whose field's default value is the formula, computed as the
    // document is made: the value computed, or "(not computed)" when the formula was stopped
    // (the field is then left empty; making the document still succeeds).
    std::string defaultValue(const std::string &formula) {
        const NOTEID form =
            makeForm("Form " + std::to_string(++made_),
                     {fieldRecord({.name = "Reached", .defaultFormula = formula})});
        ZKHANDLE document = ZKNULLHANDLE;
        EXPECT_EQ(ZKDocumentCreate(handle_, form, &document), ZKSUCCESS);
        char buffer[200] = {};
        uint32_t length = sizeof buffer - 1;
        uint32_t wanted = ZKTYPE_TEXT;
        const ZKSTATUS fetched = ZKItemFetch(document, "Reached", nullptr, &length, &wanted, buffer);
        if (document != ZKNULLHANDLE) ZKDocumentClose(document, 0);
        if (fetched != ZKSUCCESS) return "error " + std::to_string(fetched);
        return buffer[0] == '\0' ? "(not computed)" : buffer;
    }

    uint32_t runOldFormatAgent(const std::string &formula) {
        ZKAGENT agent = ZKAGENT_DEFAULT;
        const std::string name = "Agent " + std::to_string(++made_);
        std::strncpy(agent.name, name.c_str(), sizeof agent.name - 1);
        agent.codeText = const_cast<char *>(formula.c_str());
        agent.search = ZKI_AGENT_SEARCH_ALL;
        NOTEID id = 0;
        EXPECT_EQ(ZKAgentCreate(handle_, &agent, &id), ZKSUCCESS);
        return ZKAgentExecute(handle_, id, ZKNULLHANDLE, nullptr, nullptr);
    }

    uint32_t executeOwn(const std::string &formula) {
        ZKHANDLE document = ZKNULLHANDLE;
        EXPECT_EQ(ZKDocumentCreate(handle_, 0, &document), ZKSUCCESS);
        uint32_t result = 0;
        const uint32_t status = ZKDocumentExecute(document, formula.c_str(), &result);
        ZKDocumentClose(document, 0);
        return status;
    }

    int made_ = 0;
};

TEST_F(DesignFormulaReach, AFormsFormulasReachNothingBeyondTheDocument) {
    const uint32_t on = 1;
    ASSERT_EQ(ZKDatabaseSetProperty(handle_, ZKDATABASE_STRICT_BIND, &on), ZKSUCCESS);
    ASSERT_EQ(ZKDatabaseSetProperty(handle_, ZKDATABASE_STRICT_BIND_COMPUTE, &on), ZKSUCCESS);
    OSSetEnvironmentVariable("$Reach", "before");
    EXPECT_EQ(defaultValue("\"plain\""), "plain");  // defaults are computed
    EXPECT_EQ(defaultValue("@SetEnvironment(\"Reach\"; \"set\"); \"done\""), "(not computed)");
    EXPECT_EQ(reachVariable(), "before");
    EXPECT_EQ(defaultValue("@Environment(\"Reach\")"), "(not computed)");
    EXPECT_EQ(defaultValue("@MailSend(\"CN=Nobody/O=Org\"; \"\"; \"\"; \"Reach\"); \"sent\""),
              "(not computed)");
}

TEST_F(DesignFormulaReach, AnAgentsFormulaSendsMailButReachesNoVariable) {
    // A document for the agents to run on.
    ZKHANDLE document = ZKNULLHANDLE;
    ASSERT_EQ(ZKDocumentCreate(handle_, 0, &document), ZKSUCCESS);
    ASSERT_EQ(ZKDocumentSave(document, 0), ZKSUCCESS);
    ZKDocumentClose(document, 0);

    using Run = std::function<uint32_t(const std::string &)>;
    const struct {
        const char *entryPoint;
        Run run;
        bool variables;  // the formula reaches its variables
    } rows[] = {
        {"ZKAgentExecute (an old-format agent)",
         [&](const std::string &f) { return runOldFormatAgent(f); }, false},
        {"ZKDocumentExecute (the caller's own formula)",
         [&](const std::string &f) { return executeOwn(f); }, true},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.entryPoint);
        OSSetEnvironmentVariable("$Reach", "before");
        const uint32_t set = row.run("@SetEnvironment(\"Reach\"; \"set\")");
        EXPECT_EQ(set, row.variables ? ZKSUCCESS : kNotHere);
        EXPECT_EQ(reachVariable(), row.variables ? "set" : "before");
        EXPECT_EQ(row.run("@Environment(\"Reach\")"), row.variables ? ZKSUCCESS : kNotHere);
        // Whether the mail goes is the mail service's answer; the formula may ask.
        EXPECT_NE(row.run("@MailSend(\"CN=Nobody/O=Org\"; \"\"; \"\"; \"Reach\")"), kNotHere);
    }
}

}  // namespace
}  // namespace zkapi_test
