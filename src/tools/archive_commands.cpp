#include "tools/commands.h"

namespace velt::tool {

int RunPack(const Args&) { return Fail("this subcommand is not built yet"); }
int RunList(const Args&) { return Fail("this subcommand is not built yet"); }
int RunExtract(const Args&) { return Fail("this subcommand is not built yet"); }
int RunImage(const Args&) { return Fail("this subcommand is not built yet"); }

}  // namespace velt::tool
