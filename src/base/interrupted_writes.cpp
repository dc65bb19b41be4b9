/*
 * Recognises the temporary names WriteFileAtomically leaves behind and deletes the matching ones
 * from a folder. RemoveInterruptedWrites runs TemporaryWriteTarget on each entry to decide which
 * to delete.
 */
#include "base/interrupted_writes.h"

#include <string>
#include <system_error>

namespace velt {

std::string_view TemporaryWriteTarget(std::string_view name) {
    const size_t tail = kTemporaryWriteSuffix.size() + kTemporaryWriteUniqueLetters;
    // The name must also have a non-empty base before the suffix; for "save.dat.tmpAb12Cd" the
    // base is "save.dat".
    if (name.size() <= tail) return {};
    const std::string_view base = name.substr(0, name.size() - tail);
    if (name.substr(base.size(), kTemporaryWriteSuffix.size()) != kTemporaryWriteSuffix) return {};
    for (const char c : name.substr(name.size() - kTemporaryWriteUniqueLetters)) {
        const bool letter =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!letter) return {};
    }
    return base;
}

int RemoveInterruptedWrites(const std::filesystem::path& folder, std::string_view target) {
    namespace fs = std::filesystem;
    std::error_code ec;
    int removed = 0;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const std::string_view written = TemporaryWriteTarget(name);
        // The returned base is a view into name, which lives until the end of this iteration.
        if (written.empty() || (!target.empty() && written != target)) continue;
        std::error_code statusError;
        // Plain files only: never a folder, nor a link (or what it points to).
        if (!fs::is_regular_file(it->symlink_status(statusError))) continue;
        std::error_code removeError;
        // A failed removal, like a failed listing, is skipped silently, so the count holds only
        // files actually removed.
        if (fs::remove(it->path(), removeError)) ++removed;
    }
    return removed;
}

}  // namespace velt
