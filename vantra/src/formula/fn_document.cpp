// Functions of the document a formula runs on.
#include <string>

#include "formula/builtin.h"
#include "formula/value_codec.h"

namespace vantra::formula {

namespace {

Value created(Context &ctx, const Value *, uint32_t) {
    return Value::time(ctx.doc().unid().note);  // the UNID's note part is the creation time
}
Value modified(Context &ctx, const Value *, uint32_t) {
    return Value::time(ctx.doc().modified());
}

// 32 hexadecimal digits: words 1, 0, 3, 2 of the UNID.
Value documentUniqueId(Context &ctx, const Value *, uint32_t) {
    const UNID u = ctx.doc().unid();
    std::string s;
    appendHex8(s, u.file.w[1]);
    appendHex8(s, u.file.w[0]);
    appendHex8(s, u.note.w[1]);
    appendHex8(s, u.note.w[0]);
    return ctx.text(s);
}

Value noteId(Context &ctx, const Value *, uint32_t) {
    std::string s = "NT";
    appendHex8(s, ctx.doc().noteId());
    return ctx.text(s);
}

// 16 hexadecimal digits: word 1, then word 0.
Value replicaId(Context &ctx, const Value *, uint32_t) {
    const TIMEDATE r = ctx.doc().replicaId();
    std::string s;
    appendHex8(s, r.w[1]);
    appendHex8(s, r.w[0]);
    return ctx.text(s);
}

// In a view these are the entry's; evaluated for a view index without its entry (or anywhere
// else) they give the special code the view fills in where the value is shown.
Value specialCode(char code) {
    static constexpr char kCodes[][3] = {
        {'\x7F', 'P', '\xFF'}, {'\x7F', 'C', '\xFF'}, {'\x7F', 'D', '\xFF'}};
    const int i = code == 'P' ? 0 : code == 'C' ? 1 : 2;
    return Value::text({kCodes[i], 3});
}
Value docNumber(Context &ctx, const Value *, uint32_t) {
    return ctx.view() ? Value::text(ctx.view()->docNumber) : specialCode('P');
}
Value docChildren(Context &ctx, const Value *, uint32_t) {
    return ctx.view() ? Value::number(ctx.view()->children) : specialCode('C');
}
Value docDescendants(Context &ctx, const Value *, uint32_t) {
    return ctx.view() ? Value::number(ctx.view()->descendants) : specialCode('D');
}
Value isResponse(Context &ctx, const Value *, uint32_t) {
    return Value::boolean(ctx.doc().isResponse());
}
// In a view's selection these name the responses of selected documents (the view index reads
// the formula's flags); on one document they are false.
Value allResponses(Context &, const Value *, uint32_t) {
    return Value::boolean(false);
}
Value deleteDocument(Context &ctx, const Value *, uint32_t) {
    ctx.deleteRequested = true;
    return Value::boolean(true);
}
// Only FIELD name := @DeleteField and @SetField(name; @DeleteField) remove a field.
Value deleteField(Context &, const Value *, uint32_t) {
    return Value();
}
Value getField(Context &ctx, const Value *args, uint32_t) {
    if (args[0].type() != ValueType::Text || args[0].count() != 1) return typeError();
    ItemRef item;
    return ctx.doc().findItem(args[0].textAt(0), item) ? valueOfItem(ctx, item) : Value();
}
Value isNewDoc(Context &ctx, const Value *, uint32_t) {
    return Value::boolean(ctx.doc().noteId() == 0);
}

}  // namespace

void addDocumentBuiltins(BuiltinTable &t) {
    t[static_cast<uint8_t>(Fn::Created)] = created;
    t[static_cast<uint8_t>(Fn::Modified)] = modified;
    t[static_cast<uint8_t>(Fn::DocumentUniqueID)] = documentUniqueId;
    t[static_cast<uint8_t>(Fn::NoteID)] = noteId;
    t[static_cast<uint8_t>(Fn::ReplicaID)] = replicaId;
    t[static_cast<uint8_t>(Fn::DocNumber)] = docNumber;
    t[static_cast<uint8_t>(Fn::DocChildren)] = docChildren;
    t[static_cast<uint8_t>(Fn::DocDescendants)] = docDescendants;
    t[static_cast<uint8_t>(Fn::IsResponseDoc)] = isResponse;
    t[static_cast<uint8_t>(Fn::AllChildren)] = allResponses;
    t[static_cast<uint8_t>(Fn::AllDescendants)] = allResponses;
    t[static_cast<uint8_t>(Fn::DeleteDocument)] = deleteDocument;
    t[static_cast<uint8_t>(Fn::DeleteField)] = deleteField;
    t[static_cast<uint8_t>(Fn::GetField)] = getField;
    t[static_cast<uint8_t>(Fn::IsNewDoc)] = isNewDoc;
}

}  // namespace vantra::formula
