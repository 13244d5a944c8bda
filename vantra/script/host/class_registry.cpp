// The class registry: a registering extension's descriptors are copied whole, so that the
// extension may free its own right after the call.
#include <cstdio>
#include <cstring>

#include "engine_instance.h"

namespace vantra::script {

namespace {
// Engine errors of registration (raised through the trap of the registering extension).
constexpr uint16_t kErrBadDescriptor = 180;
constexpr uint16_t kErrClassExists = 181;
constexpr uint16_t kErrNoClassControl = 182;

// Gives the name as UTF-8 from either form an extension may use: wide units are counted up to
// their zero unit and converted, a narrow name is copied byte for byte. A null pointer gives an
// empty string, which the callers refuse as a missing name. Both forms must end in a zero, since
// no length comes with them.
std::string descriptorName(const void *name, KSREGNAMETYPE kind) {
    if (name == nullptr) return {};
    if (kind == KSREGNAME_WIDE) {
        const auto *units = static_cast<const char16_t *>(name);
        std::size_t n = 0;
        while (units[n] != 0) ++n;
        return unitsToUtf8(units, n);
    }
    return static_cast<const char *>(name);
}

// Appends a deep copy of each descriptor to `members` and stops with false at the first incomplete
// one. The entries copied before it stay in the vector, so a caller must drop the whole class on
// false, as registerClass does. A null table is accepted only with a count of 0.
bool copyMembers(const KSADTMETHODDESCR *descriptors, uint16_t count, KSREGNAMETYPE kind,
                 std::vector<Member> &members) {
    if (count > 0 && descriptors == nullptr) return false;
    for (uint16_t i = 0; i < count; ++i) {
        Member member;
        member.name = descriptorName(descriptors[i].name, kind);
        member.id = descriptors[i].id;
        member.flags = descriptors[i].flags;
        if (member.name.empty() || descriptors[i].argumentCount == 0 ||
            descriptors[i].argumentTypes == nullptr)
            return false;
        // The type array holds one entry more than argumentCount: a count of 3 copies 4 entries,
        // so the extension must supply that many.
        member.argumentTypes.assign(descriptors[i].argumentTypes,
                                    descriptors[i].argumentTypes + descriptors[i].argumentCount + 1);
        members.push_back(std::move(member));
    }
    return true;
}
}  // namespace

// Null when the class has no such property. The pointer leads into the vector, so it holds only as
// long as the vector is left unchanged. Names are compared without regard to ASCII case, and the
// first match wins.
const Member *RegisteredClass::property(const std::string &wanted) const {
    for (const Member &member : properties)
        if (sameName(member.name, wanted)) return &member;
    return nullptr;
}

const Member *RegisteredClass::method(const std::string &wanted) const {
    for (const Member &member : methods)
        if (sameName(member.name, wanted)) return &member;
    return nullptr;
}

// The classes are held by owning pointers, so a result stays valid when later registrations make
// the list grow.
const RegisteredClass *EngineInstance::findClass(const std::string &name) const {
    for (const auto &cls : classes_)
        if (sameName(cls->name, name)) return cls.get();
    return nullptr;
}

// Builds the class in a local object and adds it to the registry as the very last step, so a
// refusal at any point leaves the registry as it was. Returns 0, or an error number with its text
// in `problem`; raising the error is left to Services::registerClass, because a jump from here
// would skip the destructors of the locals.
uint16_t EngineInstance::registerClass(const char *libraryName, const char *classControlName, const KSGUID *guidTable,
                                       const KSCLASSDESCR *descriptor, void *module, char *problem,
                                       std::size_t problemSize) {
    try {
        Extension *extension = static_cast<Extension *>(module);
        // The module pointer is compared with the extension now registering before anything is
        // read through it.
        if (descriptor == nullptr || extension == nullptr || extension != registering_) {
            std::snprintf(problem, problemSize, "a class can only be registered while its extension loads");
            return kErrBadDescriptor;
        }
        auto cls = std::make_unique<RegisteredClass>();
        cls->name = descriptorName(descriptor->className, descriptor->nameKind);
        cls->classId = descriptor->classId;
        cls->parentId = descriptor->parentId;
        cls->version = descriptor->version;
        cls->extension = extension;
        cls->callerWord = descriptor->callerWord;
        cls->callerWords[0] = descriptor->callerWords[0];
        cls->callerWords[1] = descriptor->callerWords[1];
        if (libraryName != nullptr) cls->libraryName = libraryName;
        // The class id is the index into the table: id 3 takes the fourth GUID, so the table must
        // reach at least that far.
        if (guidTable != nullptr) cls->guid = guidTable[descriptor->classId];
        if (cls->name.empty()) {
            std::snprintf(problem, problemSize, "a class without a name");
            return kErrBadDescriptor;
        }
        // Because case is ignored, "Session" is refused once "SESSION" exists, whichever extension
        // registered it.
        if (findClass(cls->name) != nullptr) {
            std::snprintf(problem, problemSize, "the class %s is already registered", cls->name.c_str());
            return kErrClassExists;
        }
        // An extension with a library is searched for this symbol. One without a library is asked
        // by message and answers with the address itself; the name then serves only the error
        // text.
        const char *entry = classControlName != nullptr ? classControlName : KSX_CLASS_CONTROL_ENTRY;
        if (extension->library != nullptr)
            cls->classControl = reinterpret_cast<KSXCLASSCONTROL>(findExtensionSymbol(extension->library, entry));
        else
            cls->classControl = reinterpret_cast<KSXCLASSCONTROL>(extension->msgProc(KSXMSG_ENTRY_ADDRESS, 0, 2));
        if (cls->classControl == nullptr) {
            std::snprintf(problem, problemSize, "the extension has no entry point %s", entry);
            return kErrNoClassControl;
        }
        if (descriptor->propertyCount > 0 && descriptor->properties == nullptr) {
            std::snprintf(problem, problemSize, "the class %s lists no properties", cls->name.c_str());
            return kErrBadDescriptor;
        }
        for (uint16_t i = 0; i < descriptor->propertyCount; ++i) {
            Member member;
            member.name = descriptorName(descriptor->properties[i].name, descriptor->nameKind);
            member.id = descriptor->properties[i].id;
            for (int k = 0; k < 3; ++k) member.words[k] = descriptor->properties[i].words[k];
            if (member.name.empty()) {
                std::snprintf(problem, problemSize, "a property of %s has no name", cls->name.c_str());
                return kErrBadDescriptor;
            }
            cls->properties.push_back(std::move(member));
        }
        // Events follow the same rules as methods, and are not looked at once a method has failed.
        if (!copyMembers(descriptor->methods, descriptor->methodCount, descriptor->nameKind, cls->methods) ||
            !copyMembers(descriptor->events, descriptor->eventCount, descriptor->nameKind, cls->events)) {
            std::snprintf(problem, problemSize, "a method or event of %s is incomplete", cls->name.c_str());
            return kErrBadDescriptor;
        }
        classes_.push_back(std::move(cls));
        return 0;
    } catch (const std::bad_alloc &) {
        std::snprintf(problem, problemSize, "out of memory");
        return kErrBadDescriptor;
    }
}

}  // namespace vantra::script
