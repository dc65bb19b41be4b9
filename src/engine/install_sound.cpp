#include "engine/engine.h"
#include "engine/standard_subsystems.h"

namespace velt {

void InstallSoundPart(Engine&) {}

}  // namespace velt
