#include "engine/engine.h"
#include "engine/standard_subsystems.h"

namespace velt {

void InstallChoicesPart(Engine&) {}

}  // namespace velt
