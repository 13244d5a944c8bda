// The script engine host: one engine instance with the services of the extension interface
// (vantra/vscript.h), the extensions it has loaded, the classes they registered and the objects
// its scripts hold. Script languages bind to it through the calls below; extensions never see them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "vantra/vscript.h"

namespace vantra::script {

// A failure a script sees as its error: a wrong argument, an unknown member, a failed engine call,
// or an error an extension raised.
class ScriptError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A value crossing between a script and an extension.
struct Value {
    enum class Kind { Empty, Integer, Number, Text, Object };
    Kind kind = Kind::Empty;
    int64_t integer = 0;
    double number = 0;
    std::string text;
    uint32_t object = 0;  // the host's id of a script object

    static Value ofInteger(int64_t v) { Value x; x.kind = Kind::Integer; x.integer = v; return x; }
    static Value ofNumber(double v) { Value x; x.kind = Kind::Number; x.number = v; return x; }
    static Value ofText(std::string v) { Value x; x.kind = Kind::Text; x.text = std::move(v); return x; }
    static Value ofObject(uint32_t id) { Value x; x.kind = Kind::Object; x.object = id; return x; }
};

struct Extension;

// A property, method or event as registered: the host keeps its own deep copy.
struct Member {
    std::string name;
    uint32_t id = 0;
    std::vector<uint32_t> argumentTypes;  // result, object, then one per argument
    uint16_t flags = 0;
    uint32_t words[3] = {};  // a property's three words
    std::size_t argumentCount() const { return argumentTypes.size() < 2 ? 0 : argumentTypes.size() - 2; }
};

struct RegisteredClass {
    std::string name;
    uint16_t classId = 0;
    uint16_t parentId = 0;
    uint32_t version = 0;
    KSGUID guid{};
    uint16_t callerWord = 0;
    uint32_t callerWords[2] = {};
    std::string libraryName;  // as the extension named itself
    std::vector<Member> properties;
    std::vector<Member> methods;
    std::vector<Member> events;
    Extension *extension = nullptr;
    KSXCLASSCONTROL classControl = nullptr;

    const Member *property(const std::string &name) const;
    const Member *method(const std::string &name) const;
};

// A loaded extension library (or one linked into the program).
struct Extension {
    std::string path;
    void *library = nullptr;  // null for a linked-in extension
    KSXMSGPROC msgProc = nullptr;
    uint32_t version = 0;
    std::vector<uint16_t> classIds;  // as the extension lists them (messages 6 and 7)
};

// Counts of what the instance gave out and has not had back.
struct LiveCounts {
    std::size_t blocks = 0;
    std::size_t strings = 0;
    std::size_t objects = 0;
};

class EngineInstance {
public:
    EngineInstance();
    ~EngineInstance();
    EngineInstance(const EngineInstance &) = delete;
    EngineInstance &operator=(const EngineInstance &) = delete;

    // The record handed to every extension call.
    KSsKsxInstance *raw() { return &instance_; }
    static EngineInstance *from(KSsKsxInstance *instance);

    // Loads the extension library at `path` through its entry point MainEntryPoint, tells it its
    // name, and has it register its classes. Throws ScriptError when it cannot.
    Extension &loadExtension(const std::string &path);
    // The same for an extension linked into the program, given its MainEntryPoint.
    Extension &attachExtension(KSXMAINENTRY mainEntry, const std::string &name);
    // The status of the last registration message (KSXMSG_LOAD).
    intptr_t lastLoadResult() const { return lastLoadResult_; }

    // Ends the instance for every extension (they free what the instance's scripts still hold).
    // Runs once; the destructor runs it when nobody did.
    void end();

    const RegisteredClass *findClass(const std::string &name) const;
    const std::vector<std::unique_ptr<RegisteredClass>> &classes() const { return classes_; }

    // Script objects. Each returns the host's id of an object the script holds one reference to.
    uint32_t newObject(const std::string &className, const std::vector<Value> &arguments);
    Value getProperty(uint32_t object, const std::string &name);
    void setProperty(uint32_t object, const std::string &name, const Value &value);
    Value callMethod(uint32_t object, const std::string &name, const std::vector<Value> &arguments);
    void releaseObject(uint32_t object);
    const RegisteredClass *classOf(uint32_t object) const;
    // The engine's record of a live object (its interface pointer and class GUID); null when the
    // object is gone.
    const KSADTINSTDESC *descriptorOf(uint32_t object) const;

    // Raw access for tests of the message tables: sends one class-control message for the
    // object's descriptor.
    uint16_t classControl(uint32_t object, uint32_t message, KSADTMSGPARAM parameter);

    LiveCounts live() const;
    // Blocks freed or strings released that the instance never gave out.
    std::size_t misuses() const { return misuses_; }
    // Engine strings: made here for arguments, read back from results.
    KSCHAR *makeEngineString(const std::string &utf8);
    std::string readEngineString(const KSCHAR *string) const;
    void freeEngineString(void *string);
    // Lets go of the strings extensions handed over during the call that has just been read.
    void releaseHandedOver();

    // The service entries (they find the instance from their first argument).
    struct MemoryService {
        KSMEMORYSERVICE table;
        EngineInstance *owner;
    };
    struct TrapService {
        KSTRAPSERVICE table;
        EngineInstance *owner;
    };

private:
    friend struct Services;
    struct HeldObject {
        const RegisteredClass *cls = nullptr;
        KSADTINSTDESC descriptor{};
        bool deleted = false;  // the extension reported it gone
    };

    void *allocateBlock(std::size_t size);
    void releaseBlock(void *block);
    void *newString(std::size_t bytes, bool wide);
    void handOver(void *string);
    void objectDeleted(const KSOBJECTDELETED *record);
    uint16_t registerClass(const char *libraryName, const char *classControlName, const KSGUID *guidTable,
                           const KSCLASSDESCR *descriptor, void *module, char *problem,
                           std::size_t problemSize);
    void installTrap(KSTRAPRECORD *trap);
    void removeTrap(KSTRAPRECORD *trap);
    void recoverTrap();
    [[noreturn]] void jumpToTrap(uint32_t errorNumber);
    void recordRaised(uint32_t errorNumber, const char *text);
    void throwRaised(const std::string &what);

    Extension &startExtension(std::unique_ptr<Extension> extension, KSXMAINENTRY mainEntry);
    HeldObject &held(uint32_t object);
    const Member &findProperty(const HeldObject &object, const std::string &name) const;
    uint16_t sendClassControl(const RegisteredClass &cls, uint32_t message, KSADTINSTDESC *descriptor,
                              KSADTMSGPARAM parameter, const std::string &what);
    Value readValue(const KSsValue &value) const;

    KSsKsxInstance instance_{};
    KSCONTEXT context_{};
    MemoryService memory_{};
    TrapService traps_{};
    KSTRAPRECORD *topTrap_ = nullptr;
    // Raised outside a trap: reported to the script when the extension call returns.
    bool raised_ = false;
    uint32_t raisedNumber_ = 0;
    char raisedText_[256] = {};

    std::map<void *, std::size_t> blocks_;  // block -> size
    struct StringRecord {
        std::size_t references = 1;
        bool wide = false;
    };
    std::map<void *, StringRecord> strings_;
    std::vector<void *> handedOver_;  // strings the engine holds until the current call ends
    std::size_t misuses_ = 0;

    std::vector<std::unique_ptr<Extension>> extensions_;
    Extension *registering_ = nullptr;
    intptr_t lastLoadResult_ = 0;
    std::vector<std::unique_ptr<RegisteredClass>> classes_;
    std::map<uint32_t, HeldObject> objects_;
    uint32_t nextObject_ = 1;
    bool ended_ = false;
};

// UTF-8 and the engine's 16-bit units (invalid input becomes U+FFFD).
std::u16string utf8ToUnits(const char *text, std::size_t length);
std::string unitsToUtf8(const char16_t *units, std::size_t length);

// Letter case aside, as scripts name classes and members.
bool sameName(const std::string &a, const std::string &b);

// The operating system's library loading, for extensions.
void *openExtensionLibrary(const std::string &path, std::string &problem);
void *findExtensionSymbol(void *library, const char *name);
void closeExtensionLibrary(void *library);

}  // namespace vantra::script
