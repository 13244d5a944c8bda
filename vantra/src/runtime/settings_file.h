// One settings file on disk, shared with other processes. Reads come from a cache that is
// refreshed whenever the file's identity, size or times change, so a change made by another
// process is seen by the next read. Writes are read-modify-write under a cross-process lock and
// replace the file atomically, so a crash leaves either the old or the new file, never a torn one.
#pragma once

#include <sys/types.h>

#include <cstdint>

#include <atomic>
#include <ctime>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "os/file_ops.h"
#include "runtime/settings_text.h"
#include "vantra/vtypes.h"

namespace vantra {

// While one lives on a thread, the settings files are looked at on disk once: the reads made
// together (the checks of one call ask for several settings) see one version of each file and cost
// one status call, not one per read. Scopes nest; the outermost one counts.
class SettingsReadScope {
  public:
    SettingsReadScope();
    ~SettingsReadScope();
    SettingsReadScope(const SettingsReadScope &) = delete;
    SettingsReadScope &operator=(const SettingsReadScope &) = delete;

  private:
    bool outermost_;
};

class SettingsFile {
  public:
    explicit SettingsFile(std::string path) : path_(std::move(path)) {}
    ~SettingsFile();
    SettingsFile(const SettingsFile &) = delete;
    SettingsFile &operator=(const SettingsFile &) = delete;

    const std::string &path() const { return path_; }

    std::optional<std::string> get(std::string_view name);
    SettingsEntries entries();

    // VERR_BAD_SETTING for an invalid name or value (the file is not touched), VERR_IO when the
    // file cannot be locked, read or replaced.
    VSTATUS set(std::string_view name, std::string_view value);

    // The change counter shared through the lock file (change_count.h), mapped at its first use:
    // false when it cannot be.
    bool sharedChanges(uint32_t &count);
    void raiseSharedChanges();

  private:
    uint32_t *sharedWord();

    // Brings the cache up to date with the file on disk. mutex_ must be held.
    void refreshLocked();

    std::string path_;
    std::mutex mutex_;
    bool loaded_ = false;
    uint64_t checkedInScope_ = 0;  // the read scope that last looked at the file (0: none)
    os::FileVersion version_;      // of the file last read
    SettingsEntries entries_;
    std::mutex sharedWordMutex_;  // mapping the word (set() announces its change holding mutex_)
    std::atomic<uint32_t *> sharedWord_{nullptr};
    std::atomic<bool> sharedWordTried_{false};
};

// The settings file of the running platform (null when it is not started); holding it keeps it
// alive across a VantraTerm.
std::shared_ptr<SettingsFile> currentSettingsFile();

}  // namespace vantra
