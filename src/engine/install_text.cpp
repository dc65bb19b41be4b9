#include "engine/engine.h"
#include "engine/standard_subsystems.h"

namespace velt {

void InstallTextPart(Engine&) {}

}  // namespace velt
