// Documentprofile objects.
#include "document.h"

#include <cstring>

#include "ksxapplx.h"
#include "ksxargs.h"
#include "ksxcomm.h"

namespace {
constexpr int16_t N_DOCUMENTPROFILE_NEW_ARGS = 4;  // the object and three texts
constexpr uint32_t kLibraryVersion = 0x45005;
}  // namespace

DocumentProfile::DocumentProfile(KSXKsiSession *session, KSADTMSGCREATE *message)
    : DocumentProfile(session, message, KSX_CLASS_DOCUMENTPROFILE) {}

// session_ and container_ are the same session. The members are set before construct runs, because
// it needs both the instance and the container.
DocumentProfile::DocumentProfile(KSXKsiSession *session, KSADTMSGCREATE *message, uint16_t classId)
    : KSXBase("AppDocumentProfile", session != nullptr ? session->KSXGetInstance() : nullptr, classId),
      session_(session),
      container_(session) {
    construct(message);
}

// The copy includes the terminator and lives in the instance's memory until the destructor frees
// it; null means that memory could not be had.
char *DocumentProfile::copyText(const char *text) {
    const std::size_t length = std::strlen(text);
    auto *copy = static_cast<char *>(KSXAllocate(KSXGetInstance(), length + 1));
    if (copy != nullptr) std::memcpy(copy, text, length + 1);
    return copy;
}

// An early return leaves an object with an error code, state 0 and the names copied so far, which
// the destructor frees. Such an object has not been added to the session's list.
void DocumentProfile::construct(KSADTMSGCREATE *message) {
    KSX_ASSERT(container_ != nullptr);
    KSXArgs args(message, KSXGetInstance());
    // The constant counts the object as well, nArg() only the texts, so 4 - 1 = 3 are expected,
    // numbered from 1.
    KSX_ASSERT(args.nArg() == N_DOCUMENTPROFILE_NEW_ARGS - 1);
    const char *subform = args.nArg() >= 1 ? args.getArg(1)->getPltString() : nullptr;
    const char *server = args.nArg() >= 2 ? args.getArg(2)->getPltString() : nullptr;
    const char *database = args.nArg() >= 3 ? args.getArg(3)->getPltString() : nullptr;

    if (subform == nullptr || subform[0] == '\0') return KSXSetErrorCode(ERR_AVMPROF_NO_OBJECT);
    if ((subformName_ = copyText(subform)) == nullptr) return KSXSetErrorCode(KSX_NAME_NO_MEMORY);
    // Unlike the subform and the database, the server may be an empty text; only a missing one is
    // refused.
    if (server == nullptr) return KSXSetErrorCode(ERR_AVMPROF_NO_OBJECT);
    if ((serverName_ = copyText(server)) == nullptr) return KSXSetErrorCode(KSX_NAME_NO_MEMORY);
    if (database == nullptr || database[0] == '\0') return KSXSetErrorCode(ERR_AVMPROF_NO_OBJECT);
    if ((databaseName_ = copyText(database)) == nullptr) return KSXSetErrorCode(KSX_NAME_NO_MEMORY);

    fieldCount_ = 0;
    state_ = 0;
    InitAttributes(KSXGetInstance());
    // The object is listed even when the database could not be read, since that shows in State and
    // is not an error code.
    container_->KSXAddToDocumentProfileList(this);
}

// The library is started and ended around the reading: no database stays open while the object
// lives.
void DocumentProfile::InitAttributes(KSsKsxInstance *instance) {
    state_ = 0;
    attributes_ = nullptr;
    ZKHANDLE database = 0;
    ZKSTATUS status = _ZKInit(kLibraryVersion, ZKINITF_NO_KVAPI, 0, nullptr);
    if (status == ZKSUCCESS) {
#if defined(_WIN32)
        // The script's database name is in the machine's character set; paths are KMBCS.
        const std::size_t length = std::strlen(databaseName_);
        auto *path = static_cast<char *>(KSXAllocate(instance, length * 2 + 1));
        if (path == nullptr) {
            // Lack of memory is turned into a status so that it takes the same way out as a failed
            // open.
            status = ZKFAIL_OUT_OF_MEMORY;
        } else {
            uint32_t written = 0;
            if (ZKTranslate(0, static_cast<uint32_t>(length), databaseName_,
                            static_cast<uint32_t>(length * 2), path, &written) != ZKSUCCESS)
                written = 0;
            path[written] = '\0';
            status = ZKDatabaseOpen(serverName_, path, 0, &database);
            KSXFree(instance, path);
        }
#else
        status = ZKDatabaseOpen(serverName_, databaseName_, 0, &database);
#endif
    }
    if (status != ZKSUCCESS || database == 0) {
        state_ = 0;
        ZKTerm(ZKTERMF_NO_KVAPI);
        return;
    }
    // The fields must be read while the database is open. Afterwards attributes_ answers from its
    // own copies. A subform that does not exist still gives state 1, with 0 fields.
    attributes_ = KSXNew<CAttributes>(instance, subformName_, database, instance);
    if (attributes_ != nullptr) {
        state_ = 1;
        fieldCount_ = static_cast<int16_t>(attributes_->FieldCount());
    }
    // The database is closed before the library is ended, since its handle belongs to the running
    // library.
    ZKDatabaseClose(database, 0);
    ZKTerm(ZKTERMF_NO_KVAPI);
}

DocumentProfile::~DocumentProfile() {
    KSsKsxInstance *instance = KSXGetInstance();
    KSXDelete(instance, attributes_);
    attributes_ = nullptr;
    KSXFree(instance, subformName_);
    KSXFree(instance, serverName_);
    KSXFree(instance, databaseName_);
    subformName_ = serverName_ = databaseName_ = nullptr;
    // This runs for objects that construct gave up on as well, so the session's removal has to
    // cope with an object it never listed.
    if (container_ != nullptr) container_->KSXRemoveFromDocumentProfileList(this);
}

uint16_t DocumentProfile::KSXEventHandler(uint32_t, uint32_t, void *) {
    return 0;
}

uint32_t DocumentProfile::KSXBaseEventOf(uint32_t) {
    return 0;
}

// Both properties are 16-bit values and share one way out: the bytes are copied into the message's
// data area and marked as KSVT_SHORT.
uint16_t DocumentProfile::KSXGetProp(KSADTINSTDESC *, KSADTMSGPROP *message) {
    int16_t value = 0;
    if (message->propertyId == ID_FIELDCOUNT)
        value = fieldCount_;
    else if (message->propertyId == ID_STATE)
        value = state_;
    else {
        // The negated text is always false, so the assertion fails and shows it; where assertions
        // are off, the return value reports the unknown property.
        KSX_ASSERT(!"unknown property");
        return KSX_NOT_SUPPORTED;
    }
    std::memcpy(&message->value->data, &value, sizeof value);
    message->value->type = KSVT_SHORT;
    return 0;
}

uint16_t DocumentProfile::KSXSetProp(KSADTINSTDESC *, KSADTMSGPROP *message) {
    // Both properties are read-only: a script's write changes nothing.
    if (message->propertyId == ID_FIELDCOUNT || message->propertyId == ID_STATE) return 0;
    KSX_ASSERT(!"unknown property");
    return KSX_NOT_SUPPORTED;
}

// An object that could not read its database still answers each known method, with an empty text
// or 0 according to the method's result type, so a script need not check State first.
uint16_t DocumentProfile::KSXDispatchMethod(KSADTMSGMETHOD *message) {
    KSXArgs args(message, FUNCTION, KSXGetInstance());
    const uint32_t id = message->methodId;
    // The check relies on the method ids forming one unbroken range. A method added inside it
    // needs its own case below, or it would be answered as Keywordvalue; one added outside it is
    // refused here.
    if (id < ID_ISFIELDREQUIRED || id > ID_KEYWORDVALUE) {
        KSX_ASSERT(!"unknown method");
        return KSX_METHOD_UNKNOWN;
    }
    const bool textResult = id == ID_FIELDNAME || id == ID_DEFAULTVALUE || id == ID_KEYWORDVALUE;
    if (state_ == 0 || attributes_ == nullptr) {
        if (textResult)
            args.setRetVal("");
        else
            args.setRetVal(static_cast<int16_t>(0));
        return 0;
    }
    // The script's index counts from 0 over the kept fields. FieldAt never returns null, so the
    // cases below use the field unchecked.
    const CFieldInfo *field = attributes_->FieldAt(args.getArg(1)->getShort());
    switch (id) {
    case ID_ISFIELDREQUIRED: args.setRetVal(static_cast<int16_t>(field->IsRequired())); break;
    case ID_USENAMES: args.setRetVal(static_cast<int16_t>(field->UseNames())); break;
    case ID_FIELDTYPE: args.setRetVal(static_cast<int16_t>(field->FieldType())); break;
    case ID_ALLOWNEWKEYWORDS: args.setRetVal(static_cast<int16_t>(field->AllowNew())); break;
    case ID_KEYWORDCOUNT: args.setRetVal(static_cast<int16_t>(field->KeywordCount())); break;
    case ID_FIELDNAME: {
        char name[KSX_FIELD_NAME_ROOM];
        // The whole room is copied, not just the text, so this buffer and the field's name_ must
        // keep the same size. The same holds for the default value below.
        std::memcpy(name, field->FieldName(), sizeof name);
        args.setRetVal(name);
        break;
    }
    case ID_DEFAULTVALUE: {
        char value[KSX_VALUE_ROOM];
        std::memcpy(value, field->DefaultValue(), sizeof value);
        args.setRetVal(value);
        break;
    }
    // Only ID_KEYWORDVALUE gets here. The buffer starts zeroed and strncpy leaves its last byte
    // alone, so the text is always terminated; a missing keyword gives the empty text.
    default: {
        const char *keyword = field->KeywordValue(args.getArg(2)->getShort());
        char value[KSX_VALUE_ROOM] = "";
        if (keyword != nullptr) std::strncpy(value, keyword, sizeof value - 1);
        args.setRetVal(value);
        break;
    }
    }
    return 0;
}
