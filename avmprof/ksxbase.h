// The base of every object the extension hands to the engine: the engine's object interface,
// reference counting, intrusive lists, allocation from the engine's memory, and the default
// answer to every per-object request.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vantra/vscript.h"

// The engine's object interface.
class IKsiADTControl {
public:
    virtual uint32_t GetInterface(const KSGUID *id, void **out) = 0;
    virtual int32_t AddRef() = 0;
    virtual int32_t DropRef() = 0;
    virtual uint16_t ClassControl(KSsKsxInstance *instance, uint32_t message,
                                  KSADTINSTDESC *descriptor, KSADTMSGPARAM parameter) = 0;

protected:
    ~IKsiADTControl() = default;
};

extern const KSGUID KVLLID_IKsiADTControl;

// Object types: ordinary, session, and objects the engine is not told about when they go.
enum KSXOBJTYPE : uint32_t { KSXOBJ_ORDINARY = 0, KSXOBJ_SESSION = 1, KSXOBJ_UNREPORTED = 2 };

// Status of requests a class does not serve.
constexpr uint16_t KSX_NOT_SUPPORTED = 18;

class KSXBase : public IKsiADTControl {
public:
    KSXBase(const char *name, KSsKsxInstance *instance, uint16_t classId);
    virtual ~KSXBase();
    KSXBase(const KSXBase &) = delete;
    KSXBase &operator=(const KSXBase &) = delete;

    // Objects live in the engine's memory: a header holding the instance, then the object.
    static void *operator new(std::size_t size, KSsKsxInstance *instance) noexcept;
    static void operator delete(void *object) noexcept;
    static void operator delete(void *object, KSsKsxInstance *instance) noexcept;

    uint32_t GetInterface(const KSGUID *id, void **out) override;
    int32_t AddRef() override;
    int32_t DropRef() override;
    uint16_t ClassControl(KSsKsxInstance *instance, uint32_t message, KSADTINSTDESC *descriptor,
                          KSADTMSGPARAM parameter) override;

    virtual uint16_t KSXEventHandler(uint32_t eventId, uint32_t flag, void *value);
    virtual uint32_t KSXBaseEventOf(uint32_t eventId);
    virtual uint16_t KSXClassControl(uint32_t message, KSADTINSTDESC *descriptor, KSADTMSGPARAM parameter);
    virtual uint16_t KSXGetProp(KSADTINSTDESC *descriptor, KSADTMSGPROP *message);
    virtual uint16_t KSXSetProp(KSADTINSTDESC *descriptor, KSADTMSGPROP *message);
    virtual uint16_t KSXDispatchMethod(KSADTMSGMETHOD *message) = 0;
    virtual uint16_t KSXQueryBindMember(KSADTMSGPARAM parameter);
    virtual uint16_t KSXEnumMemberBegin(KSsKsxInstance *instance, KSADTMSGPARAM parameter);
    virtual uint16_t KSXEnumMemberNext(KSsKsxInstance *instance, KSADTMSGPARAM parameter);
    virtual uint16_t KSXEnumMemberEnd(KSsKsxInstance *instance, KSADTMSGPARAM parameter);
    virtual uint16_t KSXCollectOpen(KSADTMSGPARAM parameter);
    virtual uint16_t KSXCollectItem(KSADTMSGPARAM parameter);
    virtual uint16_t KSXCollectNext(KSADTMSGPARAM parameter);
    virtual uint16_t KSXCollectClose(KSADTMSGPARAM parameter);

    void *GetInterfacePtr() { return static_cast<IKsiADTControl *>(this); }
    static KSXBase *FromInterfacePtr(void *pointer) {
        return static_cast<KSXBase *>(static_cast<IKsiADTControl *>(pointer));
    }
    KSXBase *GetNext() const { return next_; }
    KSXBase *GetPrevious() const { return previous_; }
    KSXOBJTYPE KSXGetObjectType() const { return objectType_; }
    void KSXSetObjectType(KSXOBJTYPE type) { objectType_ = type; }
    KSsKsxInstance *KSXGetInstance() const { return instance_; }
    bool InDestructor() const { return inDestructor_ != 0; }
    uint16_t &KSXGetClassIDRef() { return classId_; }
    uint16_t KSXGetErrorCode() const { return errorCode_; }
    int32_t RefCount() const { return refCount_; }
    uint16_t EventMask() const { return eventMask_; }
    const char *Name() const { return name_; }

    void KSXEventHook(uint32_t bit);
    void KSXEventRemove(uint32_t bit);

    // Intrusive lists: the object is a node.
    void AddToTail(KSXBase *node);
    void AddBefore(KSXBase *node);
    void AddAfter(KSXBase *node);
    void AddListAfter(KSXBase *first, KSXBase *last);
    void RemoveNode();
    void DestroyNode();
    int32_t CountNodes() const;

    // Raises the error of `number` from the error table through the engine; 0.
    uint16_t KSXRaiseError(uint16_t number, const char *text1 = nullptr, const char *text2 = nullptr);

protected:
    void KSXSetErrorCode(uint16_t code) { errorCode_ = code; }

private:
    KSXBase *next_ = nullptr;
    KSXBase *previous_ = nullptr;
    int32_t refCount_ = 0;
    KSXCLASSCONTROL classControl_ = nullptr;
    uint16_t eventMask_ = 0;
    uint16_t inDestructor_ = 0;
    KSXOBJTYPE objectType_ = KSXOBJ_ORDINARY;
    KSsKsxInstance *instance_ = nullptr;
    char *name_ = nullptr;
    uint16_t errorCode_ = 0;
    uint16_t classId_ = 0;
};

// Runs the object's destructor and gives its memory back to the engine; none is ignored.
void KSXDestroy(KSXBase *object);

// Lists reached through their first node or a head pointer.
void KSXDeleteList(KSXBase *first);
void KSXAddToList(KSXBase *node, KSXBase *&head);
void KSXRemoveFromList(KSXBase *node, KSXBase *&head);

// Memory from the instance's memory service.
void *KSXAllocate(KSsKsxInstance *instance, std::size_t size);
void KSXFree(KSsKsxInstance *instance, void *block);

// Small utilities.
int16_t KSXMinimums(int16_t a, int16_t b);
int16_t KSXMaximums(int16_t a, int16_t b);
namespace ksx {
int stricmp(const char *a, const char *b);  // -1, 0 or 1, letter case aside
}
struct KSXPROPNODE {
    KSXPROPNODE *next;
    uintptr_t value;
    uint32_t id;
};
KSXPROPNODE *FindPropById(KSXPROPNODE *list, uint32_t id);
