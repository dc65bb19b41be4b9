#include "tools/commands.h"

namespace velt::tool {

int RunBuild(const Args&) { return Fail("this subcommand is not built yet"); }

}  // namespace velt::tool
