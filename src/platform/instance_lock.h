// The single-instance guard: an advisory lock on a file in $XDG_RUNTIME_DIR (or the temporary
// folder). The lock is held while the object lives and released by the system if the process dies.
#pragma once

#include <filesystem>
#include <memory>
#include <string_view>

namespace velt {

class InstanceLock {
  public:
    // The lock named `name` in `directory` (the runtime folder when empty); nullptr when another
    // holder has it or the lock file cannot be made. Only letters, digits, "-" and "_" of the name
    // are used in the file name.
    static std::unique_ptr<InstanceLock> Acquire(std::string_view name,
                                                 const std::filesystem::path& directory = {});
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    const std::filesystem::path& FilePath() const { return path_; }

  private:
    InstanceLock(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
    int fd_;
    std::filesystem::path path_;
};

}  // namespace velt
