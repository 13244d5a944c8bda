// The script class "Documentprofile": the editable fields of one subform of a database, read
// when the script creates the object; the database is open only while they are read.
#pragma once

#include "avmattr.h"
#include "ksxbase.h"
#include "ksxsess.h"

// Error codes the object keeps.
constexpr uint16_t KSX_NAME_NO_MEMORY = 7;
constexpr uint16_t KSX_METHOD_UNKNOWN = 35;

class DocumentProfile : public KSXBase {
public:
    DocumentProfile(KSXKsiSession *session, KSADTMSGCREATE *message);
    DocumentProfile(KSXKsiSession *session, KSADTMSGCREATE *message, uint16_t classId);
    ~DocumentProfile() override;

    uint16_t KSXEventHandler(uint32_t eventId, uint32_t flag, void *value) override;
    uint32_t KSXBaseEventOf(uint32_t eventId) override;
    uint16_t KSXGetProp(KSADTINSTDESC *descriptor, KSADTMSGPROP *message) override;
    uint16_t KSXSetProp(KSADTINSTDESC *descriptor, KSADTMSGPROP *message) override;
    uint16_t KSXDispatchMethod(KSADTMSGMETHOD *message) override;

    int16_t FieldCount() const { return fieldCount_; }
    int16_t State() const { return state_; }

private:
    void construct(KSADTMSGCREATE *message);
    void InitAttributes(KSsKsxInstance *instance);
    char *copyText(const char *text);

    KSXKsiSession *session_ = nullptr;
    char *subformName_ = nullptr;
    char *serverName_ = nullptr;
    char *databaseName_ = nullptr;
    CAttributes *attributes_ = nullptr;
    int16_t fieldCount_ = 0;
    int16_t state_ = 0;
    KSXKsiSession *container_ = nullptr;
};
