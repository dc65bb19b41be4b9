// The engine's own parts, by their concrete types. The Engine keeps them beside the small
// interfaces the frame loop dispatches through; the install functions fill them in, and the
// command handlers and start-up stages reach the parts through them. A part that is not
// installed (a test that brings fakes) is null.
#pragma once

namespace velt {

class Scene;
class Sound;
class TextWindow;
class ChoicePresenter;
class SystemScreens;
class ScriptRunner;
class SelectionTreeMode;
class ViewerScreen;
class BattleScreen;
class DebugTools;

struct StandardParts {
    Scene* scene = nullptr;              // InstallScenePart
    Sound* sound = nullptr;              // InstallSoundPart
    TextWindow* window = nullptr;        // InstallTextPart
    ChoicePresenter* choices = nullptr;  // InstallChoicesPart
    SystemScreens* screens = nullptr;    // InstallSavePart
    ScriptRunner* runner = nullptr;      // made by the start-up once the archives are open
    ViewerScreen* viewer = nullptr;      // InstallViewerPart
    // InstallSelectionTreePart
    SelectionTreeMode* selectionTree = nullptr;
    BattleScreen* battle = nullptr;    // InstallBattlePart
    DebugTools* debugTools = nullptr;  // InstallDebugToolsPart
};

}  // namespace velt
