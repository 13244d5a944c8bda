/*
 * Knows which items each kind of transaction request must carry and checks a set of held items
 * against that. The constant tables pair item names with value kinds, and kTransTypes ties each
 * request name to its table. A caller gets a type from findTransType or transTypes and passes it
 * with the held items to transItemProblems, which runs checkItem for each required item and
 * collects readable complaints. Item and request names are looked up without regard to case, and
 * nothing here changes at run time.
 */
#include "trans_types.h"

#include <strings.h>

namespace vtool {

namespace {

using V = TransValue;

// The review and approval steps name their draft and its status document alike.
constexpr TransItem kTransDraftItems[] = {{"DraftUnid", V::Text},
                                          {"StatusDocCreationServer", V::Text},
                                          {"ReplicaID", V::Text},
                                          {"RequestDate", V::Time}};
// The draft items with the reviewer added. The order of a table is the order in which its problems
// are reported.
constexpr TransItem kTransCompleteReview[] = {{"Reviewer", V::Text},
                                              {"DraftUnid", V::Text},
                                              {"StatusDocCreationServer", V::Text},
                                              {"ReplicaID", V::Text},
                                              {"RequestDate", V::Time}};
// "Comment" is required like the rest, but an empty one passes, since checkItem looks at the name
// and kind of an item and not at its text.
constexpr TransItem kTransCompleteApproval[] = {
    {"Approver", V::Text},  {"DraftUnid", V::Text},   {"StatusDocCreationServer", V::Text},
    {"ReplicaID", V::Text}, {"RequestDate", V::Time}, {"Action", V::Text},
    {"Comment", V::Text}};
// The draft items plus a list. A single reviewer held as plain text is accepted, because checkItem
// reads a text as a list of one.
constexpr TransItem kTransUpdateReviewers[] = {{"DraftUnid", V::Text},
                                               {"StatusDocCreationServer", V::Text},
                                               {"ReplicaID", V::Text},
                                               {"RequestDate", V::Time},
                                               {"ReviewerList", V::TextList}};
// Differs from the reviewers' table only in the name of its list.
constexpr TransItem kTransUpdateApprovers[] = {{"DraftUnid", V::Text},
                                               {"StatusDocCreationServer", V::Text},
                                               {"ReplicaID", V::Text},
                                               {"RequestDate", V::Time},
                                               {"ApproverList", V::TextList}};
// The two kinds are not interchangeable: "StringReplicaID" may be held as a text or a list, while
// "TargetDatabase" held as a list is reported.
constexpr TransItem kTransCreateReplica[] = {{"TargetDatabase", V::Text},
                                             {"StringReplicaID", V::TextList}};
constexpr TransItem kTransDeleteReplica[] = {{"DeleteDatabaseList", V::TextList}};
// The thresholds are numbers, but the "Use..." items beside them are texts. Each threshold is
// required whatever its "Use..." item says, as no condition links the two.
constexpr TransItem kTransUpdateFileCabinet[] = {{"BinderDBReplicaID", V::Text},
                                                 {"AllowableDocTypeList", V::TextList},
                                                 {"AllowableBinderTypeList", V::TextList},
                                                 {"FCDefaultBinderAccess", V::Text},
                                                 {"FCDefaultDocAccess", V::Text},
                                                 {"FCAuthors", V::TextList},
                                                 {"FCReaders", V::TextList},
                                                 {"FCManagers", V::TextList},
                                                 {"UseMultipleDbs", V::Text},
                                                 {"UseBinderThreshold", V::Text},
                                                 {"BinderThreshold", V::Number},
                                                 {"UseDocThreshold", V::Text},
                                                 {"DocThreshold", V::Number},
                                                 {"UseSizeThreshold", V::Text},
                                                 {"SizeThreshold", V::Number},
                                                 {"DefaultDocType", V::Text},
                                                 {"DefaultBinderType", V::Text}};
// Belongs to the request named "DeleteFileCabinetReplica"; the table's own name is shorter.
constexpr TransItem kTransDeleteFileCabinet[] = {{"ReplicaID", V::Text}};
// Only the two "ListOf..." items are lists. "IsMaster" is a text, so a number held under that name
// is reported as the wrong kind.
constexpr TransItem kTransCreateServerProfile[] = {{"ReplicaID", V::Text},
                                                   {"Server", V::Text},
                                                   {"HomeServer", V::Text},
                                                   {"HomeLibraryPath", V::Text},
                                                   {"IsMaster", V::Text},
                                                   {"CurrDocDBPath", V::Text},
                                                   {"ListOfDocReplicas", V::TextList},
                                                   {"DefaultDocDB", V::Text},
                                                   {"BinderDbPath", V::Text},
                                                   {"SaveOptions", V::Text},
                                                   {"PreventCheckouts", V::Text},
                                                   {"MailWhenComplete", V::Text},
                                                   {"CheckoutOption", V::Text},
                                                   {"ListOfDocDBs", V::TextList}};
// Needs just the two items that also open the table for creating a profile.
constexpr TransItem kTransDeleteServerProfile[] = {{"ReplicaID", V::Text}, {"Server", V::Text}};
// Not the whole requirement: transItemProblems adds further items that depend on the text of
// "ObjectType". The "LastMod..." items must be real time items; a date written as text does not
// fit.
constexpr TransItem kTransCheckout[] = {
    {"ObjectType", V::Text},         {"TargetReplicaId", V::Text},    {"CheckoutServer", V::Text},
    {"ProvisionalWIPUNID", V::Text}, {"EMailStatus", V::Text},        {"EMailAddress", V::Text},
    {"HomeLibraryServer", V::Text},  {"CheckoutDocUNID", V::Text},    {"LastModDate", V::Time},
    {"LastModAccess", V::Time},      {"LastModProfile", V::Time},     {"LastModContent", V::Time},
    {"CurrentDocUNID", V::Text},     {"CurrentDocVersion", V::Number}};
// "LockAuthors" is a single text here, so a list under that name is reported, unlike the author
// list of a file cabinet.
constexpr TransItem kTransUpdateLockStatus[] = {{"LockReplicaId", V::Text},
                                                {"LockDocUNID", V::Text},
                                                {"LockAuthors", V::Text},
                                                {"LockStatus", V::Text}};
constexpr TransItem kTransMakeResponse[] = {
    {"TargetReplicaId", V::Text}, {"ChildUNID", V::Text}, {"ParentUNID", V::Text}};
// "Entries" may be one text or a list; the other three must be plain texts.
constexpr TransItem kTransLogActivity[] = {{"TargetReplicaId", V::Text},
                                           {"ObjectType", V::Text},
                                           {"ID", V::Text},
                                           {"Entries", V::TextList}};
// "RequestDate" is a time item here as in the review and approval tables.
constexpr TransItem kTransUpdateStatusDoc[] = {{"ReplicaID", V::Text},
                                               {"DocID", V::Text},
                                               {"State", V::Text},
                                               {"RequestDate", V::Time},
                                               {"UpdateType", V::Text}};
constexpr TransItem kTransUpdateNavDoc[] = {{"LibraryServer", V::Text},
                                            {"LibraryReplicaId", V::Text},
                                            {"FilecabUNID", V::Text},
                                            {"FilecabServer", V::Text}};
constexpr TransItem kTransCopyFile[] = {{"FileName", V::Text}, {"FilePath", V::Text}};

// A new request type needs a table above and a row here; findTransType and transTypes both read
// this array. Names must differ by more than case, because the lookup returns the first match. The
// two cancel requests share kTransDraftItems, so a change to that table alters both.
constexpr TransType kTransTypes[] = {
    {"CreateReplica", kTransCreateReplica},
    {"DeleteReplica", kTransDeleteReplica},
    {"UpdateFileCabinet", kTransUpdateFileCabinet},
    {"CreateServerProfile", kTransCreateServerProfile},
    {"Checkout", kTransCheckout},
    {"UpdateLockStatus", kTransUpdateLockStatus},
    {"CopyFile", kTransCopyFile},
    {"DeleteServerProfile", kTransDeleteServerProfile},
    {"UpdateNavDoc", kTransUpdateNavDoc},
    {"LogActivity", kTransLogActivity},
    {"MakeResponse", kTransMakeResponse},
    {"DeleteFileCabinetReplica", kTransDeleteFileCabinet},
    {"CompleteReview", kTransCompleteReview},
    {"CancelReview", kTransDraftItems},
    {"CompleteApproval", kTransCompleteApproval},
    {"CancelApproval", kTransDraftItems},
    {"UpdateStatusDoc", kTransUpdateStatusDoc},
    {"UpdateReviewers", kTransUpdateReviewers},
    {"UpdateApprovers", kTransUpdateApprovers},
};

// The words used in the messages of checkItem. Time is handled by the default branch, so a kind
// added later would also read as "time" until it gets its own case.
const char *valueWord(TransValue value) {
    switch (value) {
        case V::Text:
            return "text";
        case V::TextList:
            return "textlist";
        case V::Number:
            return "number";
        default:
            return "time";
    }
}

// If a name occurs twice, the first item decides. The pointer leads into `items` and holds only
// while that vector is unchanged.
const HeldItem *heldItem(const std::vector<HeldItem> &items, const char *name) {
    for (const HeldItem &item : items)
        if (strcasecmp(item.name.c_str(), name) == 0) return &item;
    return nullptr;
}

// A required item held, of a kind that reads as the one wanted (a text reads as a list of one).
void checkItem(const std::vector<HeldItem> &items, const TransItem &wanted,
               std::vector<std::string> &problems) {
    const HeldItem *held = heldItem(items, wanted.name);
    if (held == nullptr) {
        // A missing "Reviewer" gives "lacks Reviewer (text)". The return matters, as the kind
        // check below reads through `held`.
        problems.push_back(std::string("lacks ") + wanted.name + " (" + valueWord(wanted.value) +
                           ")");
        return;
    }
    // The widening goes one way. "ReviewerList" held as a text fits, but "Reviewer" held as a list
    // gives "Reviewer is a textlist item where a text is read".
    const bool fits =
        held->value == wanted.value || (wanted.value == V::TextList && held->value == V::Text);
    if (!fits)
        problems.push_back(std::string(wanted.name) + " is a " + valueWord(held->value) +
                           " item where a " + valueWord(wanted.value) + " is read");
}

}  // namespace

// The span covers a constant array, so it stays valid for the whole run.
std::span<const TransType> transTypes() {
    return kTransTypes;
}

// "checkout" finds "Checkout". The result points into the constant table and needs no release; it
// is null for an unknown name, which the caller must test before calling transItemProblems.
const TransType *findTransType(const std::string &name) {
    for (const TransType &type : kTransTypes)
        if (strcasecmp(type.name, name.c_str()) == 0) return &type;
    return nullptr;
}

// An empty result means that all required items are held in a fitting kind. Checking goes on after
// a problem so that the caller can show them all at once, and held items that the type does not
// ask for are ignored.
std::vector<std::string> transItemProblems(const TransType &type,
                                           const std::vector<HeldItem> &items) {
    std::vector<std::string> problems;
    for (const TransItem &wanted : type.required) checkItem(items, wanted, problems);
    // A checkout names its master by DocID and version type for a document, else by BinderID.
    if (std::string(type.name) == "Checkout") {
        // Without an "ObjectType" the loop above has already reported it; the null test then leads
        // to the "BinderID" branch, so such a request that also lacks "BinderID" gets two
        // complaints. A value of "document" counts as "Document".
        const HeldItem *objectType = heldItem(items, "ObjectType");
        const bool document =
            objectType != nullptr && strcasecmp(objectType->text.c_str(), "Document") == 0;
        if (document) {
            checkItem(items, {"DocID", V::Text}, problems);
            // The capitals make no difference to the lookup, but the message shows the name as
            // written here.
            checkItem(items, {"CURRENTDOCVERTYPE", V::Text}, problems);
        } else {
            checkItem(items, {"BinderID", V::Text}, problems);
        }
    }
    return problems;
}

}  // namespace vtool
