/*
 * Writes warnings and errors to stderr, each prefixed with the engine name and level and ended by
 * a newline.
 */
#include "base/log.h"

#include <cstdio>

namespace velt {

void LogWarning(std::string_view message) {
    std::fprintf(stderr, "velt: warning: %.*s\n", static_cast<int>(message.size()), message.data());
}

void LogError(std::string_view message) {
    std::fprintf(stderr, "velt: error: %.*s\n", static_cast<int>(message.size()), message.data());
}

}  // namespace velt
