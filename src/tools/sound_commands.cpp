#include "tools/commands.h"

namespace velt::tool {

int RunWady(const Args&) { return Fail("this subcommand is not built yet"); }

}  // namespace velt::tool
