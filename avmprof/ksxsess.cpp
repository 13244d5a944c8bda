// Sessions.
#include "ksxsess.h"

#include "ksxapplx.h"

// Head of the list of all sessions, newest first; null when there are none.
KSXBase *gListHead = nullptr;

KSXKsiSession::KSXKsiSession(KSsKsxInstance *instance)
    : KSXBase("avmprof", instance, KSX_CLASS_SESSION) {
    // KSXFindSession compares this type, so it is set before the session joins the list.
    KSXSetObjectType(KSXOBJ_SESSION);
    KSXAddSession(this);
}

KSXKsiSession::~KSXKsiSession() {
    // Each Documentprofile object takes itself off the list as it goes.
    KSXDeleteList(documentProfiles_);
    documentProfiles_ = nullptr;
    // Comes last, so KSXFindSession can still find the session while its objects are being
    // deleted.
    KSXRemoveSession(this);
}

uint16_t KSXKsiSession::KSXGetProp(KSADTINSTDESC *, KSADTMSGPROP *) { return 0; }
uint16_t KSXKsiSession::KSXSetProp(KSADTINSTDESC *, KSADTMSGPROP *) { return 0; }
uint16_t KSXKsiSession::KSXDispatchMethod(KSADTMSGMETHOD *) { return 0; }

void KSXKsiSession::KSXAddToDocumentProfileList(KSXBase *object) {
    KSXAddToList(object, documentProfiles_);
}

void KSXKsiSession::KSXRemoveFromDocumentProfileList(KSXBase *object) {
    KSXRemoveFromList(object, documentProfiles_);
}

KSXKsiSession *KSXCreateKSISession(KSsKsxInstance *instance) {
    // The constructor links the session into the list, so it can be found later without this
    // result.
    return new (instance) KSXKsiSession(instance);
}

void KSXDeleteKSISession(KSXKsiSession *session) {
    KSXDestroy(session);
}

extern "C" KSXBase *KSXFindSession(KSsKsxInstance *instance, KSXOBJTYPE type) {
    if (instance == nullptr) return gListHead;
    for (KSXBase *session = gListHead; session != nullptr; session = session->GetNext())
        if (session->KSXGetInstance() == instance && session->KSXGetObjectType() == type) return session;
    return nullptr;
}

void KSXAddSession(KSXBase *session) {
    // The first session has no neighbour to be linked to.
    if (gListHead != nullptr) gListHead->AddBefore(session);
    gListHead = session;
}

void KSXRemoveSession(KSXBase *session) {
    // The head moves on before RemoveNode, while the session's link to its successor is still
    // intact.
    if (gListHead == session) gListHead = session->GetNext();
    session->RemoveNode();
}

void TerminateKSISession(KSsKsxInstance *instance) {
    KSXDeleteKSISession(static_cast<KSXKsiSession *>(KSXFindSession(instance, KSXOBJ_SESSION)));
}
