/*
 * Installs each standard part into the Engine, one call per part and in a fixed order, so each
 * part sets up its subsystem, fills in its standard-parts entry and registers its commands.
 */
#include "engine/standard_subsystems.h"

#include "engine/debug_tools.h"

namespace velt {

void InstallStandardSubsystems(Engine& engine) {
    InstallScenePart(engine);
    InstallSoundPart(engine);
    InstallTextPart(engine);
    InstallChoicesPart(engine);
    InstallSavePart(engine);
    InstallBacklogPart(engine);
    InstallConfigPart(engine);
    InstallSelectionTreePart(engine);
    InstallViewerPart(engine);
    InstallRollPart(engine);
    InstallBattlePart(engine);
    InstallDebugToolsPart(engine);
}

}  // namespace velt
