// The scene's layers drawn by a screen of its own: the background, and a group sprite placed
// where the screen wants it (the character viewer moves its characters aside and scrolls them).
#include <algorithm>

#include "scene/scene.h"
#include "script/state_words.h"

namespace velt {

void Scene::DrawBackgroundLayer() {
    media_.SetBlendMode(0, 255);
    DrawBackground();
    media_.SetBlendMode(0, 255);
}

std::optional<Scene::GroupSpriteBox> Scene::GroupSpriteBoxOf(int slot) const {
    if (slot < 0 || slot >= kGroupSlots || spriteCount_ < 0) return std::nullopt;
    const Sprite& s = sprites_[static_cast<size_t>(slot)];
    if (s.pictureCount <= 0) return std::nullopt;
    return GroupSpriteBox{s.x, s.y, s.width, s.bodyHeight};
}

void Scene::DrawGroupSpriteAt(int slot, int x, int y, int opacity) {
    if (slot < 0 || slot >= kGroupSlots || spriteCount_ < 0) return;
    const Sprite& s = sprites_[static_cast<size_t>(slot)];
    if (s.pictureCount <= 0) return;
    media_.SetBlendMode(0, std::clamp(opacity, 0, 255));
    x += x0_;
    y += y0_;
    if (s.merged >= 0) {
        media_.DrawImage(x, y, s.merged, true);
    } else if (cache_.spriteBodies().Draw(s.pictures[0], x, y) != -1) {
        for (int i = 1; i < s.pictureCount; ++i)
            cache_.spriteParts().Draw(s.pictures[i], x + s.partOffsets[i][0],
                                      y + s.partOffsets[i][1]);
    }
    media_.SetBlendMode(0, 255);
}

}  // namespace velt
