// The Lua side of the script engine host.
//
// Lua reports errors by a long jump through the C frames between the error and the protected
// call. No function here raises one while a C++ object with a destructor lives in its frame:
// each entry runs its work in a nested function that throws ScriptError, and raises the Lua error
// with a plain character buffer only after that function has returned.
#include "lua_binding.h"

#include <cstdio>
#include <cstring>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

namespace vantra::script {

namespace {
// Both names serve as registry keys: kObjectType for the metatable that marks a userdata as an
// object box, kHostKey for the pointer to the engine instance.
const char kObjectType[] = "vantra.script.object";
const char kHostKey[] = "vantra.script.host";

// The memory of one Lua userdata. It holds the id by which the host knows the object, not the
// object itself. Once released is true the id must not reach the host again, so the entries test
// the flag before they use it.
struct ObjectBox {
    uint32_t id;
    bool released;
};

// The pointer stays valid after the pop because the registry holds a light userdata, which Lua
// neither owns nor collects. setUpAndRun must have stored it before any entry runs, since there is
// no null check.
EngineInstance &hostOf(lua_State *L) {
    lua_getfield(L, LUA_REGISTRYINDEX, kHostKey);
    auto *host = static_cast<EngineInstance *>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    return *host;
}

// The error text of a failed entry, kept outside any C++ object.
struct ErrorText {
    char text[1024];
    bool failed = false;
    void set(const char *message) {
        std::snprintf(text, sizeof text, "%s", message);
        failed = true;
    }
};

// The jump by luaL_error comes after the try block, so the exception is already destroyed and only
// the plain buffer is left in the frame. luaL_error copies the text into a Lua string and does not
// return. Messages longer than 1023 bytes are cut.
template <class Work>
int guarded(lua_State *L, Work work) {
    ErrorText error;
    int results = 0;
    try {
        results = work();
    } catch (const std::exception &e) {
        error.set(e.what());
    }
    if (error.failed) return luaL_error(L, "%s", error.text);
    return results;
}

const char *luaTypeName(lua_State *L, int index) {
    return lua_typename(L, lua_type(L, index));
}

// Converts one Lua argument. The subtype of a number decides its kind: 3 becomes an integer, 3.0 a
// number. True becomes -1 and false 0. Text keeps its full length, embedded zero bytes included.
// Tables, functions, foreign userdata and released objects end in the error, where position counts
// from 1 as the script's author sees it.
Value toValue(lua_State *L, int index, const std::string &what, int position) {
    switch (lua_type(L, index)) {
    case LUA_TNIL: return {};
    case LUA_TBOOLEAN: return Value::ofInteger(lua_toboolean(L, index) ? -1 : 0);
    case LUA_TNUMBER:
        if (lua_isinteger(L, index)) return Value::ofInteger(lua_tointeger(L, index));
        return Value::ofNumber(lua_tonumber(L, index));
    case LUA_TSTRING: {
        std::size_t length = 0;
        const char *text = lua_tolstring(L, index, &length);
        return Value::ofText(std::string(text, length));
    }
    case LUA_TUSERDATA:
        if (auto *box = static_cast<ObjectBox *>(luaL_testudata(L, index, kObjectType)); box != nullptr && !box->released)
            return Value::ofObject(box->id);
        break;
    default: break;
    }
    throw ScriptError(what + ": argument " + std::to_string(position) + " cannot be a " + luaTypeName(L, index));
}

// Leaves exactly one value on the stack and returns that count for the caller to hand to Lua.
// Kinds other than the three named become nil. Nothing turns back into a boolean: an integer 0
// arrives as 0, which Lua counts as true in a condition.
int pushValue(lua_State *L, const Value &value) {
    switch (value.kind) {
    case Value::Kind::Integer: lua_pushinteger(L, static_cast<lua_Integer>(value.integer)); break;
    case Value::Kind::Number: lua_pushnumber(L, value.number); break;
    case Value::Kind::Text: lua_pushlstring(L, value.text.data(), value.text.size()); break;
    default: lua_pushnil(L); break;
    }
    return 1;
}

// Works on stack positions and on upvalues alike. The reference points into Lua's memory, so it
// holds only while the userdata stays reachable, here through the argument or the closure.
ObjectBox &checkObject(lua_State *L, int index) {
    auto *box = static_cast<ObjectBox *>(luaL_testudata(L, index, kObjectType));
    if (box == nullptr) throw ScriptError(std::string("an object was expected, not a ") + luaTypeName(L, index));
    if (box->released) throw ScriptError("the object has been released");
    return *box;
}

std::string checkName(lua_State *L, int index) {
    // The type is compared exactly because lua_tostring would also accept a number, so object[1]
    // is refused rather than read as a member named 1.
    if (lua_type(L, index) != LUA_TSTRING) throw ScriptError("a member name must be a text");
    return lua_tostring(L, index);
}

int pushObject(lua_State *L, uint32_t id) {
    auto *box = static_cast<ObjectBox *>(lua_newuserdatauv(L, sizeof(ObjectBox), 0));
    // Both fields are filled before the metatable is attached, because from then on the collector
    // may call luaRelease on the box.
    box->id = id;
    box->released = false;
    luaL_setmetatable(L, kObjectType);
    return 1;
}

// New(class, ...) and Class.New(...).
int createObject(lua_State *L, const std::string &className, int firstArgument) {
    EngineInstance &host = hostOf(L);
    std::vector<Value> arguments;
    for (int i = firstArgument; i <= lua_gettop(L); ++i)
        arguments.push_back(toValue(L, i, className + ".New", i - firstArgument + 1));
    return pushObject(L, host.newObject(className, arguments));
}

int luaNew(lua_State *L) {
    return guarded(L, [&] { return createObject(L, checkName(L, 1), 2); });
}

// The closure made by publishClasses carries the class name as upvalue 1 and the class table as
// upvalue 2. With C:New(5) the table itself is argument 1, so the arguments start at 2; with
// C.New(5) they start at 1.
int luaClassNew(lua_State *L) {
    return guarded(L, [&] {
        const std::string className = lua_tostring(L, lua_upvalueindex(1));
        // Class.New(...) and Class:New(...) both work.
        int first = 1;
        if (lua_istable(L, 1) && lua_rawequal(L, 1, lua_upvalueindex(2))) first = 2;
        return createObject(L, className, first);
    });
}

int luaMethod(lua_State *L) {
    return guarded(L, [&] {
        EngineInstance &host = hostOf(L);
        // The object is checked at the time of the call, so a method fetched earlier and called
        // after Release fails with an error instead of using a dead id.
        ObjectBox &box = checkObject(L, lua_upvalueindex(1));
        const std::string name = lua_tostring(L, lua_upvalueindex(2));
        // object:Method(...) passes the object first; object.Method(...) does not.
        int first = 1;
        if (lua_rawequal(L, 1, lua_upvalueindex(1))) first = 2;
        const RegisteredClass *cls = host.classOf(box.id);
        const std::string what = (cls != nullptr ? cls->name + "." : std::string()) + name;
        std::vector<Value> arguments;
        for (int i = first; i <= lua_gettop(L); ++i) arguments.push_back(toValue(L, i, what, i - first + 1));
        return pushValue(L, host.callMethod(box.id, name, arguments));
    });
}

int luaIndex(lua_State *L) {
    return guarded(L, [&] {
        EngineInstance &host = hostOf(L);
        ObjectBox &box = checkObject(L, 1);
        const std::string name = checkName(L, 2);
        const RegisteredClass *cls = host.classOf(box.id);
        // Properties are tried before methods, so a property hides a method of the same name.
        if (cls != nullptr && cls->property(name) != nullptr) return pushValue(L, host.getProperty(box.id, name));
        if (cls != nullptr && cls->method(name) != nullptr) {
            // The closure keeps the userdata as an upvalue, so the object is not collected while
            // the script holds the method. It carries the name as registered, not as the script
            // wrote it.
            lua_pushvalue(L, 1);
            lua_pushstring(L, cls->method(name)->name.c_str());
            lua_pushcclosure(L, luaMethod, 2);
            return 1;
        }
        throw ScriptError((cls != nullptr ? cls->name : std::string("the object")) + " has no member " + name);
    });
}

int luaNewIndex(lua_State *L) {
    return guarded(L, [&] {
        EngineInstance &host = hostOf(L);
        ObjectBox &box = checkObject(L, 1);
        const std::string name = checkName(L, 2);
        // The name goes to the host without a lookup here. Assigning nil passes an empty Value; it
        // does not remove a field as it would in a table.
        host.setProperty(box.id, name, toValue(L, 3, name, 1));
        return 0;
    });
}

// Serves the global Release as well as __gc and __close, so it may run several times for one
// object. The flag is set before the host is called, which makes later runs do nothing even if the
// first one failed. Exceptions stop here because they must not pass through Lua's C frames.
// Arguments that are not objects are ignored.
int luaRelease(lua_State *L) {
    auto *box = static_cast<ObjectBox *>(luaL_testudata(L, 1, kObjectType));
    if (box != nullptr && !box->released) {
        box->released = true;
        EngineInstance &host = hostOf(L);
        try {
            host.releaseObject(box->id);
        } catch (...) {
        }
    }
    return 0;
}

int luaToString(lua_State *L) {
    auto *box = static_cast<ObjectBox *>(luaL_checkudata(L, 1, kObjectType));
    const RegisteredClass *cls = box->released ? nullptr : hostOf(L).classOf(box->id);
    lua_pushfstring(L, "%s object", cls != nullptr ? cls->name.c_str() : "released");
    return 1;
}

// A class table for every registered class that has no global of its name yet.
void publishClasses(lua_State *L, EngineInstance &host) {
    for (const auto &cls : host.classes()) {
        if (lua_getglobal(L, cls->name.c_str()) != LUA_TNIL) {
            lua_pop(L, 1);
            continue;
        }
        lua_pop(L, 1);
        lua_createtable(L, 0, 1);
        lua_pushstring(L, cls->name.c_str());
        lua_pushvalue(L, -2);
        lua_pushcclosure(L, luaClassNew, 2);
        lua_setfield(L, -2, "New");
        lua_setglobal(L, cls->name.c_str());
    }
}

int luaUseExtension(lua_State *L) {
    return guarded(L, [&] {
        EngineInstance &host = hostOf(L);
        if (lua_type(L, 1) != LUA_TSTRING) throw ScriptError("UseExtension: the library's path must be a text");
        host.loadExtension(lua_tostring(L, 1));
        publishClasses(L, host);
        return 0;
    });
}

// Source text only: load, loadfile and dofile refuse precompiled chunks.
const char kTextOnly[] = R"(
local load, loadfile, error = load, loadfile, error
_G.load = function(chunk, name, mode, ...) return load(chunk, name, "t", ...) end
_G.loadfile = function(file, mode, ...) return loadfile(file, "t", ...) end
_G.dofile = function(file)
  local f, e = loadfile(file, "t")
  if not f then error(e, 2) end
  return f()
end
)";

// The package and debug libraries are left out, so scripts have no require. luaL_requiref sets the
// global and also leaves the module on the stack, hence the pop.
void openLibraries(lua_State *L) {
    const luaL_Reg libraries[] = {
        {LUA_GNAME, luaopen_base},      {LUA_COLIBNAME, luaopen_coroutine},
        {LUA_TABLIBNAME, luaopen_table}, {LUA_IOLIBNAME, luaopen_io},
        {LUA_OSLIBNAME, luaopen_os},    {LUA_STRLIBNAME, luaopen_string},
        {LUA_MATHLIBNAME, luaopen_math}, {LUA_UTF8LIBNAME, luaopen_utf8},
    };
    for (const luaL_Reg &library : libraries) {
        luaL_requiref(L, library.name, library.func, 1);
        lua_pop(L, 1);
    }
}

struct Setup {
    EngineInstance *host;
    const std::string *path;
    const std::vector<std::string> *arguments;
};

// Everything that may raise a Lua error runs protected, here.
int setUpAndRun(lua_State *L) {
    auto *setup = static_cast<Setup *>(lua_touserdata(L, 1));
    openLibraries(L);
    lua_pushlightuserdata(L, setup->host);
    lua_setfield(L, LUA_REGISTRYINDEX, kHostKey);
    // The metatable must be complete before the first object is made: Lua marks a userdata for
    // finalization only if __gc is present when the metatable is set.
    luaL_newmetatable(L, kObjectType);
    const luaL_Reg methods[] = {{"__index", luaIndex}, {"__newindex", luaNewIndex}, {"__gc", luaRelease},
                                {"__close", luaRelease}, {"__tostring", luaToString}, {nullptr, nullptr}};
    luaL_setfuncs(L, methods, 0);
    lua_pop(L, 1);
    lua_register(L, "New", luaNew);
    lua_register(L, "UseExtension", luaUseExtension);
    lua_register(L, "Release", luaRelease);
    // Must follow openLibraries, whose load and loadfile the chunk captures, and precede the
    // script.
    if (luaL_dostring(L, kTextOnly) != LUA_OK) return lua_error(L);
    publishClasses(L, *setup->host);

    lua_createtable(L, static_cast<int>(setup->arguments->size()), 1);
    lua_pushstring(L, setup->path->c_str());
    lua_rawseti(L, -2, 0);
    for (std::size_t i = 0; i < setup->arguments->size(); ++i) {
        lua_pushstring(L, (*setup->arguments)[i].c_str());
        lua_rawseti(L, -2, static_cast<lua_Integer>(i + 1));
    }
    lua_setglobal(L, "arg");

    if (luaL_loadfilex(L, setup->path->c_str(), "t") != LUA_OK) return lua_error(L);
    lua_call(L, 0, 0);
    return 0;
}

}  // namespace

bool runLuaScript(EngineInstance &host, const std::string &path,
                  const std::vector<std::string> &arguments, std::string &problem) {
    lua_State *L = luaL_newstate();
    if (L == nullptr) {
        problem = "out of memory";
        return false;
    }
    Setup setup{&host, &path, &arguments};
    lua_pushcfunction(L, setUpAndRun);
    lua_pushlightuserdata(L, &setup);
    const int status = lua_pcall(L, 1, 0, 0);
    // The error value may be a table or nil, for which lua_tostring gives null. The text is copied
    // into problem before lua_close frees it.
    if (status != LUA_OK) {
        const char *message = lua_tostring(L, -1);
        problem = message != nullptr ? message : "the script failed";
    }
    // Closing the state collects every object the script still holds.
    lua_close(L);
    return status == LUA_OK;
}

}  // namespace vantra::script
