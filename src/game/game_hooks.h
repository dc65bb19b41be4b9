// The per-game extension points: game-specific code (a mini-game, a dictionary, special screens)
// sets these to take part in the engine's frame, input and drawing cycle. Every hook is empty
// until a game sets one, and no game the engine runs today does. The engine calls only
// `dictionary` and `special` so far (from the DICT and SPECIAL commands); the graphic-name
// translation, the image restorers and the other attachment points, `systemAction` of quick
// buttons 12 and 13 among them, are not yet connected.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace velt {

struct GameHooks {
    // Showing a background, a character or a scrolling picture: the name the scene loads.
    std::function<std::string(std::string_view)> translateGraphicName;
    // After a device loss or a screen-mode change: every registered restorer runs in order.
    std::vector<std::function<void()>> imageRestorers;

    // Attachment points that do nothing unless a game sets them.
    std::function<void()> startUp;
    std::function<void()> frame;  // twice per frame
    std::function<void(int point)> draw;
    std::function<bool(int delta)> battleWheel;
    std::function<bool(int bits)> screen6Click;  // passes the buttons through when empty
    std::function<void(int bits)> screen6Release;
    std::function<void()> screen6Hover;
    std::function<bool(int delta)> screen6Wheel;
    std::function<void(int value)> dictionary;     // DICT
    std::function<void(int value)> special;        // SPECIAL
    std::function<void(int action)> systemAction;  // message-window actions 12 and 13
    std::function<void()> reset;                   // the scene reset with screen 6 open

    std::string TranslateGraphicName(std::string_view name) const {
        return translateGraphicName ? translateGraphicName(name) : std::string(name);
    }
    void RestoreImages() const {
        for (const auto& restore : imageRestorers)
            if (restore) restore();
    }
    void Dictionary(int value) const {
        if (dictionary) dictionary(value);
    }
    void Special(int value) const {
        if (special) special(value);
    }
};

}  // namespace velt
