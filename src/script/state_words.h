// The engine's named words of the variable banks: the state words of bank S, the configuration
// values of bank G and the engine's flags of bank E. Scripts read and write the same words by
// number, so the numbers are fixed; every part of the engine names a word through this header.
// A range of words is given as its first word and a count.
#pragma once

#include <cstddef>

namespace velt {

// Bank S: engine state shared by the parts, cleared for a new game and saved with each game.
namespace sword {
inline constexpr size_t kSaveControl = 0;   // 0 saving and loading, 1 no saving, 2 no
                                            // loading either, 3 nothing but ending
inline constexpr size_t kPlayKind = 1;      // 0 no game, 1 a game, 2 a recollection replay
inline constexpr size_t kVoiceDucking = 2;  // 1-9: other sounds at (10 - d) / 10 under a voice
inline constexpr size_t kEffectsInFastForward = 3;  // run effects and pauses in fast-forward, and
                                                    // a click does not cut them short
inline constexpr size_t kMouseButtons = 5;          // the frame's button bits, for scripts
inline constexpr size_t kNamesChanged = 6;       // a player-entered name differs from its default
inline constexpr size_t kClearedAtNewGame = 7;   // set to 0 for a new game; nothing else reads it
inline constexpr size_t kSkipMirror = 8;         // mirror of fast-forward, cleared with it
inline constexpr size_t kSingleStep = 10;        // every record ends the frame's stepping
inline constexpr size_t kTransitionSpeed = 11;   // speed of the next transition (0-4); 0 at its end
inline constexpr size_t kPresentationHold = 12;  // how steps wait for a running presentation
inline constexpr size_t kWindowShown = 14;       // the message window is shown
inline constexpr size_t kColourTint = 15;        // colour filter: tint mode and colour (0 none)
inline constexpr size_t kRefreshRate = 16;       // the display's refresh rate as reported (Hz)
inline constexpr size_t kMusicPlayOnce = 17;     // the music plays once instead of looping
inline constexpr size_t kOverlayDepth = 18;      // 0 above the sprites, 1 above the background,
                                                 // 2 above everything but the system screens
inline constexpr size_t kTransitionCutShort = 19;   // a click cut the last transition short
inline constexpr size_t kForcedAutoRead = 20;       // the script reads on by itself (its speed);
                                                    // the player's clicks and quick buttons wait
inline constexpr size_t kSelectionEffect = 22;      // blink after a pick of a choice or click map
inline constexpr size_t kDefaultAppearEffect = 23;  // appear effect of text whose tag gives none
inline constexpr size_t kNoSaveExists = 24;         // 1 when no saved game exists
inline constexpr size_t kColourNegative = 26;       // colour filter: bit 0 inverts the colours
inline constexpr size_t kMovieUnskippable = 28;     // 1: a click does not stop the movie
inline constexpr size_t kSecondStepCredit = 29;     // steps the interpreter may still take

// Text colours 0xAARRGGBB, S30-S37.
inline constexpr size_t kTextColours = 30;
inline constexpr size_t kTextColourCount = 8;
inline constexpr size_t kTextColour = 30;            // message text
inline constexpr size_t kReadTextColour = 31;        // text read before, when marked
inline constexpr size_t kChoiceTextColour = 32;      // choice text
inline constexpr size_t kChoiceHoverColour = 33;     // hovered choice text
inline constexpr size_t kBacklogTextColour = 34;     // text of the backlog list
inline constexpr size_t kRewindTextColour = 35;      // message and speaker in the rewind view
inline constexpr size_t kLoadScreenTextColour = 36;  // slot texts on the load screen
inline constexpr size_t kSaveScreenTextColour = 37;  // slot texts on the save screen
inline constexpr size_t kAnimationRate = 39;         // frames per second of ANIM sequences (0: 30)

// S40-S49: S(40 + n) is 1 when append archive n (1-9) opened; S40, archive 0, stays 0 at a new
// game and is the name plate's switch below.
inline constexpr size_t kAppendArchives = 40;
inline constexpr size_t kAppendArchiveCount = 10;
inline constexpr size_t kPlateHide = 40;  // 1: a framed name plate hides at the page end

// The sprite group, 5 slots (S50-S149 are the character words a load keeps while showing them).
inline constexpr size_t kCharacterWords = 50;
inline constexpr size_t kCharacterWordCount = 100;
inline constexpr size_t kSpriteOrder = 50;    // draw-order pattern of the group (0-4)
inline constexpr size_t kBringCount = 52;     // number of BRING values
inline constexpr size_t kSpriteLayoutY = 55;  // S55-S69: y of each slot of the layouts for
                                              // 1-5 sprites (first entry for n: n(n-1)/2)
inline constexpr size_t kSpriteLayoutX = 70;  // S70-S84: x, likewise
inline constexpr size_t kSpriteLayoutCount = 15;
inline constexpr size_t kSpriteOpacity = 95;   // S95-S99: opacity x 256 of each slot
inline constexpr size_t kSpriteOffsetX = 100;  // S100-S104: motion offset x 256 of each slot
inline constexpr size_t kSpriteOffsetY = 105;  // S105-S109
inline constexpr size_t kSpriteSlotCount = 5;

// The custom window of CHG_TW: S117-S124 window x, y; text origin x, y; text width, height;
// name-plate x, y; and S129-S130 the click-wait icon x, y.
inline constexpr size_t kCustomWindow = 117;
inline constexpr size_t kCustomWindowCount = 8;
inline constexpr size_t kCustomIconX = 129;
inline constexpr size_t kCustomIconY = 130;
// The installation's normal window at a new game, S119-S130 (over the CHG_TW words): character
// width, line height, columns, rows, window width, height, window x, y, text area width,
// height, text x, y.
inline constexpr size_t kInstalledWindow = 119;
inline constexpr size_t kInstalledWindowCount = 12;

// The background zoom.
inline constexpr size_t kBgMode = 150;     // 0 plain, 1 zoom requested, 2 zoomed, 3 zoom ending,
                                           // 4 looping movie, 5 frame animation
inline constexpr size_t kBgZoom = 151;     // zoom in thousandths x 256
inline constexpr size_t kBgSteps = 152;    // frames left of the running zoom change
inline constexpr size_t kBgCentreX = 153;  // point shown at the screen centre (pixels x 256)
inline constexpr size_t kBgCentreY = 154;
inline constexpr size_t kBgWidth = 155;  // size of the zoomed picture
inline constexpr size_t kBgHeight = 156;
inline constexpr size_t kBgTargetX = 157;  // centre at the end of the running change (x 256)
inline constexpr size_t kBgTargetY = 158;
inline constexpr size_t kBgDeltaX = 159;  // per-frame change of centre x, centre y and zoom
inline constexpr size_t kBgDeltaY = 160;
inline constexpr size_t kBgDeltaZoom = 161;

inline constexpr size_t kSpriteDefaultOpacity = 170;  // S170-S174; SET_SPR table 2 starts here

// The message window's layout, filled by its layout mode.
inline constexpr size_t kIconX = 182;  // click-wait icon position
inline constexpr size_t kIconY = 183;
inline constexpr size_t kWindowX = 184;  // window position on the game screen
inline constexpr size_t kWindowY = 185;
inline constexpr size_t kTextX = 186;  // text origin inside the window
inline constexpr size_t kTextY = 187;
inline constexpr size_t kTextWidth = 188;  // text area
inline constexpr size_t kTextHeight = 189;
inline constexpr size_t kColumns = 190;    // columns per line
inline constexpr size_t kRows = 191;       // rows per page
inline constexpr size_t kCharWidth = 192;  // character cell width (x step is half of it)
inline constexpr size_t kLineHeight = 193;
inline constexpr size_t kPlateX = 194;  // name-plate offset from the window
inline constexpr size_t kPlateY = 195;
inline constexpr size_t kTextPositionA = 196;  // the window's two text-position values
inline constexpr size_t kTextPositionB = 197;

// Image objects: S200 + 8 * slot + field, 32 slots (field 0 depth, 1 x, 2 y, 3 opacity).
inline constexpr size_t kObjectWords = 200;
inline constexpr size_t kObjectWordsPerSlot = 8;

inline constexpr size_t kNameVariants = 700;  // S700-S799: variant number of character prefix i
inline constexpr size_t kNameVariantCount = 100;

// State kept current for the save.
inline constexpr size_t kCallDepth = 800;
inline constexpr size_t kBlockDepth = 801;
inline constexpr size_t kWorkingPosition = 802;   // slot 0's position
inline constexpr size_t kWindowLayoutMode = 803;  // 0 normal, 1 full screen, 2 custom picture
inline constexpr size_t kNamePlateState = 804;
inline constexpr size_t kGameMode = 805;
inline constexpr size_t kWaitKind = 806;
inline constexpr size_t kCharacterCount = 807;   // sprites shown, -1 when none
inline constexpr size_t kMusicTrack = 808;       // the track a load restarts
inline constexpr size_t kReadBefore = 809;       // the last message was read before
inline constexpr size_t kLevelExtra = 810;       // S810-S819: the per-level value kept for saves
inline constexpr size_t kReturnPositions = 820;  // S820-S829
inline constexpr size_t kCallBlockDepths = 830;  // S830-S839: block depth at each call
inline constexpr size_t kBlockEnds = 840;        // S840-S849
inline constexpr size_t kLevelCount = 10;
inline constexpr size_t kLine = 850;           // source line of the record in slot 0
inline constexpr size_t kSubScriptFlag = 852;  // a sub-script runs in slot 1
}  // namespace sword

// Values of the save control S0.
namespace save_control {
inline constexpr int kFree = 0;       // saving and loading
inline constexpr int kNoSaving = 1;   // loading, but no saving
inline constexpr int kNoLoading = 2;  // neither saving nor loading
inline constexpr int kEndOnly = 3;    // nothing but ending (no configuration either)
}  // namespace save_control

// Values of the play kind S1.
namespace play_kind {
inline constexpr int kNone = 0;  // not in a game: the title and its menus
inline constexpr int kGame = 1;
inline constexpr int kRecollection = 2;  // a recollection replay
}  // namespace play_kind

// Bank G: configuration values, kept in the global data file.
namespace gword {
inline constexpr size_t kFilterVolumes = 10;  // G10-G41: volume of each voice filter
inline constexpr size_t kFilterCount = 32;
inline constexpr size_t kVoiceStretch = 43;        // stretch of voices (0 none)
inline constexpr size_t kVoiceStretchMarked = 44;  // stretch switch of marked append voices
inline constexpr size_t kFiltersOff = 45;          // bit n: voice filter n's voices are off
inline constexpr size_t kWindowBlue = 46;          // window tint colour
inline constexpr size_t kWindowGreen = 47;
inline constexpr size_t kWindowRed = 48;
inline constexpr size_t kWindowTint = 49;  // tint the window with G46-G48
inline constexpr size_t kMovieType = 52;   // 0 frame animation, 1 none, 2 movie
inline constexpr size_t kAllSoundOff = 53;
inline constexpr size_t kMarkReadText = 54;  // draw read text in its own colour
inline constexpr size_t kKeepSkipAfterChoice = 55;
inline constexpr size_t kBacklogList = 56;  // the wheel opens the backlog list, not the
                                            // rewind view
inline constexpr size_t kSoundWhileInactive = 57;
inline constexpr size_t kTextSpeed = 58;            // message speed (0-255)
inline constexpr size_t kNoSecondVoiceFolder = 59;  // voices of folder 2 are not played
inline constexpr size_t kPointerToChoice = 60;      // move the pointer onto the first button
inline constexpr size_t kConfigOption61 = 61;       // a switch of the configuration screen only
inline constexpr size_t kShortenEffects = 62;       // shorten transitions and skip pauses
inline constexpr size_t kKeepVoiceAcrossClicks = 63;
inline constexpr size_t kMemorySaving = 64;    // a smaller graphics cache
inline constexpr size_t kSkipSetting = 65;     // fast-forward: 0 read text only, 1 and 2 all
inline constexpr size_t kRightClick = 66;      // what a right click does in play
inline constexpr size_t kWindowOpacity = 67;   // 0-255
inline constexpr size_t kConfigOption68 = 68;  // a switch of the configuration screen only
inline constexpr size_t kAutoSpeed = 69;       // automatic-mode speed (0-255)
inline constexpr size_t kVoicesOff = 70;       // bit n: character prefix n's voice switch
inline constexpr size_t kGroupVolumes = 71;    // G71-G80: volume of each volume row
inline constexpr size_t kGroupVolumeCount = 10;
inline constexpr size_t kGroupMutes = 81;      // bit n: volume row n is muted
inline constexpr size_t kConfigOption82 = 82;  // a switch of the configuration screen only
inline constexpr size_t kOptionGroups = 86;    // G86-G89: start values of the option groups
inline constexpr size_t kOptionGroupCount = 4;
inline constexpr size_t kMasterVolume = 90;  // G90-G94: the volumes without volume rows
inline constexpr size_t kMusicVolume = 91;
inline constexpr size_t kVoiceVolume = 92;
inline constexpr size_t kEffectVolume = 93;
inline constexpr size_t kSystemVolume = 94;
inline constexpr size_t kVolumeCount = 5;
inline constexpr size_t kMusicMute = 95;  // G95-G98: the mutes without volume rows
inline constexpr size_t kVoiceMute = 96;
inline constexpr size_t kEffectMute = 97;
inline constexpr size_t kSystemMute = 98;
}  // namespace gword

// Bank E: persistent flags the engine sets.
namespace eword {
inline constexpr size_t kGalleryPictureSeen = 998;  // a gallery picture was shown
inline constexpr size_t kGameCleared = 999;         // the game was played to its end
}  // namespace eword

}  // namespace velt
