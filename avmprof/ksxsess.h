// One session object per engine instance: it owns the instance's Documentprofile objects and
// goes, with them, when the engine ends the instance.
#pragma once

#include "ksxbase.h"

class KSXKsiSession : public KSXBase {
public:
    explicit KSXKsiSession(KSsKsxInstance *instance);
    ~KSXKsiSession() override;

    uint16_t KSXGetProp(KSADTINSTDESC *descriptor, KSADTMSGPROP *message) override;
    uint16_t KSXSetProp(KSADTINSTDESC *descriptor, KSADTMSGPROP *message) override;
    uint16_t KSXDispatchMethod(KSADTMSGMETHOD *message) override;

    void KSXAddToDocumentProfileList(KSXBase *object);
    void KSXRemoveFromDocumentProfileList(KSXBase *object);
    KSXBase *DocumentProfiles() const { return documentProfiles_; }

private:
    KSXBase *documentProfiles_ = nullptr;
};

// The process's sessions, newest first.
extern KSXBase *gListHead;

KSXKsiSession *KSXCreateKSISession(KSsKsxInstance *instance);
void KSXDeleteKSISession(KSXKsiSession *session);
extern "C"
#if defined(_WIN32)
    __declspec(dllexport)
#else
    __attribute__((visibility("default")))
#endif
    KSXBase *KSXFindSession(KSsKsxInstance *instance, KSXOBJTYPE type);
void KSXAddSession(KSXBase *session);
void KSXRemoveSession(KSXBase *session);
void TerminateKSISession(KSsKsxInstance *instance);
