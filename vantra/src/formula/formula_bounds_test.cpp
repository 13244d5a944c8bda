// What one evaluation may cost: work inside functions (fields written, lists compared, texts
// searched) counts against the step limit, and what a formula writes to its note counts against
// its memory limit, so a runaway formula ends with an error instead of taking the process.
#include <gtest/gtest.h>

#include <string>

#include "store/store_test_support.h"
#include "vantra/vantra.h"
#include "views/views_test_fixture.h"

namespace vantra::test {
namespace {

class FormulaBoundsTest : public NewNoteTest {
  protected:
    VSTATUS evaluate(const std::string &text) {
        const auto formula = compileFormula(text);
        VHANDLE compute = VNULLHANDLE;
        EXPECT_EQ(VSFComputeStart(0, formula.data(), &compute), VNOERROR);
        const VSTATUS st =
            VSFComputeEvaluate(compute, note, nullptr, nullptr, nullptr, nullptr, nullptr);
        VSFComputeStop(compute);
        return st;
    }
};

// A list of 4096 texts in `l`.
constexpr const char *kLongList = "l := \"a\"; @For(i := 1; i <= 12; i := i + 1; l := l : l); ";

TEST_F(FormulaBoundsTest, RunawayFormulasEndWithTheirLimit) {
    const struct {
        const char *what;
        std::string formula;
        VSTATUS expected;
    } cases[] = {
        {"a field written for ever", "@While(@True; @SetField(\"Counter\"; \"a\"))",
         VERR_FORMULA_STEPS},
        {"a field deleted for ever", "@While(@True; @SetField(\"Counter\"; @DeleteField))",
         VERR_FORMULA_STEPS},
        {"a large field written for ever",
         "x := \"0123456789\"; @For(i := 1; i <= 12; i := i + 1; x := x + x); "
         "@While(@True; @SetField(\"Big\"; x))",
         VERR_FORMULA_MEMORY},
        {"every element against every other", std::string(kLongList) + "@IsMember(l; l)",
         VERR_FORMULA_STEPS},
        {"every element replaced against every other",
         std::string(kLongList) + "@Replace(l; l; \"b\")", VERR_FORMULA_STEPS},
        {"a bounded loop", "@For(i := 1; i <= 100; i := i + 1; @SetField(\"N\"; i))", VNOERROR},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(evaluate(c.formula), c.expected);
    }
}

}  // namespace
}  // namespace vantra::test
