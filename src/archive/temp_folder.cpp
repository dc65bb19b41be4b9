/*
 * Creates a unique folder for the run from a "velt-XXXXXX" pattern with mkdtemp, and removes it
 * with everything in it on destruction. When creation fails, path_ stays empty, ok() is false and
 * the destructor does nothing.
 */
#include "archive/temp_folder.h"

#include <stdlib.h>

#include <string>
#include <system_error>

#include "base/log.h"

namespace velt {

TempFolder::TempFolder(const std::filesystem::path& parent) {
    std::filesystem::path base = parent;
    if (base.empty()) {
        const char* env = std::getenv("TMPDIR");
        // An unset or empty TMPDIR falls back to /tmp.
        base = env && *env ? env : "/tmp";
    }
    std::string pattern = (base / "velt-XXXXXX").string();
    if (mkdtemp(pattern.data())) {
        path_ = pattern;
    } else {
        LogWarning("cannot create a temporary folder in " + base.string());
    }
}

TempFolder::~TempFolder() {
    if (path_.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

}  // namespace velt
