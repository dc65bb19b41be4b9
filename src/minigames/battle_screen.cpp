/*
 * Shows a BattleGame on screen and feeds it input. StartBattle reads the table through the links,
 * creates the game and loads its pictures, and builds the name plates and the combined character
 * picture. Frame advances the game, copies the result into the result variable, rebuilds the
 * character picture when either character's picture changes, and calls End once the game is
 * finished. Hover, Press and Release map the pointer onto the six button rectangles, which are
 * given in battle coordinates. Draw paints everything at kWidth x kHeight, either directly or into
 * a canvas that is then stretched to fit the screen.
 */
#include "minigames/battle_screen.h"

#include <algorithm>
#include <cstring>

#include "base/sjis.h"
#include "scene/pixel_routines.h"
#include "script/run_states.h"
#include "script/state_words.h"

namespace velt {
namespace {

constexpr std::string_view kPlayerName = "\x83\x49\x83\x8B\x83\x94\x83\x40\x83\x6C";  // オルヴァネ
constexpr int kPlateWidth = 234, kPlateHeight = 60, kPlateTextSize = 24;
constexpr int kPlayerPlateX = 72, kOpponentPlateX = 700, kPlateY = 61;
constexpr int kGaugeX = 400, kGaugeBottom = 626, kGaugeWidth = 32, kGaugeHeight = 411;
constexpr int kWindUpX1 = 592, kWindUpX2 = 624;
constexpr int kPlayerHpX = 38, kOpponentHpX = 629, kHpY = 24, kHpLength = 357;
constexpr int kDigitWidth = 30, kDigitHeight = 45, kTimesGlyph = 10, kPointGlyph = 11;
constexpr int kPlayerHitX = 10, kOpponentHitX = 637, kHitY = 118;
constexpr int kCharacterDrop = 80;
constexpr int kBlinkFrames = 4;

struct ButtonRect {
    int x1, y1, x2, y2;
};
// Attack 1-5, then the guard; right and bottom exclusive.
constexpr ButtonRect kButtons[] = {
    {462, 527, 561, 626}, {462, 423, 561, 522}, {462, 318, 561, 417},
    {462, 214, 561, 313}, {395, 32, 626, 211},  {389, 649, 634, 764},
};

// Returns an empty view when the buffer has no data or its size cannot be read, so callers only
// have to test data.
PixelView ViewOf(MediaLayer& media, PixelBufferHandle buffer) {
    int w = 0, h = 0;
    uint8_t* data = media.GetPixelBufferData(buffer);
    if (!data || media.GetPixelBufferSize(buffer, &w, &h) != 0) return {};
    return {data, w, h};
}

}  // namespace

BattleScreen::BattleScreen(MediaLayer& media, GameState& state, VariableStore& vars,
                           BattleLinks links)
    : media_(media), state_(state), vars_(vars), links_(std::move(links)) {}

BattleScreen::~BattleScreen() {
    FreeAll();
}

// With image false only the pixel buffer is kept; the masks are read as pixels in Compose and are
// never drawn.
BattleScreen::Picture BattleScreen::Load(const std::string& name, bool image) {
    Picture p;
    if (name.empty() || !links_.loadPicture) return p;
    p.pixels = links_.loadPicture(name);
    if (p.pixels < 0) return p;
    media_.GetPixelBufferSize(p.pixels, &p.width, &p.height);
    if (image) Make(p);
    return p;
}

void BattleScreen::Make(Picture& p) {
    if (p.pixels >= 0) p.image = media_.CreateImageFromPixels(p.pixels);
}

// Releases both the image and the pixel buffer, then resets the handles so a second Free does
// nothing.
void BattleScreen::Free(Picture& p) {
    if (p.image >= 0) media_.DeleteImage(p.image);
    if (p.pixels >= 0) media_.DeletePixelBuffer(p.pixels);
    p = {};
}

void BattleScreen::FreeAll() {
    for (Picture* p : {&background_, &frame_, &maskL_, &maskR_, &hpL_, &hpR_, &gauge_, &digits_,
                       &damL_, &damR_, &plateL_, &plateR_, &characters_})
        Free(*p);
    // Each button set holds four pictures, one for each ButtonState value 0-3.
    for (auto* set : {&attackButton_, &guardButton_, &specialButton_})
        for (Picture& p : *set) Free(p);
    if (canvas_ >= 0) media_.DeleteImage(canvas_);
    canvas_ = -1;
    composed_ = false;
}

// Rebuilds images from the pixel buffers that are still kept. The masks have no image and are left
// out. The canvas handle is dropped so Draw creates a new one.
void BattleScreen::RemakeImages() {
    if (!game_) return;
    for (Picture* p : {&background_, &frame_, &hpL_, &hpR_, &gauge_, &digits_, &damL_, &damR_,
                       &plateL_, &plateR_, &characters_})
        Make(*p);
    for (auto* set : {&attackButton_, &guardButton_, &specialButton_})
        for (Picture& p : *set) Make(p);
    canvas_ = -1;
}

bool BattleScreen::StartBattle(std::string_view opponent) {
    // Every failure reports and sets the result variable to none, so the script reading it after a
    // failed start sees no result.
    auto fail = [&](const std::string& why) {
        if (links_.report) links_.report("mapctrl: " + why);
        vars_.banks().v[kResultVariable] = battle_result::kNone;
        return false;
    };
    if (game_) return fail("a battle is already running");
    std::vector<std::string> lines;
    if (!links_.loadTable || !links_.loadTable(lines)) return fail("the table is missing");
    BattleDefinition def = ReadBattleTable(lines, opponent);
    // Problems are reported even when the table is usable; only a non-empty fatal stops the start.
    if (links_.report)
        for (const BattleTableProblem& p : def.problems)
            links_.report("mapctrl line " + std::to_string(p.line) + ": " + p.message);
    if (!def.fatal.empty()) return fail(def.fatal + "; no battle");

    if (links_.endSymbols) links_.endSymbols();
    BattleEvents events;
    events.playSymbol = links_.playSymbol;
    events.symbolRunning = links_.symbolRunning;
    events.interactionActive = links_.interactionActive;
    events.playSound = links_.playSound;
    // The game must exist before Compose, which reads its pictures.
    game_ = std::make_unique<BattleGame>(def, std::move(events));

    background_ = Load(def.opponent.background);
    frame_ = Load("BT_FRAME2");
    maskL_ = Load("BT_MASK_L", false);
    maskR_ = Load("BT_MASK_R", false);
    hpL_ = Load("BT_HP_L");
    hpR_ = Load("BT_HP_R");
    gauge_ = Load("BT_CHARGEGAUGE");
    digits_ = Load("BTL_NUM");
    damL_ = Load("DAM_L");
    damR_ = Load("DAM_R");
    for (int i = 0; i < 4; ++i) {
        const std::string n = std::to_string(i);
        attackButton_[static_cast<size_t>(i)] = Load("BT_ATBT_" + n);
        guardButton_[static_cast<size_t>(i)] = Load("BT_GBT_" + n);
        specialButton_[static_cast<size_t>(i)] = Load("BT_SPBT_" + n);
    }
    MakeNamePlate(plateL_, std::string(kPlayerName));
    MakeNamePlate(plateR_, def.opponent.name);
    Compose();

    vars_.banks().v[kResultVariable] = battle_result::kNone;
    hover_ = battle_button::kNone;
    blink_ = 0;
    if (links_.opened) links_.opened();
    state_.gameMode = mode::kBattle;
    game_->Start();
    return true;
}

// A transparent plate with the name in white, 24 px high, at x 8 and y (60 - 24) / 2 = 18.
void BattleScreen::MakeNamePlate(Picture& plate, const std::string& name) {
    plate.pixels = media_.CreatePixelBuffer(kPlateWidth, kPlateHeight);
    if (plate.pixels < 0) return;
    media_.FillPixelBuffer(plate.pixels, 0, 0, 0, 0);
    plate.width = kPlateWidth;
    plate.height = kPlateHeight;
    const PixelView view = ViewOf(media_, plate.pixels);
    if (view.data && links_.drawText)
        links_.drawText(view.data, view.width, view.height, name, 8,
                        (kPlateHeight - kPlateTextSize) / 2, 0xFFFFFF, kPlateTextSize);
    Make(plate);
}

// The two characters cut by their masks into one 1024 x 768 picture: the opponent first, then
// the player over it.
void BattleScreen::Compose() {
    if (!game_) return;
    // The names are recorded before the buffers are created, so a failed compose is not retried
    // every frame; it is tried again only once a picture changes.
    composedPlayer_ = game_->playerPicture();
    composedOpponent_ = game_->opponentPicture();
    composed_ = true;
    Free(characters_);
    const PixelBufferHandle result = media_.CreatePixelBuffer(kWidth, kHeight);
    const PixelBufferHandle work = media_.CreatePixelBuffer(kWidth, kHeight);
    if (result < 0 || work < 0) {
        if (result >= 0) media_.DeletePixelBuffer(result);
        if (work >= 0) media_.DeletePixelBuffer(work);
        return;
    }
    media_.FillPixelBuffer(result, 0, 0, 0, 0);
    const BattleOpponent& o = game_->definition().opponent;
    auto place = [&](const std::string& name, int dx, int dy, const Picture& mask) {
        if (name.empty() || !links_.loadPicture) return;
        const PixelBufferHandle picture = links_.loadPicture(name);
        if (picture < 0) return;
        media_.FillPixelBuffer(work, 0, 0, 0, 0);
        const PixelView dst = ViewOf(media_, work);
        const PixelView src = ViewOf(media_, picture);
        if (dst.data && src.data) {
            // Each character is centred horizontally and bottom-aligned, then lowered by
            // kCharacterDrop. Example: a 600 x 700 picture with zero offsets lands at x 1024/2 -
            // 300 = 212 and y 768 - 700 + 80 = 148.
            const int x = kWidth / 2 - src.width / 2 + dx;
            const int y = kHeight - src.height + dy + kCharacterDrop;
            CopyPixels(dst, x, y, src);
            const PixelView maskView = ViewOf(media_, mask.pixels);
            const PixelView out = ViewOf(media_, result);
            // A mask that is missing or not of full size is ignored, and the character is blended
            // over in full.
            if (!maskView.data || maskView.width != kWidth || maskView.height != kHeight)
                BlendOver(out, 0, 0, dst);
            else
                BlendThroughMask(out, dst, maskView);
        }
        media_.DeletePixelBuffer(picture);
    };
    place(composedOpponent_, o.opponentOffsetX, o.opponentOffsetY, maskR_);
    // The player goes second, so it covers the opponent where they overlap; the player has no
    // vertical offset.
    place(composedPlayer_, o.playerOffsetX, 0, maskL_);
    media_.DeletePixelBuffer(work);
    characters_.pixels = result;
    characters_.width = kWidth;
    characters_.height = kHeight;
    Make(characters_);
}

void BattleScreen::Frame() {
    if (!game_) return;
    ++blink_;
    game_->Frame(state_.framesLate);
    // Written on every frame once the battle is over, so the script sees the result before End
    // runs.
    if (game_->over()) vars_.banks().v[kResultVariable] = static_cast<int16_t>(game_->result());
    if (!composed_ || game_->playerPicture() != composedPlayer_ ||
        game_->opponentPicture() != composedOpponent_)
        Compose();
    if (game_->finished()) End();
}

void BattleScreen::End() {
    FreeAll();
    game_.reset();
    hover_ = battle_button::kNone;
    if (links_.endSymbols) links_.endSymbols();
    // The mode returns to the script only if nothing else has changed it during the battle.
    if (state_.gameMode == mode::kBattle) state_.gameMode = mode::kScript;
    if (links_.ended) links_.ended();
}

void BattleScreen::Close() {
    if (game_) End();
}

BattleScreen::Placement BattleScreen::placement() const {
    const int w = state_.screenWidth, h = state_.screenHeight;
    Placement p;
    // The picture is unscaled and centred when the screen can hold it; otherwise it is scaled down
    // to the largest 4:3 size that fits.
    if (w >= kWidth && h >= kHeight) {
        p.x = (w - kWidth) / 2;
        p.y = (h - kHeight) / 2;
        return p;
    }
    // Scaled to fit, keeping the 4:3 shape.
    if (int64_t{w} * kHeight <= int64_t{h} * kWidth) {
        p.width = std::max(1, w);
        p.height = std::max(1, static_cast<int>(int64_t{w} * kHeight / kWidth));
    } else {
        p.height = std::max(1, h);
        p.width = std::max(1, static_cast<int>(int64_t{h} * kWidth / kHeight));
    }
    p.x = (w - p.width) / 2;
    p.y = (h - p.height) / 2;
    return p;
}

void BattleScreen::PointerInBattle(int& x, int& y) const {
    const Placement p = placement();
    // Maps the pointer back into battle coordinates. Any point left of or above the picture
    // becomes -1, so ButtonAt finds nothing there.
    x = static_cast<int>(int64_t{state_.mouseX - p.x} * kWidth / p.width);
    y = static_cast<int>(int64_t{state_.mouseY - p.y} * kHeight / p.height);
    if (state_.mouseX < p.x) x = -1;
    if (state_.mouseY < p.y) y = -1;
}

// Returns 1-6 in the order of kButtons, with the sixth being the guard, or kNone.
int BattleScreen::ButtonAt(int x, int y) {
    for (int i = 0; i < 6; ++i) {
        const ButtonRect& r = kButtons[i];
        if (x >= r.x1 && x < r.x2 && y >= r.y1 && y < r.y2) return i + 1;
    }
    return battle_button::kNone;
}

std::vector<FocusRect> BattleScreen::ButtonTargets() const {
    std::vector<FocusRect> out;
    if (!game_ || game_->over()) return out;
    const Placement p = placement();
    auto scaleX = [&](int x) { return p.x + static_cast<int>(int64_t{x} * p.width / kWidth); };
    auto scaleY = [&](int y) { return p.y + static_cast<int>(int64_t{y} * p.height / kHeight); };
    // The button rectangles in screen coordinates, for focus navigation; none are given once the
    // battle is over.
    for (const ButtonRect& r : kButtons) {
        const int x = scaleX(r.x1), y = scaleY(r.y1);
        out.push_back({x, y, scaleX(r.x2) - x, scaleY(r.y2) - y});
    }
    return out;
}

// Returns 0 unavailable, 1 available, 2 hovered, 3 hovered with the left button held; the value
// indexes the button's picture set. The guard is always available, and attack button n needs at
// least n levels.
int BattleScreen::ButtonState(int button) const {
    if (!game_ || game_->over()) return 0;
    const bool available = button == battle_button::kGuard || button <= game_->levels();
    if (!available) return 0;
    if (hover_ != button) return 1;
    return vars_.S(sword::kMouseButtons) & kMouseLeft ? 3 : 2;
}

void BattleScreen::Hover() {
    if (!game_) return;
    int x = 0, y = 0;
    PointerInBattle(x, y);
    hover_ = ButtonAt(x, y);
}

ScreenPress BattleScreen::Press(int bits) {
    if (!game_ || !(bits & kMouseLeft)) return ScreenPress::kConsumed;
    Hover();
    // The guard stays on until Release. A refused attack click is simply ignored.
    if (hover_ == battle_button::kGuard)
        game_->SetGuard(true);
    else if (hover_ != battle_button::kNone)
        game_->Attack(hover_);
    return ScreenPress::kConsumed;
}

void BattleScreen::Release(int bits) {
    if (game_ && (bits & kMouseLeft)) game_->SetGuard(false);
}

void BattleScreen::Draw() {
    if (!game_) return;
    const Placement p = placement();
    const int x0 = state_.screenOffsetX + p.x, y0 = state_.screenOffsetY + p.y;
    if (p.width == kWidth && p.height == kHeight) {
        DrawBattle(x0, y0);
        return;
    }
    if (canvas_ < 0) canvas_ = media_.CreateRenderImage(kWidth, kHeight, false);
    // If the canvas cannot be made or targeted, the battle is drawn unscaled and cut at the
    // screen's edges.
    if (canvas_ < 0 || media_.SetRenderTarget(canvas_) != 0) {
        DrawBattle(x0, y0);  // no room for the picture: drawn unscaled, cut at the edges
        return;
    }
    media_.SetBlendMode(0, 255);
    media_.DrawRect(0, 0, kWidth, kHeight, 0xFF000000u, true);
    DrawBattle(0, 0);
    media_.SetRenderTarget(kBackBuffer);
    media_.SetBlendMode(0, 255);
    media_.DrawImageStretched(x0, y0, x0 + p.width, y0 + p.height, canvas_, false);
}

void BattleScreen::DrawBattle(int x0, int y0) {
    const BattleGame& g = *game_;
    // Layers from bottom to top: background, characters, symbol layer 0, frame, plates, gauges, HP
    // bars, buttons, combo, hit flashes, symbol layer 1.
    media_.SetBlendMode(0, 255);
    if (background_.image >= 0)
        media_.DrawImage(x0, y0, background_.image, false);
    else
        media_.DrawRect(x0, y0, x0 + kWidth, y0 + kHeight, 0xFF000000u, true);
    if (characters_.image >= 0) media_.DrawImage(x0, y0, characters_.image, true);
    if (links_.drawSymbols) links_.drawSymbols(0, x0, y0);
    // Restores the blend mode after the symbols before the frame is drawn.
    media_.SetBlendMode(0, 255);
    if (frame_.image >= 0) media_.DrawImage(x0, y0, frame_.image, true);
    if (plateL_.image >= 0) media_.DrawImage(x0 + kPlayerPlateX, y0 + kPlateY, plateL_.image, true);
    if (plateR_.image >= 0)
        media_.DrawImage(x0 + kOpponentPlateX, y0 + kPlateY, plateR_.image, true);

    // The charge gauge, filled up from its bottom.
    const int chargeMax = g.definition().common.chargeMax;
    // Example: chargeMax 1000, gauge 500: 500 * 411 / 1000 = 205 px, drawn from y 626 - 205 = 421
    // using the picture's bottom 205 rows.
    const int filled = static_cast<int>(
        std::clamp<int64_t>(int64_t{g.gauge()} * kGaugeHeight / chargeMax, 0, kGaugeHeight));
    if (gauge_.image >= 0 && filled > 0) {
        const int srcY = std::max(0, gauge_.height - filled);
        media_.DrawImageRect(x0 + kGaugeX, y0 + kGaugeBottom - filled, 0, srcY,
                             std::min(gauge_.width, kGaugeWidth), std::min(filled, gauge_.height),
                             gauge_.image, true);
    }

    // The wind-up bar of the opponent's attack; blinking at full height while it strikes.
    if (g.currentAttack() != 0) {
        int h = 0;
        // While the attack strikes, the bar is shown for 4 frames and hidden for 4. During the
        // wind-up it shrinks in proportion: windUp 1000 of 2000 gives 205 px.
        if (g.attackFiring())
            h = (blink_ / kBlinkFrames) % 2 == 0 ? kGaugeHeight : 0;
        else if (g.windUpTotal() > 0)
            h = static_cast<int>(std::clamp<int64_t>(
                int64_t{g.windUp()} * kGaugeHeight / g.windUpTotal(), 0, kGaugeHeight));
        const uint32_t colour =
            0xFF000000u |
            (g.currentAttack() <= battle::kPlayerAttacks
                 ? g.definition().opponent.colours[static_cast<size_t>(g.currentAttack() - 1)]
                 : 0xFFFFFFu);
        if (h > 0)
            media_.DrawRect(x0 + kWindUpX1, y0 + kGaugeBottom - h, x0 + kWindUpX2,
                            y0 + kGaugeBottom, colour, true);
    }

    // HP bars: the player's shrinks towards its left end, the opponent's towards its right end.
    auto length = [](int hp, int max) {
        return static_cast<int>(
            std::clamp<int64_t>(max > 0 ? int64_t{hp} * kHpLength / max : 0, 0, kHpLength));
    };
    const int playerLength = std::min(length(g.playerHp(), g.playerMaxHp()), hpL_.width);
    if (hpL_.image >= 0 && playerLength > 0)
        media_.DrawImageRect(x0 + kPlayerHpX, y0 + kHpY, 0, 0, playerLength, hpL_.height,
                             hpL_.image, true);
    // The opponent's bar blinks once its HP is within reach of the top attack level, the same test
    // UpdateLevels uses.
    const bool opponentShown =
        g.opponentHp() > BattleValue(g.definition().common.attackPower, battle::kPlayerAttacks) ||
        (blink_ / kBlinkFrames) % 2 == 0;
    const int opponentLength = std::min(length(g.opponentHp(), g.opponentMaxHp()), hpR_.width);
    // The opponent's bar is right-aligned and uses the picture's rightmost columns, so it shrinks
    // towards its right end.
    if (hpR_.image >= 0 && opponentLength > 0 && opponentShown)
        media_.DrawImageRect(x0 + kOpponentHpX + kHpLength - opponentLength, y0 + kHpY,
                             hpR_.width - opponentLength, 0, opponentLength, hpR_.height,
                             hpR_.image, true);

    DrawButtons(x0, y0);
    DrawCombo(x0, y0);

    // The hit flashes, opaque at first and gone after eight frames.
    auto flash = [&](const Picture& p, int fade, int x) {
        if (p.image < 0 || fade <= 0) return;
        // Alpha is fade * 256 / 8: fade 8 gives 256, capped to 255, and fade 4 gives 128.
        media_.SetBlendMode(0, std::min(255, fade * 256 / BattleGame::kDamageFadeFrames));
        media_.DrawImage(x0 + x, y0 + kHitY, p.image, true);
        media_.SetBlendMode(0, 255);
    };
    flash(damR_, g.opponentHitFade(), kOpponentHitX);
    flash(damL_, g.playerHitFade(), kPlayerHitX);

    if (links_.drawSymbols) links_.drawSymbols(1, x0, y0);
    media_.SetBlendMode(0, 255);
}

void BattleScreen::DrawButtons(int x0, int y0) {
    for (int b = 1; b <= battle_button::kGuard; ++b) {
        // Buttons 1-4 share the attack pictures, the top level uses the special pictures, and the
        // guard uses its own set.
        const auto& set = b == battle_button::kGuard    ? guardButton_
                          : b == battle::kPlayerAttacks ? specialButton_
                                                        : attackButton_;
        const Picture& p = set[static_cast<size_t>(ButtonState(b))];
        const ButtonRect& r = kButtons[b - 1];
        if (p.image >= 0) media_.DrawImage(x0 + r.x1, y0 + r.y1, p.image, true);
    }
}

void BattleScreen::DrawCombo(int x0, int y0) {
    const BattleGame& g = *game_;
    const int m = g.comboMultiplier();
    // Shown only while a combo runs with a multiplier above ×1.0.
    if (g.combo() == 0 || m <= 10 || digits_.image < 0) return;
    // Draws the glyphs ×, whole part (capped at 9), point and tenths. Example: m 15 gives glyphs
    // 10, 1, 11, 5, that is "×1.5". Glyph g is the 30 px column starting at x g * 30 in the digit
    // strip.
    const int glyphs[] = {kTimesGlyph, std::min(m / 10, 9), kPointGlyph, m % 10};
    const BattleCommon& c = g.definition().common;
    for (int i = 0; i < 4; ++i)
        media_.DrawImageRect(x0 + c.comboX + i * kDigitWidth, y0 + c.comboY,
                             glyphs[i] * kDigitWidth, 0, kDigitWidth, kDigitHeight, digits_.image,
                             true);
}

}  // namespace velt
