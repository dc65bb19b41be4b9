/*
 * Takes an exclusive, non-blocking flock on a lock file whose name is built from a filtered name,
 * and holds it until the InstanceLock is destroyed. Acquire picks the folder, opens the file and
 * tries the lock. The returned object owns the descriptor, and its destructor unlocks and closes
 * it.
 */
#include "platform/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <system_error>

namespace velt {

std::unique_ptr<InstanceLock> InstanceLock::Acquire(std::string_view name,
                                                    const std::filesystem::path& directory) {
    std::filesystem::path dir = directory;
    if (dir.empty()) {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        std::error_code ec;
        // A runtime folder that is unset or not absolute falls back to the temporary directory,
        // and /tmp is used if that lookup sets ec.
        dir = runtime && runtime[0] == '/' ? std::filesystem::path(runtime)
                                           : std::filesystem::temp_directory_path(ec);
        if (ec) dir = "/tmp";
    }
    std::string file = "velt-";
    for (char c : name) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '_')
            file += c;
    }
    const std::filesystem::path path = dir / (file + ".lock");
    // O_NOFOLLOW makes open fail when the final path component is a symbolic link. O_CLOEXEC keeps
    // the descriptor out of exec'd children.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return nullptr;
    // LOCK_NB fails at once instead of waiting when another holder has the lock.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<InstanceLock>(new InstanceLock(fd, path));
}

InstanceLock::~InstanceLock() {
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
}

}  // namespace velt
