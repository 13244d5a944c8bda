// Settings variables (VANTRA.INI) and mail.
#include <string>

#include "formula/builtin.h"
#include "formula/hooks.h"
#include "formula/value_codec.h"
#include "vantra/vnote.h"
#include "vantra/vruntime.h"
#include "vantra/vstatus.h"

namespace vantra::formula {

namespace {

bool singleText(const Value &v) {
    return v.type() == ValueType::Text && v.count() == 1;
}

// Formulas keep their variables in the settings file under a prefix of their own: "$" + the
// name. The platform reads no setting of that form, so no formula reads or changes its paths,
// tasks, servers or identity. Formulas run on stored designs or by agents reach no variable.
constexpr char kUserVariablePrefix = '$';

std::string userVariable(Context &ctx, const Value &name) {
    if (ctx.reach() != Reach::Caller) throw EvaluationStopped{VERR_FORMULA_NOT_HERE};
    return kUserVariablePrefix + std::string(name.textAt(0));
}

Value environment(Context &ctx, const Value *args, uint32_t) {
    if (!singleText(args[0])) return typeError();
    const std::string name = userVariable(ctx, args[0]);
    char value[256];
    if (!OSGetEnvironmentString(name.c_str(), value, sizeof value - 1)) return Value();
    return ctx.text(value);
}

Value setEnvironment(Context &ctx, const Value *args, uint32_t) {
    if (!singleText(args[0]) || !singleText(args[1])) return typeError();
    const std::string name = userVariable(ctx, args[0]), value(args[1].textAt(0));
    if (OSSetEnvironmentVariable(name.c_str(), value.c_str()) != 0)
        return Value::error("The settings variable cannot be set");
    return Value::boolean(true);
}

// The fields of the document named by `names`, in that order, as parts of a message body: a
// rich-text field keeps its records (links, styles and all), any other field goes as its text.
// A field the document lacks adds nothing.
void addBodyFields(Context &ctx, const Value &names, std::vector<MailBodyPart> &parts) {
    const Builtin asText = builtinFor(Fn::Text);
    for (uint32_t k = 0; k < names.count(); ++k) {
        std::vector<ItemRef> items;
        if (!names.textAt(k).empty()) ctx.doc().findItems(names.textAt(k), items);
        MailBodyPart rich{true, {}};
        for (const ItemRef &item : items) {
            ensureRoom(ctx, item.length);
            if (item.type == VTYPE_COMPOSITE) {
                // A field spread over several items is one run of records.
                rich.bytes.append(static_cast<const char *>(item.data), item.length);
                continue;
            }
            Value value = valueOfItem(ctx, item);
            if (value.type() != ValueType::Text && value.type() != ValueType::Error)
                value = asText(ctx, &value, 1);
            if (value.type() != ValueType::Text) continue;
            MailBodyPart text;
            for (uint32_t i = 0; i < value.count(); ++i) {
                if (i != 0) text.bytes += '\0';
                text.bytes.append(value.textAt(i));
            }
            parts.push_back(std::move(text));
        }
        if (!rich.bytes.empty()) parts.push_back(std::move(rich));
    }
}

// @MailSend(send to; copy to; blind copy to; subject; remark; body fields): the mail unit sends
// it. The body is the remark followed by the named fields of the document the formula runs on.
Value mailSend(Context &ctx, const Value *args, uint32_t count) {
    // Mail goes where agents and callers run formulas, never from an index or a search.
    if (ctx.reach() == Reach::Design) throw EvaluationStopped{VERR_FORMULA_NOT_HERE};
    for (uint32_t i = 0; i < count; ++i)
        if (args[i].type() != ValueType::Text) return typeError();
    const MailSender sender = mailSender();
    if (sender == nullptr) return Value::error("Mail is not available");
    MailRequest request;
    auto names = [&](uint32_t i, std::vector<std::string> &to) {
        if (i >= count) return;
        for (uint32_t k = 0; k < args[i].count(); ++k)
            if (!args[i].textAt(k).empty()) to.emplace_back(args[i].textAt(k));
    };
    names(0, request.sendTo);
    names(1, request.copyTo);
    names(2, request.blindCopyTo);
    if (count > 3 && args[3].count() > 0) request.subject = std::string(args[3].textAt(0));
    if (count > 4)
        for (uint32_t k = 0; k < args[4].count(); ++k) {
            ensureRoom(ctx, request.body.size() + args[4].textAt(k).size());
            if (k != 0) request.body += '\0';
            request.body.append(args[4].textAt(k));
        }
    if (count > 5) addBodyFields(ctx, args[5], request.bodyParts);
    if (request.sendTo.empty()) return Value::error("@MailSend needs a recipient");
    if (sender(request) != 0) return Value::error("The mail could not be sent");
    return Value::boolean(true);
}

// @Print(text): appends the text (a list's entries one per line) and a line break to the output
// of the agent run that evaluates the formula, which a caller may keep (AgentRedirectStdout).
// Without such a run (a caller's own formula) the text goes nowhere; a view or a search may not
// print at all.
Value print(Context &ctx, const Value *args, uint32_t) {
    if (ctx.reach() == Reach::Design) throw EvaluationStopped{VERR_FORMULA_NOT_HERE};
    if (args[0].type() != ValueType::Text) return typeError();
    const OutputSink &out = ctx.output();
    if (out.write == nullptr) return Value::boolean(true);
    std::string text;
    for (uint32_t k = 0; k < args[0].count(); ++k) {
        ensureRoom(ctx, text.size() + args[0].textAt(k).size() + 1);
        text.append(args[0].textAt(k));
        text += '\n';
    }
    ctx.charge(text.size() / 256);
    const VSTATUS written = out.write(out.writer, text.data(), static_cast<uint32_t>(text.size()));
    if (written != VNOERROR) throw EvaluationStopped{written};
    return Value::boolean(true);
}

}  // namespace

void addEnvironmentBuiltins(BuiltinTable &t) {
    t[static_cast<uint8_t>(Fn::Environment)] = environment;
    t[static_cast<uint8_t>(Fn::SetEnvironment)] = setEnvironment;
    t[static_cast<uint8_t>(Fn::MailSend)] = mailSend;
    t[static_cast<uint8_t>(Fn::Print)] = print;
}

}  // namespace vantra::formula
