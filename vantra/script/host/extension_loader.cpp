// Loading an extension through its entry points: MainEntryPoint gives the message procedure,
// which is told the library's name and then registers the classes; the class-control entry is
// found by the name the registration gives.
#include <cstring>

#include "engine_instance.h"

namespace vantra::script {

Extension &EngineInstance::loadExtension(const std::string &path) {
    if (ended_) throw ScriptError("the script engine instance has ended");
    auto extension = std::make_unique<Extension>();
    extension->path = path;
    std::string problem;
    extension->library = openExtensionLibrary(path, problem);
    if (extension->library == nullptr) throw ScriptError("extension " + path + ": " + problem);
    auto mainEntry = reinterpret_cast<KSXMAINENTRY>(
        findExtensionSymbol(extension->library, KSX_MAIN_ENTRY));
    if (mainEntry == nullptr) {
        closeExtensionLibrary(extension->library);
        throw ScriptError("extension " + path + " has no entry point " KSX_MAIN_ENTRY);
    }
    return startExtension(std::move(extension), mainEntry);
}

Extension &EngineInstance::attachExtension(KSXMAINENTRY mainEntry, const std::string &name) {
    if (ended_) throw ScriptError("the script engine instance has ended");
    auto extension = std::make_unique<Extension>();
    extension->path = name;
    return startExtension(std::move(extension), mainEntry);
}

Extension &EngineInstance::startExtension(std::unique_ptr<Extension> owned, KSXMAINENTRY mainEntry) {
    Extension *extension = owned.get();
    // Kept from here on, so that a failed start still unloads the library with the instance.
    extensions_.push_back(std::move(owned));
    KSXMAININFO info{};
    mainEntry(&info, nullptr);
    if (info.msgProc == nullptr || info.version != KSX_INTERFACE_VERSION) {
        extensions_.pop_back();
        if (extension->library != nullptr) closeExtensionLibrary(extension->library);
        throw ScriptError("extension " + extension->path +
                          " does not offer the script engine's extension interface");
    }
    extension->msgProc = info.msgProc;
    extension->version = info.version;

    // The name goes first: the extension hands it back when it registers its classes.
    std::string name = extension->path;
    const std::size_t slash = name.find_last_of("/\\");
    if (slash != std::string::npos) name.erase(0, slash + 1);
    extension->msgProc(KSXMSG_LIBRARY_NAME, reinterpret_cast<KSADTMSGPARAM>(name.c_str()), 0);

    const intptr_t classCount = extension->msgProc(KSXMSG_CLASS_COUNT, 0, 0);
    for (intptr_t i = 0; i < classCount && i < 0x10000; ++i)
        extension->classIds.push_back(static_cast<uint16_t>(
            extension->msgProc(KSXMSG_CLASS_ID, static_cast<KSADTMSGPARAM>(i), 0)));

    registering_ = extension;
    raised_ = false;
    raisedText_[0] = '\0';
    lastLoadResult_ = extension->msgProc(KSXMSG_LOAD, reinterpret_cast<KSADTMSGPARAM>(&instance_),
                                         reinterpret_cast<KSADTMSGPARAM>(extension));
    registering_ = nullptr;
    releaseHandedOver();
    if (lastLoadResult_ != 0) {
        std::string message = "extension " + extension->path + " could not register its classes (status " +
                              std::to_string(lastLoadResult_) + ")";
        // The extension may have recovered from the error; its text still says why.
        if (raisedText_[0] != '\0') message += ": " + std::string(raisedText_);
        raised_ = false;
        throw ScriptError(message);
    }
    return *extension;
}

}  // namespace vantra::script
