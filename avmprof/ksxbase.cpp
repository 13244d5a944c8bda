// The extension's object base.
#include "ksxbase.h"

#include <cstring>

#include "ksxapplx.h"
#include "ksxcomm.h"

// Implements the object base: allocation from the engine's memory, reference counts, the interface
// query, list links, and default answers to requests. Each object and each name copy is preceded
// by a header naming its instance, because the destructor clears instance_ before the memory is
// released. Destruction first reports the object to the engine, then frees the name and leaves any
// list, and finally operator delete returns the block. Reference counts are only kept here;
// reaching zero destroys nothing.
const KSGUID KVLLID_IKsiADTControl = {0x6D4E7400, 0x7C2A, 0x1F08,
                                      {0xA6, 0xE4, 0x3B, 0x9D, 0x0C, 0x8E, 0x7F, 0x61}};

namespace {
// Every block the base takes from the engine starts with the instance it came from, in a header
// as wide as the strictest alignment so that the object behind it is aligned for anything.
constexpr std::size_t kObjectHeader = alignof(std::max_align_t);
// The pointer is copied into the header, so a header narrower than a pointer would let it run into
// the object.
static_assert(kObjectHeader >= sizeof(KSsKsxInstance *));

KSsKsxInstance *ownerOf(const void *object, std::size_t header) {
    KSsKsxInstance *instance = nullptr;
    std::memcpy(&instance, static_cast<const char *>(object) - header, sizeof instance);
    return instance;
}
}  // namespace

// Returns null if any link of the chain from instance to memory service is missing, so callers
// have one failure value to test.
void *KSXAllocate(KSsKsxInstance *instance, std::size_t size) {
    if (instance == nullptr || instance->context == nullptr || instance->context->memory == nullptr)
        return nullptr;
    KSMEMORYSERVICE *memory = instance->context->memory;
    return memory->allocate(memory, 0, size, 0);
}

void KSXFree(KSsKsxInstance *instance, void *block) {
    if (instance == nullptr || block == nullptr) return;
    KSMEMORYSERVICE *memory = instance->context->memory;
    memory->release(memory, block);
}

// Being noexcept, a null result makes the new expression skip the constructor and yield null,
// which is how a missing instance or exhausted memory reaches the caller.
void *KSXBase::operator new(std::size_t size, KSsKsxInstance *instance) noexcept {
    if (instance == nullptr) return nullptr;
    auto *block = static_cast<char *>(KSXAllocate(instance, size + kObjectHeader));
    if (block == nullptr) return nullptr;
    std::memcpy(block, &instance, sizeof instance);
    return block + kObjectHeader;
}

void KSXBase::operator delete(void *object) noexcept {
    if (object == nullptr) return;
    // The header lies in front of the object, so it still holds the instance after the destructor
    // has set the member to null.
    KSsKsxInstance *instance = ownerOf(object, kObjectHeader);
    KSX_ASSERT(instance != nullptr);
    if (instance == nullptr) return;
    KSXFree(instance, static_cast<char *>(object) - kObjectHeader);
}

// The language calls this form if a constructor throws after the matching new; the header is
// already written by then, so the ordinary release works.
void KSXBase::operator delete(void *object, KSsKsxInstance *) noexcept {
    KSXBase::operator delete(object);
}

// The virtual destructor makes this run the derived destructor first, then the base's, then the
// base's operator delete.
void KSXDestroy(KSXBase *object) {
    delete object;
}

KSXBase::KSXBase(const char *name, KSsKsxInstance *instance, uint16_t classId)
    : classControl_(::KSXClassControl), instance_(instance), classId_(classId) {
    if (name != nullptr && name[0] != '\0' && instance != nullptr) {
        const std::size_t length = std::strlen(name);
        // Room for the instance pointer, the text and its terminator: "node" takes 5 bytes plus
        // the pointer. If this fails the object simply has no name.
        auto *copy = static_cast<char *>(KSXAllocate(instance, length + 1 + sizeof(KSsKsxInstance *)));
        KSX_ASSERT(copy != nullptr);
        if (copy != nullptr) {
            std::memcpy(copy, &instance, sizeof instance);
            std::memcpy(copy + sizeof instance, name, length + 1);
            name_ = copy + sizeof instance;
        }
    }
}

KSXBase::~KSXBase() {
    inDestructor_ = 1;
    // The report needs a live instance_, so it comes before the member is cleared; objects of type
    // KSXOBJ_UNREPORTED skip it.
    if (objectType_ != KSXOBJ_UNREPORTED && instance_ != nullptr) {
        KSOBJECTDELETED record{};
        record.object = GetInterfacePtr();
        record.instance = instance_;
        // Class ids outside the extension's own range give null here and leave the record's class
        // id zeroed.
        if (const KSGUID *guid = KSXGetFullClassID(classId_)) record.classId = *guid;
        instance_->services->objectDeleted(instance_, &record);
    }
    instance_ = nullptr;
    if (name_ != nullptr) {
        char *block = name_ - sizeof(KSsKsxInstance *);
        // instance_ is already null at this point, so the owner is read from the bytes in front of
        // the text.
        KSXFree(ownerOf(name_, sizeof(KSsKsxInstance *)), block);
        name_ = nullptr;
    }
    refCount_ = 0;
    classControl_ = nullptr;
    eventMask_ = 0;
    // A destructor that has already unlinked the node leaves both links null, and nothing more is
    // done.
    if (next_ != nullptr || previous_ != nullptr) RemoveNode();
}

// The return value is 0 whether or not the id matched; the caller learns the outcome from the out
// pointer. A match also adds a reference, which the caller then holds.
uint32_t KSXBase::GetInterface(const KSGUID *id, void **out) {
    if (out == nullptr) return 0;
    *out = nullptr;
    if (id != nullptr && std::memcmp(id, &KVLLID_IKsiADTControl, sizeof(KSGUID)) == 0) {
        AddRef();
        *out = GetInterfacePtr();
    }
    return 0;
}

int32_t KSXBase::AddRef() {
    return ++refCount_;
}

int32_t KSXBase::DropRef() {
    // Extra drops stay at 0 rather than making the count negative.
    if (refCount_ <= 0) return 0;
    return --refCount_;
}

uint16_t KSXBase::ClassControl(KSsKsxInstance *instance, uint32_t message,
                               KSADTINSTDESC *descriptor, KSADTMSGPARAM parameter) {
    return classControl_ != nullptr ? classControl_(instance, message, descriptor, parameter) : 0;
}

uint16_t KSXBase::KSXEventHandler(uint32_t eventId, uint32_t flag, void *value) {
    if (instance_ == nullptr) return 0;
    return instance_->services->fireEvent(instance_, GetInterfacePtr(), eventId, flag, value, 0, 0);
}

uint32_t KSXBase::KSXBaseEventOf(uint32_t eventId) {
    return eventId;
}

uint16_t KSXBase::KSXClassControl(uint32_t, KSADTINSTDESC *, KSADTMSGPARAM) {
    return 0;
}

uint16_t KSXBase::KSXGetProp(KSADTINSTDESC *, KSADTMSGPROP *message) {
    // Clears only the first four bytes of the value's data, so the default answer reads as zero in
    // a 32-bit or narrower field.
    if (message != nullptr && message->value != nullptr)
        std::memset(&message->value->data, 0, sizeof(uint32_t));
    return 0;
}

uint16_t KSXBase::KSXSetProp(KSADTINSTDESC *, KSADTMSGPROP *) {
    return 0;
}

uint16_t KSXBase::KSXQueryBindMember(KSADTMSGPARAM) {
    KSX_ASSERT(!"member binding is not supported");
    return KSX_NOT_SUPPORTED;
}

uint16_t KSXBase::KSXEnumMemberBegin(KSsKsxInstance *, KSADTMSGPARAM) {
    KSX_ASSERT(!"member enumeration is not supported");
    return KSX_NOT_SUPPORTED;
}

uint16_t KSXBase::KSXEnumMemberNext(KSsKsxInstance *, KSADTMSGPARAM) {
    KSX_ASSERT(!"member enumeration is not supported");
    return KSX_NOT_SUPPORTED;
}

uint16_t KSXBase::KSXEnumMemberEnd(KSsKsxInstance *, KSADTMSGPARAM) {
    KSX_ASSERT(!"member enumeration is not supported");
    return KSX_NOT_SUPPORTED;
}

uint16_t KSXBase::KSXCollectOpen(KSADTMSGPARAM) {
    KSX_ASSERT(!"collections are not supported");
    return KSX_NOT_SUPPORTED;
}

uint16_t KSXBase::KSXCollectItem(KSADTMSGPARAM) {
    KSX_ASSERT(!"collections are not supported");
    return KSX_NOT_SUPPORTED;
}

uint16_t KSXBase::KSXCollectNext(KSADTMSGPARAM) {
    KSX_ASSERT(!"collections are not supported");
    return KSX_NOT_SUPPORTED;
}

uint16_t KSXBase::KSXCollectClose(KSADTMSGPARAM) {
    KSX_ASSERT(!"collections are not supported");
    return KSX_NOT_SUPPORTED;
}

void KSXBase::KSXEventHook(uint32_t bit) {
    // The bit number wraps at 32 and the mask holds 16 bits: 35 sets bit 3, while 20 is ignored.
    if (bit % 32 < 16) eventMask_ = static_cast<uint16_t>(eventMask_ | (1u << (bit % 32)));
}

void KSXBase::KSXEventRemove(uint32_t bit) {
    if (bit % 32 < 16) eventMask_ = static_cast<uint16_t>(eventMask_ & ~(1u << (bit % 32)));
}

// ---- Lists ----

void KSXBase::AddToTail(KSXBase *node) {
    KSXBase *last = this;
    while (last->next_ != nullptr) last = last->next_;
    last->AddAfter(node);
}

// The node must not be in a list already, since its old neighbours are not updated. A head pointer
// held elsewhere still points at this object even when the new node now comes first.
void KSXBase::AddBefore(KSXBase *node) {
    node->previous_ = previous_;
    node->next_ = this;
    if (previous_ != nullptr) previous_->next_ = node;
    previous_ = node;
}

void KSXBase::AddAfter(KSXBase *node) {
    AddListAfter(node, node);
}

// Splices in a chain already linked from first to last; its inner links are left alone. The old
// successor is attached to last before next_ is overwritten, or the rest of the list would be
// lost.
void KSXBase::AddListAfter(KSXBase *first, KSXBase *last) {
    last->next_ = next_;
    if (next_ != nullptr) next_->previous_ = last;
    first->previous_ = this;
    next_ = first;
}

void KSXBase::RemoveNode() {
    if (previous_ != nullptr) previous_->next_ = next_;
    if (next_ != nullptr) next_->previous_ = previous_;
    // Cleared links let the node be inserted again and tell the destructor there is nothing to
    // undo.
    next_ = nullptr;
    previous_ = nullptr;
}

void KSXBase::DestroyNode() {
    RemoveNode();
    KSXDestroy(this);
}

// Counts from this node to the end, so nodes in front of it are not included.
int32_t KSXBase::CountNodes() const {
    int32_t count = 0;
    for (const KSXBase *node = this; node != nullptr; node = node->next_) ++count;
    return count;
}

void KSXDeleteList(KSXBase *first) {
    while (first != nullptr) {
        // The successor is read first, because destroying the node clears its links and frees its
        // memory.
        KSXBase *next = first->GetNext();
        KSXDestroy(first);
        first = next;
    }
}

void KSXAddToList(KSXBase *node, KSXBase *&head) {
    if (head == nullptr)
        head = node;
    else
        head->AddToTail(node);
}

void KSXRemoveFromList(KSXBase *node, KSXBase *&head) {
    // The head must move on before RemoveNode clears the node's next link.
    if (head == node) head = node->GetNext();
    node->RemoveNode();
}

// ---- Errors and utilities ----

namespace {
uint16_t ErrMgriRaise(KSsKsxInstance *instance, uint16_t number) {
    char text[256];
    // An unknown number yields no text and raises nothing; the result is 0 either way.
    if (KSXGetErrorText(number, text, sizeof text) > 0 && instance != nullptr)
        instance->services->raiseError(instance, 0, number, text, 0, 0, 0);
    return 0;
}
}  // namespace

uint16_t KSXBase::KSXRaiseError(uint16_t number, const char *, const char *) {
    return ErrMgriRaise(instance_, number);
}

int16_t KSXMinimums(int16_t a, int16_t b) {
    return a < b ? a : b;
}

int16_t KSXMaximums(int16_t a, int16_t b) {
    return a > b ? a : b;
}

namespace ksx {
int stricmp(const char *a, const char *b) {
    for (;; ++a, ++b) {
        unsigned char x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
        // Only the ASCII letters A to Z are folded; other bytes compare by unsigned value. A
        // shorter string sorts first, because its terminator is below any other byte.
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
        if (x != y) return x < y ? -1 : 1;
        if (x == '\0') return 0;
    }
}
}  // namespace ksx

KSXPROPNODE *FindPropById(KSXPROPNODE *list, uint32_t id) {
    for (; list != nullptr; list = list->next)
        if (list->id == id) return list;
    return nullptr;
}
