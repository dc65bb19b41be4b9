// WATCH and DBG_MODE: the watch display drawn with the plain system font over the game screen,
// and the debug mode value with its blinking sprite highlight.
#include <algorithm>
#include <memory>

#include "engine/debug_tools.h"
#include "engine/engine.h"
#include "engine/script_debugger.h"
#include "scene/scene.h"
#include "text/glyph_system.h"

namespace velt {

// Frees the image and the pixel buffer only when their handles are set, that is, not negative.
DebugTools::~DebugTools() {
    MediaLayer& media = engine_.media();
    if (image_ >= 0) media.DeleteImage(image_);
    if (buffer_ >= 0) media.DeletePixelBuffer(buffer_);
}

// 255 shows the watch box and 254 hides it; a value from 0 to kWatchSlots - 1 puts ref into that
// slot; any other value is ignored. Watch(3, r) sets watched_[3] to r and leaves the box shown or
// hidden as it was.
void DebugTools::Watch(uint8_t value, uint16_t ref) {
    if (value == 255) {
        shown_ = true;
    } else if (value == 254) {
        shown_ = false;
    } else if (value < kWatchSlots) {
        watched_[value] = ref;
    }
}

void DebugTools::SetDebugMode(int value) {
    debugMode_ = value;
    // The scene gets the mode and the blink together; SetBlink comes back through here to resend
    // the current mode with the new blink.
    if (Scene* scene = engine_.parts().scene) scene->SetDebugHighlight(debugMode_, blink_);
}

void DebugTools::SetBlink(bool on) {
    blink_ = on;
    SetDebugMode(debugMode_);
}

std::vector<std::string> DebugTools::WatchLines() const {
    // Slots holding kNoValueRef give no line; each other slot gives "name=value", cut to
    // kMaxLineChars characters.
    std::vector<std::string> lines;
    for (uint16_t ref : watched_) {
        if (ref == kNoValueRef) continue;
        // ReadValue gives a number reference its number; it never draws a random one.
        const int32_t value = engine_.vars().ReadValue(ref);
        std::string line = VariableName(ref) + "=" + std::to_string(value);
        if (line.size() > kMaxLineChars) line.resize(kMaxLineChars);
        lines.push_back(std::move(line));
    }
    return lines;
}

void DebugTools::ForgetImage() {
    // Drops the handles without deleting them and empties the drawn cache, so the next Draw makes
    // a new buffer and image.
    image_ = -1;
    buffer_ = -1;
    drawn_.clear();
}

void DebugTools::Draw() {
    if (!shown_) return;
    const std::vector<std::string> lines = WatchLines();
    if (lines.empty()) return;
    MediaLayer& media = engine_.media();
    size_t chars = 0;
    for (const std::string& line : lines) chars = std::max(chars, line.size());
    // Sized from the longest line: lines of 10 and 14 characters give 14 * kCharWidth + 2 *
    // kBoxPadding wide by 2 * kLineHeight + 2 * kBoxPadding high.
    const int width = static_cast<int>(chars) * kCharWidth + 2 * kBoxPadding;
    const int height = static_cast<int>(lines.size()) * kLineHeight + 2 * kBoxPadding;
    // A new size or a missing handle rebuilds the buffer; the old image is deleted and set to -1
    // so it is created again from the new buffer below.
    if (width != width_ || height != height_ || buffer_ < 0 || image_ < 0) {
        if (image_ >= 0) media.DeleteImage(image_);
        if (buffer_ >= 0) media.DeletePixelBuffer(buffer_);
        image_ = -1;
        buffer_ = media.CreatePixelBuffer(width, height);
        width_ = width;
        height_ = height;
        drawn_.clear();
        if (buffer_ < 0) return;
    }
    // The pixels are redrawn only when the lines differ from the last ones drawn or there is no
    // image yet.
    if (lines != drawn_ || image_ < 0) {
        media.FillPixelBuffer(buffer_, 0, 0, 0, static_cast<int>(kBoxColour >> 24));
        PixelView view;
        view.data = media.GetPixelBufferData(buffer_);
        view.width = width;
        view.height = height;
        if (!view.data) return;
        DebugFont& font = engine_.glyphs().debugFont();
        for (size_t i = 0; i < lines.size(); ++i) {
            const std::string& line = lines[i];
            // If truncation cut off the '=', find gives npos, eq + 1 wraps to 0, and the whole
            // line is drawn in the value colour.
            const size_t eq = line.find('=');
            const int y = kBoxPadding + static_cast<int>(i) * kLineHeight;
            // The font draws at most maxWidth / 8 - 2 bytes.
            const int fit = (kMaxLineChars + 2) * kCharWidth;
            font.DrawText(line.substr(0, eq + 1), kBoxPadding, y, view, kNameColour, fit);
            font.DrawText(line.substr(eq + 1), kBoxPadding + static_cast<int>(eq + 1) * kCharWidth,
                          y, view, kValueColour, fit);
        }
        if (image_ < 0) {
            image_ = media.CreateImageFromPixels(buffer_);
        } else {
            media.UpdateImageFromPixels(image_, buffer_);
        }
        drawn_ = lines;
    }
    if (image_ < 0) return;
    const GameState& s = engine_.state();
    // Top right of the game screen, kBoxMargin in from its right and top edges.
    const int x = s.screenOffsetX + s.screenWidth - width - kBoxMargin;
    const int y = s.screenOffsetY + kBoxMargin;
    media.SetBlendMode(0, 255);
    media.DrawImage(x, y, image_, true);
}

void InstallDebugToolsPart(Engine& engine) {
    auto tools = std::make_shared<DebugTools>(engine);
    DebugTools& part = *tools;
    engine.Attach(tools);
    engine.parts().debugTools = &part;
    if (Scene* scene = engine.parts().scene) {
        scene->hooks().drawDebugLayer = [&part] { part.Draw(); };
        scene->AddImageRemaker([&part] { part.ForgetImage(); });
    }
    engine.commands().Set(cmd::kWatch, [&part](CommandCall& call) {
        const uint8_t value = call.U8();
        // 254 and 255 carry no value operand, so none is read and kNoValueRef is passed instead.
        const uint16_t ref = value >= 254 ? kNoValueRef : call.ops.ValueRef();
        part.Watch(value, ref);
        return call.GoOn();
    });
    engine.commands().Set(cmd::kDbgMode, [&part](CommandCall& call) {
        part.SetDebugMode(call.U8());
        return call.GoOn();
    });
}

DebugTools* DebugToolsOf(Engine& engine) {
    return engine.parts().debugTools;
}

}  // namespace velt
