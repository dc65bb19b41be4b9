// Every record kind of compiled code, named once: the kinds that are not commands (text, waits,
// expressions, blocks, choice-block headers) and the command kinds that the compiler's keyword
// table writes and the engine's handlers are registered under. The values are those of the
// compiled format and never change.
//
// Also the commands the engine does not carry out yet: running one is reported once per game
// (with its keyword, script and line) and the script is paced as the command would pace it.
#pragma once

#include <array>
#include <cstdint>

namespace velt {

// Record kinds that are not commands. The four choice-block headers are commands with a choice
// table after their leading operands.
enum RecordKind : uint8_t {
    kRecordNop = 0,
    kRecordText = 1,    // i16 string index of the message
    kRecordDefine = 2,  // i16 string index; -1 for a comment
    kRecordBlank = 3,
    kRecordPageWait = 4,
    kRecordLineWait = 5,
    kRecordExpression = 6,    // expression token stream
    kRecordLabel = 7,         // u8 label index
    kRecordBlockOpen = 8,     // u8 block kind, u16 offset just after the matching BlockClose
    kRecordBlockClose = 9,    // u8 block kind, u16 LOOP record offset / offset after BlockOpen
    kRecordChoice = 10,       // i16 string index of the choice text, condition expression
    kRecordSpeakerSlot = 12,  // u8 player-name number 0-3
    kRecordSpeaker = 13,      // i16 string index of the speaker name
    kRecordSyntaxError = 14,  // i16 string index of the line as written
    kRecordSelect = 33,       // SELECT: value ref (preset), choice table
    kRecordClickMap = 34,     // CLICKMAP: i16 string index of the click-map name, choice table
    kRecordSwitch = 42,       // SWITCH: choice table
    kRecordCjmp = 52,         // CJMP: value ref, choice table
};

// Command kinds, named after their keywords (a comment lists the keywords that share a kind).
namespace cmd {
enum Kind : uint8_t {
    kBg = 16,  // BG, GRA
    kBgKeep = 17,
    kSpr = 18,
    kClrs = 19,  // CLRS, CLRB
    kCv = 20,
    kSe = 21,
    kSeLoop = 22,
    kSeOff = 23,
    kXFade = 24,
    kMusic = 25,
    kJmp = 26,  // JMP, CHAIN
    kCall = 27,
    kGo = 28,
    kIf = 29,
    kElse = 30,
    kEnd = 31,  // END, RETURN
    kStop = 32,
    kShake = 35,
    kWinOpen = 36,
    kWinClose = 37,
    kSleep = 38,
    kUntil = 39,
    kGameInit = 40,
    kLoop = 41,
    kBring = 43,
    kTitle = 44,
    kSaveCtrl = 45,
    kMask = 46,
    kMap = 47,
    kDbgMode = 48,
    kGameClr = 49,
    kExitGame = 50,
    kLoad = 51,
    kSetName = 53,
    kConfig = 54,
    kViewer = 55,
    kOvr = 56,
    kWatch = 57,
    kObjSet = 59,
    kObjDel = 60,
    kObjMove = 61,  // OBJ_IN, OBJ_OUT, OBJ_MOV
    kAnim = 65,
    kMaintenance = 66,
    kBreak = 67,
    kMakeMask = 68,
    kTwSet = 69,
    kWeb = 70,
    kFace = 71,
    kVsync = 72,
    kObj = 73,
    kSpecial = 74,
    kScroll = 75,
    kRollMode = 76,
    kGraEntry = 77,
    kGame = 78,
    kUpdate = 79,
    kInSpr = 80,
    kOutSpr = 81,
    kMovSpr = 82,
    kClick = 83,
    kCls = 84,
    kPosSpr = 85,
    kMFade = 86,
    kChar = 87,
    kDelChar = 88,
    kMemClr = 89,
    kMulti = 90,
    kChgTw = 91,
    kTwMode = 92,
    kTransSpr = 93,
    kZoomSpr = 94,
    kDict = 95,
    kSaveThmb = 96,
    kLpSeFo = 97,
    kBgZoom = 99,
    kLpSeFi = 100,
    kLpSeXf = 101,
    kReadFlag = 102,
    kSeenFlag = 103,
    kSetSpr = 104,
    kBgAnim = 105,
    kBgCv = 106,
    kExitKaiso = 107,
    kCall2 = 108,
    kManpu = 109,  // MANPU, OBJECT
    kSelTree = 110,
    kFlagSet = 111,
    kFlagSet2 = 112,
    kFullOpen = 113,
    kTitleMode = 115,
    kSync = 116,
};
}  // namespace cmd

// How the script goes on after a command the engine does not carry out: as after the command
// itself, so that a script keeps its frame rhythm.
enum class UnsupportedPacing : uint8_t {
    kGoOn,          // the next record may run in the same frame
    kStop,          // the frame's stepping ends after the record
    kStopAndBreak,  // ... even when a credit was given
};

struct UnsupportedCommand {
    uint8_t kind;
    UnsupportedPacing pacing;
};

// The commands the engine does not carry out yet. A kind that gets a handler leaves this list.
inline constexpr std::array<UnsupportedCommand, 0> kUnsupportedCommands{};

}  // namespace velt
