// Script objects: creating them through an extension, their properties and methods, and their
// release. Values cross as engine value records; the strings the host makes for arguments and
// the strings an extension hands over live until the call has returned and been read.
#include <cmath>
#include <cstring>

#include "engine_instance.h"

namespace vantra::script {

namespace {
// The strings of one call's arguments, and the strings the extension handed over during it.
class CallScope {
public:
    // The slots get their final number here and are not resized later, because putArgument puts
    // the address of a slot into the argument record. A slot left null is harmless:
    // freeEngineString ignores null.
    explicit CallScope(EngineInstance &host, std::size_t arguments) : host_(host) {
        slots_.assign(arguments, nullptr);
    }
    // Runs on a throw as well, so a rejected argument does not leak the strings made before it. An
    // argument string that was also handed over has two references; the loop drops one and
    // releaseHandedOver the other.
    ~CallScope() {
        for (KSCHAR *slot : slots_) host_.freeEngineString(slot);
        host_.releaseHandedOver();
    }
    CallScope(const CallScope &) = delete;
    CallScope &operator=(const CallScope &) = delete;
    KSCHAR *&slot(std::size_t i) { return slots_[i]; }

private:
    EngineInstance &host_;
    std::vector<KSCHAR *> slots_;
};

std::string typeName(uint16_t type) {
    switch (type) {
    case KSARG_STRING: return "a text";
    case KSARG_INTEGER: return "an integer";
    case KSARG_OBJECT: return "an object";
    default: return "a value of type " + std::to_string(type);
    }
}
}  // namespace

// Gives an entry that can take a message, or throws, both for an unknown id and for an object
// reported deleted. The reference stays good while other objects come and go, since map entries do
// not move, but ends when this id is erased.
EngineInstance::HeldObject &EngineInstance::held(uint32_t object) {
    auto found = objects_.find(object);
    if (found == objects_.end() || found->second.deleted)
        throw ScriptError("the object no longer exists");
    return found->second;
}

// Unlike held and descriptorOf, this still answers for a deleted object, until its id is released.
const RegisteredClass *EngineInstance::classOf(uint32_t object) const {
    auto found = objects_.find(object);
    return found == objects_.end() ? nullptr : found->second.cls;
}

// The pointer leads into the host's own entry, so it must not be kept past releaseObject for this
// id.
const KSADTINSTDESC *EngineInstance::descriptorOf(uint32_t object) const {
    auto found = objects_.find(object);
    return found == objects_.end() || found->second.deleted ? nullptr : &found->second.descriptor;
}

// Only marks the entry. The script still has the id, and a call on this object may be running with
// a reference to the entry, so erasing it is left to releaseObject and to the failure paths of
// newObject.
void EngineInstance::objectDeleted(const KSOBJECTDELETED *record) {
    if (record == nullptr) return;
    for (auto &[id, object] : objects_)
        if (object.descriptor.object == record->object) object.deleted = true;
}

uint16_t EngineInstance::sendClassControl(const RegisteredClass &cls, uint32_t message,
                                          KSADTINSTDESC *descriptor, KSADTMSGPARAM parameter,
                                          const std::string &what) {
    // An error left from an earlier call must not be blamed on this one. After the call a raised
    // error wins over the status: it is thrown here, and the caller sees a status only when
    // nothing was raised.
    raised_ = false;
    const uint16_t status = cls.classControl(&instance_, message, descriptor, parameter);
    throwRaised(what);
    return status;
}

// Fills `record` with argument `index` (from 1) of `what` as the type word asks.
static void putArgument(EngineInstance &host, const Value &value, uint32_t typeWord,
                        KSsValue &record, KSCHAR *&slot, std::size_t index, const std::string &what,
                        const std::map<uint32_t, KSADTINSTDESC> &objects) {
    const uint16_t type = KSARG_TYPE(typeWord);
    const std::string where = what + ": argument " + std::to_string(index);
    std::memset(&record, 0, sizeof record);
    if (type == KSARG_INTEGER) {
        double number = value.kind == Value::Kind::Integer ? static_cast<double>(value.integer) : value.number;
        // A whole Number such as 3.0 passes as an integer, while 3.5 is refused. NaN fails here
        // because it never equals itself; infinity passes here and is stopped by the range test
        // below.
        if ((value.kind != Value::Kind::Integer && value.kind != Value::Kind::Number) ||
            number != std::floor(number))
            throw ScriptError(where + " must be an integer");
        if (number < -32768 || number > 32767)
            throw ScriptError(where + " must be an integer from -32768 to 32767");
        record.type = KSVT_SHORT;
        record.data.shortValue = static_cast<int16_t>(number);
    } else if (type == KSARG_STRING) {
        if (value.kind != Value::Kind::Text) throw ScriptError(where + " must be a text");
        // The record carries the address of the slot, not of the text, so the extension may put
        // another string there. Whatever the slot holds when the scope ends is what gets freed, so
        // no second owner may free it.
        slot = host.makeEngineString(value.text);
        record.type = KSVT_STRING | KSVF_BYREF;
        record.data.reference = &slot;
    } else if (type == KSARG_OBJECT) {
        // `objects` holds live objects only, so one that was deleted is refused in the same way as
        // an unknown id.
        auto found = objects.find(value.object);
        if (value.kind != Value::Kind::Object || found == objects.end())
            throw ScriptError(where + " must be an object");
        record.type = KSVT_OBJECT;
        record.data.object.pointer = found->second.object;
        // The class id is the one the member declares for this argument, taken from the type word.
        record.data.object.classId = static_cast<int32_t>(KSARG_CLASS(typeWord));
    } else {
        throw ScriptError(where + " is " + typeName(type) + ", which scripts cannot pass");
    }
}

// Copies a record the extension filled into a Value that outlives the call. Text is copied out of
// the engine string, so this must run before the CallScope ends. A null reference or an unhandled
// type gives an Empty value.
Value EngineInstance::readValue(const KSsValue &value) const {
    const void *data = &value.data;
    // By-reference data is read through the pointer, unless KSVF_BYREF_OFF is also set; then the
    // record's own data is read.
    if ((value.type & KSVF_BYREF) != 0 && (value.type & KSVF_BYREF_OFF) == 0) data = value.data.reference;
    if (data == nullptr) return {};
    switch (value.type & KSVT_TYPEMASK) {
    case KSVT_SHORT: { int16_t v; std::memcpy(&v, data, sizeof v); return Value::ofInteger(v); }
    case KSVT_LONG: { int32_t v; std::memcpy(&v, data, sizeof v); return Value::ofInteger(v); }
    case KSVT_SINGLE: { float v; std::memcpy(&v, data, sizeof v); return Value::ofNumber(v); }
    case KSVT_DOUBLE: { double v; std::memcpy(&v, data, sizeof v); return Value::ofNumber(v); }
    // Currency is an integer count of ten-thousandths: 12500 reads as 1.25.
    case KSVT_CURRENCY: { int64_t v; std::memcpy(&v, data, sizeof v); return Value::ofNumber(static_cast<double>(v) / 10000.0); }
    case KSVT_STRING: {
        const KSCHAR *string = nullptr;
        std::memcpy(&string, data, sizeof string);
        return Value::ofText(readEngineString(string));
    }
    case KSVT_OBJECT: {
        void *pointer = nullptr;
        std::memcpy(&pointer, data, sizeof pointer);
        // An object result is recognised by its interface pointer among the live objects the host
        // holds; a pointer not found there gives Empty.
        for (const auto &[id, object] : objects_)
            if (!object.deleted && object.descriptor.object == pointer) return Value::ofObject(id);
        return {};
    }
    default: return {};
    }
}

// Checks and converts the arguments, enters the object under a new id, lets the extension create
// it, and then takes the script's reference. On every failure after the entry is made, the entry
// is erased again, so no id is left for an object the script never got.
uint32_t EngineInstance::newObject(const std::string &className, const std::vector<Value> &arguments) {
    if (ended_) throw ScriptError("the script engine instance has ended");
    const RegisteredClass *cls = findClass(className);
    if (cls == nullptr) throw ScriptError("no class " + className + " is registered");
    const std::string what = cls->name + ".New";
    const Member *creator = cls->method("New");
    // A class without a New method has no count to check against, and its arguments are then all
    // sent as texts.
    if (creator != nullptr && arguments.size() != creator->argumentCount())
        throw ScriptError(what + " takes " + std::to_string(creator->argumentCount()) +
                          " arguments, not " + std::to_string(arguments.size()));
    std::map<uint32_t, KSADTINSTDESC> descriptors;
    for (const auto &[id, object] : objects_)
        if (!object.deleted) descriptors.emplace(id, object.descriptor);

    CallScope scope(*this, arguments.size());
    std::vector<KSsValue> values(arguments.size());
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        // The first two type words are for the result and the object, so argument 0 has its type
        // at index 2.
        const uint32_t typeWord = creator != nullptr ? creator->argumentTypes[i + 2] : KSARG_STRING;
        putArgument(*this, arguments[i], typeWord, values[i], scope.slot(i), i + 1, what, descriptors);
    }
    KSADTMSGCREATE message{};
    message.count = static_cast<int16_t>(values.size());
    message.values = values.empty() ? nullptr : values.data();
    HeldObject object;
    object.cls = cls;
    object.descriptor.classId = cls->guid;
    const uint32_t id = nextObject_++;
    objects_.emplace(id, object);  // before the call: the object may be reported deleted in it
    // The extension writes the new interface pointer through this descriptor. The reference holds
    // even if the create call leads to more objects being entered in the map.
    HeldObject &made = objects_.at(id);
    uint16_t status = 0;
    try {
        status = sendClassControl(*cls, KSADT_CREATE, &made.descriptor,
                                  reinterpret_cast<KSADTMSGPARAM>(&message), what);
    } catch (...) {
        // The create may have made the object before it raised the error. The delete goes straight
        // to the class control and not through sendClassControl, so an error raised during it
        // cannot replace the one being rethrown.
        if (made.descriptor.object != nullptr && !made.deleted)
            cls->classControl(&instance_, KSADT_DELETE, &made.descriptor, 0);
        objects_.erase(id);
        throw;
    }
    if (status != 0 || made.descriptor.object == nullptr) {
        // A failed create may still have made an object: the engine deletes it.
        if (made.descriptor.object != nullptr && !made.deleted)
            cls->classControl(&instance_, KSADT_DELETE, &made.descriptor, 0);
        objects_.erase(id);
        throw ScriptError(what + " failed (status " + std::to_string(status) + ")");
    }
    // This is the one reference the script holds; releaseObject gives it back with KSADT_DROPREF.
    cls->classControl(&instance_, KSADT_ADDREF, &made.descriptor, 0);
    return id;
}

const Member &EngineInstance::findProperty(const HeldObject &object, const std::string &name) const {
    const Member *property = object.cls->property(name);
    if (property == nullptr) throw ScriptError(object.cls->name + " has no property " + name);
    return *property;
}

Value EngineInstance::getProperty(uint32_t id, const std::string &name) {
    HeldObject &object = held(id);
    const Member &property = findProperty(object, name);
    const std::string what = object.cls->name + "." + property.name;
    // There are no arguments to hold, but a text property may come back as a string handed over.
    // The scope lets go of it only after readValue has copied the result.
    CallScope scope(*this, 0);
    KSsValue value{};
    KSADTMSGPROP message{&value, property.id};
    const uint16_t status = sendClassControl(*object.cls, KSADT_GETPROP, &object.descriptor,
                                             reinterpret_cast<KSADTMSGPARAM>(&message), what);
    if (status != 0) throw ScriptError(what + " cannot be read (status " + std::to_string(status) + ")");
    return readValue(value);
}

// The record type follows the value given, not the property's declaration; converting it is up to
// the extension.
void EngineInstance::setProperty(uint32_t id, const std::string &name, const Value &value) {
    HeldObject &object = held(id);
    const Member &property = findProperty(object, name);
    const std::string what = object.cls->name + "." + property.name;
    CallScope scope(*this, 1);
    KSsValue record{};
    switch (value.kind) {
    case Value::Kind::Integer:
        // The narrowest type that fits is sent: 100 goes as a short, 70000 as a long and
        // 3000000000 as a double, which is exact for whole numbers up to 2^53.
        if (value.integer >= -32768 && value.integer <= 32767) {
            record.type = KSVT_SHORT;
            record.data.shortValue = static_cast<int16_t>(value.integer);
        } else if (value.integer >= INT32_MIN && value.integer <= INT32_MAX) {
            record.type = KSVT_LONG;
            record.data.longValue = static_cast<int32_t>(value.integer);
        } else {
            record.type = KSVT_DOUBLE;
            record.data.doubleValue = static_cast<double>(value.integer);
        }
        break;
    case Value::Kind::Number: record.type = KSVT_DOUBLE; record.data.doubleValue = value.number; break;
    case Value::Kind::Text:
        scope.slot(0) = makeEngineString(value.text);
        // Here the record holds the string pointer itself, without KSVF_BYREF as method arguments
        // have. The slot still owns the string and frees it after the call.
        record.type = KSVT_STRING;
        record.data.text = scope.slot(0);
        break;
    default: throw ScriptError(what + " can only be set to a number or a text");
    }
    KSADTMSGPROP message{&record, property.id};
    const uint16_t status = sendClassControl(*object.cls, KSADT_SETPROP, &object.descriptor,
                                             reinterpret_cast<KSADTMSGPARAM>(&message), what);
    if (status != 0) throw ScriptError(what + " cannot be set (status " + std::to_string(status) + ")");
}

Value EngineInstance::callMethod(uint32_t id, const std::string &name, const std::vector<Value> &arguments) {
    HeldObject &object = held(id);
    const Member *method = object.cls->method(name);
    if (method == nullptr) throw ScriptError(object.cls->name + " has no method " + name);
    const std::string what = object.cls->name + "." + method->name;
    if (arguments.size() != method->argumentCount())
        throw ScriptError(what + " takes " + std::to_string(method->argumentCount()) +
                          (method->argumentCount() == 1 ? " argument, not " : " arguments, not ") +
                          std::to_string(arguments.size()));
    // Copies of the live descriptors, against which putArgument checks object arguments.
    std::map<uint32_t, KSADTINSTDESC> descriptors;
    for (const auto &[key, other] : objects_)
        if (!other.deleted) descriptors.emplace(key, other.descriptor);
    CallScope scope(*this, arguments.size());
    // Record 0 is for the result and the arguments follow it. A call with two arguments sends
    // three records, and the count in the message includes the result.
    std::vector<KSsValue> values(arguments.size() + 1);
    for (std::size_t i = 0; i < arguments.size(); ++i)
        putArgument(*this, arguments[i], method->argumentTypes[i + 2], values[i + 1], scope.slot(i),
                    i + 1, what, descriptors);
    KSADTMSGMETHOD message{};
    message.values = values.data();
    message.count = static_cast<uint16_t>(values.size());
    message.methodId = method->id;
    const uint16_t status = sendClassControl(*object.cls, KSADT_METHOD, &object.descriptor,
                                             reinterpret_cast<KSADTMSGPARAM>(&message), what);
    if (status != 0) throw ScriptError(what + " failed (status " + std::to_string(status) + ")");
    return readValue(values[0]);
}

void EngineInstance::releaseObject(uint32_t id) {
    auto found = objects_.find(id);
    if (found == objects_.end()) return;
    HeldObject object = found->second;
    // The entry goes before the message is sent, so a deletion reported during the call finds no
    // entry to mark, and a second release of the id does nothing. The message therefore works on
    // the local copy.
    objects_.erase(found);
    // An object already deleted, or one left after the instance has ended, gets no message; only
    // the host's entry goes.
    if (!object.deleted && !ended_) {
        object.cls->classControl(&instance_, KSADT_DROPREF, &object.descriptor, 0);
        releaseHandedOver();
        // An error raised while releasing is dropped and not thrown to the script.
        raised_ = false;
    }
}

// Unlike sendClassControl, this neither clears nor throws a raised error; the caller gets the bare
// status. Strings handed over are let go before it returns, so the caller must not count on
// reading one through `parameter` afterwards.
uint16_t EngineInstance::classControl(uint32_t id, uint32_t message, KSADTMSGPARAM parameter) {
    HeldObject &object = held(id);
    const uint16_t status = object.cls->classControl(&instance_, message, &object.descriptor, parameter);
    releaseHandedOver();
    return status;
}

}  // namespace vantra::script
