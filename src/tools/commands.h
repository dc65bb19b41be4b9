// Sub-commands of velt-tool. Each takes the arguments after its name and returns the exit code.
#pragma once

#include <string>
#include <vector>

namespace velt::tool {

using Args = std::vector<std::string>;

int RunCompile(const Args& args);  // script_commands.cpp
int RunDisasm(const Args& args);   // script_commands.cpp
int RunPack(const Args& args);     // archive_commands.cpp
int RunList(const Args& args);     // archive_commands.cpp
int RunExtract(const Args& args);  // archive_commands.cpp
int RunImage(const Args& args);    // archive_commands.cpp
int RunConfig(const Args& args);   // config_commands.cpp
int RunWady(const Args& args);     // sound_commands.cpp
int RunBuild(const Args& args);    // build_command.cpp

// Prints "velt-tool: message" on stderr and returns 1.
int Fail(const std::string& message);
// Prints usage text for one sub-command on stderr and returns 2.
int Usage(const char* text);

}  // namespace velt::tool
