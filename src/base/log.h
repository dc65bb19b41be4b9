// Messages for the person running the engine or a tool (stderr). Game-facing logs live in debug/.
#pragma once

#include <string_view>

namespace velt {

void LogWarning(std::string_view message);
void LogError(std::string_view message);

}  // namespace velt
