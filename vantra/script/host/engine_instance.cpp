// The engine instance: its service tables and its end.
#include "engine_instance.h"

#include <cstdlib>
#include <cstring>

namespace vantra::script {

// The service entries an extension calls. None lets an exception out: a failure gives the
// service's "none" answer.
struct Services {
    static EngineInstance *owner(KSsKsxInstance *self) { return EngineInstance::from(self); }

    static uint16_t fireEvent(KSsKsxInstance *, void *, uint32_t, uint32_t, void *, uint32_t,
                              uint32_t) {
        return 0;  // no script of this host hooks events
    }
    // Makes a zero-terminated wide string owned by the host from wide text or, for any other kind,
    // from UTF-8. Copying ends at the terminator or at `length`, whichever comes first. Null text
    // and every failure give null.
    static KSCHAR *makeString(KSsKsxInstance *self, const void *text, uint32_t length,
                              uint32_t kind) {
        if (text == nullptr) return nullptr;
        try {
            EngineInstance *host = owner(self);
            std::u16string units;
            if (kind == KSSTR_WIDE) {
                const auto *wide = static_cast<const KSCHAR *>(text);
                // The bound is tested before the unit is read, so text without a terminator is not
                // read past `length`. For "abc", a length of 5 gives n = 3 and a length of 2 gives
                // n = 2.
                std::size_t n = 0;
                while ((length == KSSTR_TO_TERMINATOR || n < length) && wide[n] != 0) ++n;
                units.assign(reinterpret_cast<const char16_t *>(wide), n);
            } else {
                const auto *narrow = static_cast<const char *>(text);
                std::size_t n = length == KSSTR_TO_TERMINATOR ? std::strlen(narrow)
                                                              : strnlen(narrow, length);
                units = utf8ToUnits(narrow, n);
            }
            // Sizes are in bytes at two per unit, with room for the terminator: 3 units take 8
            // bytes.
            auto *string = static_cast<KSCHAR *>(host->newString((units.size() + 1) * 2, true));
            std::memcpy(string, units.c_str(), (units.size() + 1) * 2);
            return string;
        } catch (...) {
            return nullptr;
        }
    }
    // The way back from makeString: wide units become zero-terminated UTF-8 in a host string.
    // `length` counts units, not bytes, so the size is taken from the converted text: the single
    // unit of "é" needs 2 bytes and a terminator.
    static char *makePlatformText(KSsKsxInstance *self, const KSCHAR *string, uint32_t length,
                                  uint32_t) {
        if (string == nullptr) return nullptr;
        try {
            EngineInstance *host = owner(self);
            std::size_t n = 0;
            while ((length == KSSTR_TO_TERMINATOR || n < length) && string[n] != 0) ++n;
            std::string text = unitsToUtf8(reinterpret_cast<const char16_t *>(string), n);
            auto *copy = static_cast<char *>(host->newString(text.size() + 1, false));
            std::memcpy(copy, text.c_str(), text.size() + 1);
            return copy;
        } catch (...) {
            return nullptr;
        }
    }
    // The answer is 0 whether or not the hand-over worked, so the caller cannot tell the two
    // apart.
    static uint32_t handOver(KSsKsxInstance *self, void *string) {
        try {
            owner(self)->handOver(string);
        } catch (...) {
        }
        return 0;
    }
    static void freeString(KSsKsxInstance *self, void *string) {
        owner(self)->freeEngineString(string);
    }
    static void objectDeleted(KSsKsxInstance *self, const KSOBJECTDELETED *record) {
        owner(self)->objectDeleted(record);
    }
    static uint16_t registerClass(KSsKsxInstance *self, uint32_t, const char *libraryName,
                                  const char *classControlName, uint32_t, const KSGUID *guidTable,
                                  const KSCLASSDESCR *descriptor, uint32_t, void *module) {
        EngineInstance *host = owner(self);
        // A plain array, because a jump out of raiseError runs no destructors in this frame.
        char problem[256] = "";
        const uint16_t status = host->registerClass(libraryName, classControlName, guidTable, descriptor,
                                                    module, problem, sizeof problem);
        // A refused class is an engine error: raised here, after every object of the
        // registration is gone, so that a trap can take control back.
        if (status != 0) raiseError(self, 0, status, problem, 0, 0, 0);
        return status;
    }
    // The error is recorded first, since the jump to the trap leaves this function for good. With
    // no trap installed it returns, and the caller carries on with the error only recorded;
    // registerClass then hands its status back.
    static void raiseError(KSsKsxInstance *self, uint32_t, uint32_t errorNumber, const char *text,
                           uint32_t, uint32_t, uint32_t) {
        EngineInstance *host = owner(self);
        host->recordRaised(errorNumber, text);
        if (host->topTrap_ != nullptr) host->jumpToTrap(errorNumber);
    }

    // The extension passes the address of the table, which is cast to the MemoryService around it
    // to reach the owner. This works only while `table` is the first member of that struct.
    static void *allocate(KSMEMORYSERVICE *self, uint32_t, std::size_t size, uint32_t) {
        try {
            return reinterpret_cast<EngineInstance::MemoryService *>(self)->owner->allocateBlock(size);
        } catch (...) {
            return nullptr;
        }
    }
    static void release(KSMEMORYSERVICE *self, void *block) {
        reinterpret_cast<EngineInstance::MemoryService *>(self)->owner->releaseBlock(block);
    }

    // The three trap entries find their instance as the memory entries do, so `table` must stay
    // first in TrapService too.
    static void removeTrap(KSTRAPSERVICE *self, KSTRAPRECORD *trap) {
        reinterpret_cast<EngineInstance::TrapService *>(self)->owner->removeTrap(trap);
    }
    static void installTrap(KSTRAPSERVICE *self, KSTRAPRECORD *trap) {
        reinterpret_cast<EngineInstance::TrapService *>(self)->owner->installTrap(trap);
    }
    static void recover(KSTRAPSERVICE *self) {
        reinterpret_cast<EngineInstance::TrapService *>(self)->owner->recoverTrap();
    }
};

namespace {
// Filled by position, so the order here must be that of the fields in KSSERVICES. One constant
// table serves every instance; the `self` argument tells the entries which one is calling.
const KSSERVICES kServiceTable = {
    Services::fireEvent,    Services::makeString,    Services::makePlatformText,
    Services::handOver,     Services::freeString,    Services::objectDeleted,
    Services::registerClass, Services::raiseError,
};
}  // namespace

// Links the parts an extension sees: the instance leads to the context and the services, the
// context to the memory and trap tables. These pointers, and the owner pointers back, refer to
// this very object, so it must stay at its address for as long as an extension may call.
EngineInstance::EngineInstance() {
    memory_.table.allocate = Services::allocate;
    memory_.table.release = Services::release;
    memory_.owner = this;
    traps_.table.remove = Services::removeTrap;
    traps_.table.install = Services::installTrap;
    traps_.table.recover = Services::recover;
    traps_.owner = this;
    context_.reserved = this;
    context_.memory = &memory_.table;
    context_.trap = &traps_.table;
    instance_.context = &context_;
    instance_.services = &kServiceTable;
}

// Depends on `reserved` still holding the pointer the constructor put there.
EngineInstance *EngineInstance::from(KSsKsxInstance *instance) {
    return static_cast<EngineInstance *>(instance->context->reserved);
}

// Tells each extension that the instance ends, in list order, and releases the handed-over strings
// after each one. It acts only once: the flag is set before the first message, so a call made from
// within an extension's answer, or later by the destructor, returns at once. The object records
// are dropped after the last extension has answered.
void EngineInstance::end() {
    if (ended_) return;
    ended_ = true;
    for (auto &extension : extensions_) {
        extension->msgProc(KSXMSG_END_INSTANCE, reinterpret_cast<KSADTMSGPARAM>(&instance_), 0);
        releaseHandedOver();
    }
    objects_.clear();
}

// The order matters: extensions get their end message while their memory and code are still there,
// then leftovers are freed, and the libraries are closed last.
EngineInstance::~EngineInstance() {
    end();
    // What an extension left behind goes with the instance.
    for (auto &[block, size] : blocks_) std::free(static_cast<char *>(block) - alignof(std::max_align_t));
    // A string is freed at its own address, unlike a block, whose pointer lies
    // alignof(std::max_align_t) bytes past the start of its allocation.
    for (auto &[string, record] : strings_) std::free(string);
    for (auto &extension : extensions_)
        if (extension->library != nullptr) closeExtensionLibrary(extension->library);
}

// A deleted object can keep its record in the map, so the map's size would count too many: three
// records with one marked deleted count as 2.
LiveCounts EngineInstance::live() const {
    LiveCounts counts;
    counts.blocks = blocks_.size();
    counts.strings = strings_.size();
    for (const auto &[id, object] : objects_)
        if (!object.deleted) ++counts.objects;
    return counts;
}

// Equality of names without regard to ASCII case, independent of the locale: 'Q' (81) becomes 81 +
// 32 = 113, 'q'. Other bytes, such as those of accented letters in UTF-8, must match exactly.
bool sameName(const std::string &a, const std::string &b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
        if (x != y) return false;
    }
    return true;
}

}  // namespace vantra::script
