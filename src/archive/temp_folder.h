// The private temporary folder of one run: created with mkdtemp (owner-only access), removed
// with everything in it when the owner goes away. Movies and voices copied out of archives go
// here, because the media layer plays them only from files.
#pragma once

#include <filesystem>

namespace velt {

class TempFolder {
  public:
    // Creates "velt-XXXXXX" inside `parent` (default: $TMPDIR or /tmp).
    explicit TempFolder(const std::filesystem::path& parent = {});
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    bool ok() const { return !path_.empty(); }
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

}  // namespace velt
