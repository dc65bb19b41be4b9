#include "tools/commands.h"

namespace velt::tool {

int RunCompile(const Args&) { return Fail("this subcommand is not built yet"); }
int RunDisasm(const Args&) { return Fail("this subcommand is not built yet"); }

}  // namespace velt::tool
