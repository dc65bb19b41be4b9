#include "engine/engine.h"
#include "engine/standard_subsystems.h"

namespace velt {

void InstallScenePart(Engine&) {}

}  // namespace velt
