// The save operations the engine and the other parts call outside the save/load screen: quick
// save and load, the global data file, and the save's part in choices. The default does nothing,
// so the engine runs before the save part is installed.
#pragma once

namespace velt {

class SaveService {
  public:
    virtual ~SaveService() = default;
    virtual void QuickSave() {}
    virtual void QuickLoad() {}
    // Start-up: reads the global data file (slot 0). True when the configuration values came
    // from it; false when a first run or an unusable file left the installation defaults.
    virtual bool ReadGlobalData() { return false; }
    // The exit path: writes the global data file, unless this run neither read it, nor found
    // none to read, nor wrote it since (a start that ended early, a damaged file).
    virtual void WriteGlobalDataAtExit() {}
    virtual void ClearSaveThumbnail() {}  // RETURN
    // A choice was put up: the automatic save, then the end of the just-loaded state.
    virtual void ChoiceShown() {}

    // ---- the save/load screen ----
    // A save into slot 1-200 (nothing while no game is in progress); true when it was written.
    virtual bool SaveToSlot(int /*slot*/) { return false; }
    // A load of slot 1-200; false when there was nothing to load or the file was refused.
    virtual bool LoadFromSlot(int /*slot*/) { return false; }
    // Takes the game screen for the thumbnails of every save until it is released.
    virtual void CaptureThumbnailScreen() {}
    virtual void ReleaseThumbnailScreen() {}
    // The newest normal save (0: none). Setting it writes "LATEST_SAVE" and "LATEST_SAVE_PAGE".
    virtual int LatestSave() { return 0; }
    virtual void SetLatestSave(int /*slot*/) {}
    // The page the screen shows, kept with the newest save.
    virtual void SetShownPage(int /*page*/) {}
};

}  // namespace velt
