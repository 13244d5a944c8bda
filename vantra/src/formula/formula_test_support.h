// Helpers of the formula tests: compiling and evaluating text on a document, and writing values
// in one readable form (numbers shortest, texts quoted, list elements joined by " : ", times as
// local "YYYY-MM-DD hh:mm:ss", errors as "ERROR: message").
#pragma once

#include <gtest/gtest.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>

#include "formula/compiler.h"
#include "formula/evaluator.h"
#include "formula/memory_document.h"
#include "vantra/vstatus.h"
#include "vantra/vtime.h"

namespace vantra::formula::test {

inline std::string renderTime(const TIMEDATE &t) {
    VTIME local;
    std::memset(&local, 0, sizeof local);
    local.gm = t;
    if (TimeGMToLocal(&local) != 0) return "<invalid time>";
    char buffer[64];
    std::string out;
    if (local.year >= 0) {
        std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", local.year, local.month, local.day);
        out += buffer;
    }
    if (local.hour >= 0) {
        std::snprintf(buffer, sizeof buffer, "%s%02d:%02d:%02d", out.empty() ? "" : " ", local.hour,
                      local.minute, local.second);
        out += buffer;
    }
    return out;
}

inline std::string render(const Value &v) {
    if (v.isError()) return "ERROR: " + std::string(v.message());
    std::string out;
    for (uint32_t i = 0; i < v.count(); ++i) {
        if (i != 0) out += " : ";
        switch (v.type()) {
            case ValueType::Number: {
                char buffer[32];
                auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v.numberAt(i));
                out.append(buffer, end);
                break;
            }
            case ValueType::Text:
                out += '"' + std::string(v.textAt(i)) + '"';
                break;
            case ValueType::Time:
                out += renderTime(v.timeAt(i));
                break;
            default:
                break;
        }
    }
    return v.count() == 0 ? "<empty list>" : out;
}

inline std::vector<uint8_t> compiled(std::string_view text, std::string_view name = {}) {
    CompileResult r = compileFormula(name, text);
    EXPECT_EQ(r.status, VNOERROR) << "compiling " << text << " at offset " << r.offset;
    return r.compiled;
}

// Evaluates `text` on `doc`; `rendered` receives the result in the form above. The outcome's
// result value lives in the evaluator's memory, gone when this returns: read `rendered`.
inline Outcome evaluate(std::string_view text, Document &doc, std::string *rendered = nullptr,
                        Limits limits = {}) {
    std::vector<uint8_t> bytes = compiled(text);
    std::unique_ptr<PreparedFormula> prepared;
    EXPECT_EQ(PreparedFormula::fromCompiled(bytes.data(), bytes.size(), prepared), VNOERROR);
    if (!prepared) return Outcome{};
    Evaluator evaluator(*prepared, limits);
    Outcome out = evaluator.run(doc);
    if (rendered != nullptr) {
        if (out.status == VNOERROR)
            *rendered = render(out.result);
        else if (out.status == VERR_FORMULA_EVALUATION)
            *rendered = "ERROR: " + std::string(out.message);
        else
            *rendered = "STOPPED";
    }
    return out;
}

inline TIMEDATE utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    VTIME t;
    std::memset(&t, 0, sizeof t);
    t.year = year;
    t.month = month;
    t.day = day;
    t.hour = hour;
    t.minute = minute;
    t.second = second;
    t.hundredth = 0;
    t.zone = 0;
    t.dst = 0;
    EXPECT_EQ(TimeLocalToGM(&t), VNOERROR);
    return t.gm;
}

}  // namespace vantra::formula::test
