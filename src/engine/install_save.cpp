#include "engine/engine.h"
#include "engine/standard_subsystems.h"

namespace velt {

void InstallSavePart(Engine&) {}

}  // namespace velt
