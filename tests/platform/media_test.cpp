// The shared media-layer behaviour through the headless backend: handles, render targets,
// captures, image files, palette buffers, text input, the window-menu model and OpenUrl.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "base/file_io.h"
#include "platform/headless_media.h"
#include "platform/image_file.h"
#include "support/temp_dir.h"

namespace velt {
namespace {

namespace fs = std::filesystem;

// Each test gets a fresh headless media layer with a 32 x 24 screen, plus a temporary directory;
// the screen mode is set before MediaInit, in the same order every setup in this file uses.
class MediaTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(media_.SetScreenMode(32, 24, 32, 60), 0);
        ASSERT_EQ(media_.MediaInit(), 0);
    }

    TempDir tmp_;
    // A reference into tmp_, so tmp_ must stay declared above it: members are initialised in
    // declaration order.
    const fs::path& dir_ = tmp_.path();
    HeadlessMedia media_;
};

TEST_F(MediaTest, InvalidHandlesFailWithoutEffect) {
    EXPECT_EQ(media_.DrawImage(0, 0, 123, true), -1);
    EXPECT_EQ(media_.DeleteImage(-1), -1);
    EXPECT_EQ(media_.SetRenderTarget(77), -1);
    EXPECT_EQ(media_.GetPixelBufferData(5), nullptr);
    EXPECT_EQ(media_.CreateRenderImage(0, 10, true), -1);
    EXPECT_EQ(media_.CreatePixelBuffer(-1, 10), -1);
    // A depth of 16 is refused, while the palette test below gets a buffer at depth 8.
    EXPECT_EQ(media_.CreatePixelBufferVariant(4, 4, 16), -1);
    // A size this large is refused outright rather than allocated.
    EXPECT_EQ(media_.CreateRenderImage(100000, 100000, true), -1);
    // Handles are not reused after deletion.
    const int a = media_.CreateRenderImage(2, 2, false);
    ASSERT_EQ(media_.DeleteImage(a), 0);
    EXPECT_NE(media_.CreateRenderImage(2, 2, false), a);
}

TEST_F(MediaTest, RenderTargetsAndCaptures) {
    const int target = media_.CreateRenderImage(8, 8, true);
    ASSERT_EQ(media_.SetRenderTarget(target), 0);
    // Only the left four columns of the 8 x 8 target become red; the rest stays transparent.
    media_.DrawRect(0, 0, 4, 8, 0xFF0000, true);
    ASSERT_EQ(media_.SetRenderTarget(kBackBuffer), 0);
    media_.ClearRenderTarget();
    // Drawn at (10,10), screen columns 10 to 13 turn red and columns 14 to 17 show the black left
    // by the clear.
    ASSERT_EQ(media_.DrawImage(10, 10, target, true), 0);
    EXPECT_EQ(media_.BackBuffer().At(10, 10), 0xFFFF0000u);
    EXPECT_EQ(media_.BackBuffer().At(15, 10), 0xFF000000u);  // transparent part left black

    const int buf = media_.CreatePixelBuffer(4, 4);
    // The region runs from x 9 to 13, so px[0] is screen x 9, just left of the red, and px[1] is x
    // 10, the first red column.
    ASSERT_EQ(media_.CaptureScreenToPixelBuffer(9, 10, 13, 14, buf), 0);
    const auto* px = reinterpret_cast<const uint32_t*>(media_.GetPixelBufferData(buf));
    EXPECT_EQ(px[0], 0xFF000000u);
    EXPECT_EQ(px[1], 0xFFFF0000u);
    const int img = media_.CreateRenderImage(4, 4, false);
    // Pixel (3,3) of the capture is screen (13,13), still inside the red block.
    ASSERT_EQ(media_.CaptureScreenToImage(10, 10, 14, 14, img), 0);
    EXPECT_EQ(media_.ImageSurface(img)->At(3, 3), 0xFFFF0000u);
    // A target that is deleted hands drawing back to the screen.
    ASSERT_EQ(media_.SetRenderTarget(target), 0);
    ASSERT_EQ(media_.DeleteImage(target), 0);
    EXPECT_EQ(media_.DrawRect(0, 0, 1, 1, 0xFFFFFF, true), 0);
    EXPECT_EQ(media_.BackBuffer().At(0, 0), 0xFFFFFFFFu);
}

// Frames drawn only where they changed must equal frames drawn whole, whatever changed: a moving
// icon, an opacity, a picture changed under the same draw, a picture drawn, changed and drawn
// again within one frame, a capture of the screen used in the same frame, draws over the last
// frame without a clear, and fewer draws than before. Unchanged frames draw nothing.
TEST(MediaDamage, FramesDrawnWhereTheyChangedEqualFramesDrawnWhole) {
    // Handles for one medium; two media built by the same setUp hold equal values.
    struct Handles {
        int bg = -1, icon = -1, work = -1, shot = -1;
        PixelBufferHandle pixels = -1;
    };
    // Both media make the same images in the same order, so the handles agree.
    auto setUp = [](HeadlessMedia& m, Handles& h) {
        ASSERT_EQ(m.SetScreenMode(64, 48, 32, 60), 0);
        ASSERT_EQ(m.MediaInit(), 0);
        h.pixels = m.CreatePixelBuffer(64, 48);
        auto* px = reinterpret_cast<uint32_t*>(m.GetPixelBufferData(h.pixels));
        // Multiplying by the index gives every pixel an opaque, varied colour, so a region redrawn
        // in the wrong place shows as a difference.
        for (int i = 0; i < 64 * 48; ++i) px[i] = 0xFF000000u | (i * 2654435761u >> 8);
        h.bg = m.CreateImageFromPixels(h.pixels);
        h.icon = m.CreateRenderImage(6, 5, true);
        m.SetRenderTarget(h.icon);
        // Alpha 0x80 makes the icon half transparent, so how it blends with the background is part
        // of what is compared.
        m.DrawRect(0, 0, 6, 5, 0x80FF8000u, true);
        h.work = m.CreateRenderImage(10, 10, true);
        h.shot = m.CreateRenderImage(16, 16, false);
        m.SetRenderTarget(kBackBuffer);
    };
    using Frame = std::function<void(HeadlessMedia&, Handles&)>;
    // Each scene redraws the whole screen: background, icon at iconX and row 30 at the given
    // opacity, then an outline rectangle.
    auto scene = [](int iconX, int opacity) {
        return [=](HeadlessMedia& m, Handles& h) {
            m.SetRenderTarget(kBackBuffer);
            m.ClearRenderTarget();
            m.SetBlendMode(0, 255);
            m.DrawImage(0, 0, h.bg, false);
            m.SetBlendMode(0, opacity);
            m.DrawImage(iconX, 30, h.icon, true);
            m.SetBlendMode(0, 255);
            m.DrawRect(2, 2, 20, 8, 0xFF2040C0u, false);
        };
    };
    const struct {
        const char* name;
        Frame frame;
        bool drawsNothing;
    } frames[] = {
        {"first", scene(10, 255), false},
        {"same again", scene(10, 255), true},
        {"icon moved", scene(14, 255), false},
        {"icon fainter", scene(14, 120), false},
        {"same again", scene(14, 120), true},
        {"background changed under the same draw",
         [&](HeadlessMedia& m, Handles& h) {
             auto* px = reinterpret_cast<uint32_t*>(m.GetPixelBufferData(h.pixels));
             // Changes the pixel at row 40, column 50 of the background buffer before the same
             // scene is drawn again.
             px[64 * 40 + 50] = 0xFFFFFFFFu;
             m.UpdateImageFromPixels(h.bg, h.pixels);
             scene(14, 120)(m, h);
         },
         false},
        {"picture drawn, changed and drawn again",
         [&](HeadlessMedia& m, Handles& h) {
             scene(14, 120)(m, h);
             // The same picture is drawn, redrawn into, then drawn at (45,10), so the earlier draw
             // must use its old contents.
             m.DrawImage(40, 5, h.work, true);
             m.SetRenderTarget(h.work);
             m.DrawRect(0, 0, 5, 5, 0xFF00FF00u, true);
             m.SetRenderTarget(kBackBuffer);
             m.DrawImage(45, 10, h.work, true);
         },
         false},
        {"capture used in the same frame",
         [&](HeadlessMedia& m, Handles& h) {
             scene(20, 255)(m, h);
             // The capture reads what this frame has drawn so far and is shown stretched from 16 x
             // 16 to 32 x 20.
             m.CaptureScreenToImage(0, 0, 16, 16, h.shot);
             m.DrawImageStretched(30, 0, 62, 20, h.shot, false);
         },
         false},
        {"drawn over the last frame without a clear",
         [&](HeadlessMedia& m, Handles&) { m.DrawRect(30, 20, 40, 44, 0xFF808080u, true); }, false},
        {"fewer draws",
         [&](HeadlessMedia& m, Handles& h) {
             m.ClearRenderTarget();
             m.DrawImage(0, 0, h.bg, false);
         },
         false},
        {"same again",
         [&](HeadlessMedia& m, Handles& h) {
             m.ClearRenderTarget();
             m.DrawImage(0, 0, h.bg, false);
         },
         true},
    };
    HeadlessMedia tracked, whole;
    // The medium without damage tracking composes whole frames and is the reference for the
    // tracked one.
    whole.SetDamageTracking(false);
    Handles ht, hw;
    setUp(tracked, ht);
    setUp(whole, hw);
    for (const auto& f : frames) {
        SCOPED_TRACE(f.name);
        const auto before = tracked.frameStats();
        f.frame(tracked, ht);
        f.frame(whole, hw);
        // BackBuffer is read before the after count, as at the checks below, where it is called
        // only ahead of reading the count.
        ASSERT_EQ(tracked.BackBuffer().pixels, whole.BackBuffer().pixels);
        const auto after = tracked.frameStats();
        // The count of composed pixels stays the same exactly in the frames marked as drawing
        // nothing.
        EXPECT_EQ(after.pixelsComposed == before.pixelsComposed, f.drawsNothing);
        // Both media end the frame the same way, so the next frame compares against the same last
        // frame.
        tracked.PresentFrame();
        whole.PresentFrame();
    }
    // The moving icon costs its own rectangle, not the screen.
    HeadlessMedia icon;
    Handles hi;
    setUp(icon, hi);
    scene(10, 255)(icon, hi);
    icon.BackBuffer();
    const uint64_t drawn = icon.frameStats().pixelsComposed;
    scene(12, 255)(icon, hi);
    icon.BackBuffer();
    // The 6 x 5 icon moves from x 10 to x 12; the old and new rectangles together span columns 10
    // to 17, which is 8 x 5 = 40 pixels.
    EXPECT_EQ(icon.frameStats().pixelsComposed - drawn, 8u * 5u);
}

TEST_F(MediaTest, PixelBuffersRoundTripThroughImagesAndPng) {
    const int buf = media_.CreatePixelBufferARGB(3, 2);
    // Red 10, green 20, blue 30 at full alpha read back below as 0xFF0A141E.
    ASSERT_EQ(media_.FillPixelBuffer(buf, 10, 20, 30, 255), 0);
    auto* px = reinterpret_cast<uint32_t*>(media_.GetPixelBufferData(buf));
    // Index 5 of a 3-wide buffer is (2,1): 1 * 3 + 2; its half alpha must survive the PNG round
    // trip unchanged.
    px[5] = 0x80402010u;
    const std::string png = (dir_ / "b.png").string();
    ASSERT_EQ(media_.SavePixelBufferPng(buf, png), 0);
    const int back = media_.LoadPixelBufferFile(png);
    ASSERT_GE(back, 0);
    int w = 0, h = 0;
    ASSERT_EQ(media_.GetPixelBufferSize(back, &w, &h), 0);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
    const auto* got = reinterpret_cast<const uint32_t*>(media_.GetPixelBufferData(back));
    EXPECT_EQ(got[0], 0xFF0A141Eu);
    EXPECT_EQ(got[5], 0x80402010u);
    const int img = media_.CreateImageFromPixels(back);
    ASSERT_GE(img, 0);
    EXPECT_EQ(media_.ImageSurface(img)->At(2, 1), 0x80402010u);
    // Updating needs the same size.
    EXPECT_EQ(media_.UpdateImageFromPixels(img, media_.CreatePixelBuffer(2, 2)), -1);
    EXPECT_EQ(media_.UpdateImageFromPixels(img, buf), 0);
}

TEST_F(MediaTest, PaletteBuffersBecomeColourImages) {
    const int buf = media_.CreatePixelBufferVariant(2, 2, 8);
    ASSERT_GE(buf, 0);
    ASSERT_EQ(media_.SetPixelBufferPaletteEntry(buf, 3, 1, 2, 3), 0);
    EXPECT_EQ(media_.SetPixelBufferPaletteEntry(buf, 256, 1, 2, 3), -1);
    // With two bytes per row, index 3 is pixel (1,1), which is checked below.
    media_.GetPixelBufferData(buf)[3] = 3;  // 8-bit rows: one byte per pixel
    const int img = media_.CreateImageFromPixels(buf);
    ASSERT_GE(img, 0);
    EXPECT_EQ(media_.ImageSurface(img)->At(1, 1), 0xFF010203u);
    // Pixel (0,0) uses index 0, whose entry was never set, and is expected as opaque black.
    EXPECT_EQ(media_.ImageSurface(img)->At(0, 0), 0xFF000000u);
}

TEST_F(MediaTest, MissingCorruptAndTruncatedPicturesFail) {
    Surface s(40, 30, 0xFF336699u);
    const std::string good = (dir_ / "good.png").string();
    ASSERT_TRUE(SaveSurfacePng(s, good));
    auto bytes = *ReadWholeFile(good);
    ASSERT_GE(media_.LoadImageFromMemory(bytes.data(), bytes.size()), 0);

    std::vector<uint8_t> truncated(bytes.begin(), bytes.begin() + bytes.size() / 2);
    std::vector<uint8_t> corrupt = bytes;
    // Every seventh byte from 40 on is flipped, past the 8-byte signature and the 25-byte header
    // chunk.
    for (size_t i = 40; i < corrupt.size(); i += 7) corrupt[i] ^= 0x5A;
    std::vector<uint8_t> garbage(100, 0x42);
    for (const auto* data : {&truncated, &corrupt, &garbage}) {
        EXPECT_EQ(media_.LoadImageFromMemory(data->data(), data->size()), -1);
        EXPECT_EQ(media_.LoadPixelBufferFromMemory(data->data(), data->size()), -1);
    }
    EXPECT_EQ(media_.LoadImageFromMemory(nullptr, 0), -1);
    EXPECT_EQ(media_.LoadImageFile((dir_ / "missing.png").string()), -1);
    const std::string half = (dir_ / "half.png").string();
    WriteFileAtomically(half, truncated);
    EXPECT_EQ(media_.LoadPixelBufferFile(half), -1);
}

TEST_F(MediaTest, TextInputTypingLimitsAndEndings) {
    const int in = media_.CreateTextInput(5, true);
    ASSERT_EQ(media_.ActivateTextInput(in), 0);
    // The UTF-8 input is stored as Shift_JIS: "ab" plus two bytes, four of the five allowed.
    media_.TypeText("ab\xE3\x81\x82");  // "ab" and HIRAGANA A (two Shift_JIS bytes)
    EXPECT_EQ(media_.GetTextInputText(in), "ab\x82\xA0");
    // The next character needs two more bytes, six in all, so typing stops and the "c" after it is
    // dropped as well, though it would fit.
    media_.TypeText(
        "\xE3\x81\x84"
        "c");  // would not fit in 5 bytes: typing stops there
    EXPECT_EQ(media_.GetTextInputText(in), "ab\x82\xA0");
    media_.TypeText(
        "\xF0\x9F\x98\x80"
        "c");  // a character Shift_JIS cannot hold is skipped
    EXPECT_EQ(media_.GetTextInputText(in),
              "ab\x82\xA0"
              "c");
    // The first backspace removes "c", the second both bytes of the double-byte character.
    media_.PressTextInputKey(key::kBackspace);
    media_.PressTextInputKey(key::kBackspace);  // removes the whole double-byte character
    EXPECT_EQ(media_.GetTextInputText(in), "ab");
    // States seen here: 0 while editing, 1 after Enter, 2 after Escape on a cancellable field.
    EXPECT_EQ(media_.GetTextInputState(in), 0);
    media_.PressTextInputKey(key::kEnter);
    EXPECT_EQ(media_.GetTextInputState(in), 1);
    media_.TypeText("x");  // a finished field takes no more text
    EXPECT_EQ(media_.GetTextInputText(in), "ab");

    const int fixed = media_.CreateTextInput(10, false);
    media_.ActivateTextInput(fixed);
    media_.PressTextInputKey(key::kEscape);
    EXPECT_EQ(media_.GetTextInputState(fixed), 0);  // not cancellable
    const int cancellable = media_.CreateTextInput(10, true);
    media_.ActivateTextInput(cancellable);
    media_.PressTextInputKey(key::kEscape);
    EXPECT_EQ(media_.GetTextInputState(cancellable), 2);
}

TEST_F(MediaTest, MenuChoicesAreReportedOnceAndOnlyWhenEnabled) {
    // An empty parent name puts the item at the top level; a parent that does not exist is
    // refused.
    ASSERT_EQ(media_.AddMenuItem("", "File"), 0);
    ASSERT_EQ(media_.AddMenuItem("File", "Save"), 0);
    EXPECT_EQ(media_.AddMenuItem("Nowhere", "Load"), -1);
    media_.ChooseMenuItem("Save");
    // A choice is reported by the first read only; the second read finds it consumed.
    EXPECT_TRUE(media_.IsMenuItemChosen("Save"));
    EXPECT_FALSE(media_.IsMenuItemChosen("Save"));
    // Disabling the item makes the next choice of it go unreported.
    media_.SetMenuItemEnabled("Save", 0);
    media_.ChooseMenuItem("Save");
    EXPECT_FALSE(media_.IsMenuItemChosen("Save"));
    ASSERT_EQ(media_.DeleteMenuItem("File"), 0);  // takes its children along
    EXPECT_EQ(media_.SetMenuItemEnabled("Save", 1), -1);
}

TEST_F(MediaTest, OpenUrlAcceptsWebAddressesAndExistingFilesOnly) {
    const fs::path file = dir_ / "read me.txt";
    // The temporary stream is closed at the end of the statement, so the file exists before
    // OpenUrl checks it.
    std::ofstream(file) << "x";
    EXPECT_EQ(media_.OpenUrl("https://example.org/a?b=c"), 0);
    EXPECT_EQ(media_.OpenUrl(file.string()), 0);
    EXPECT_EQ(media_.OpenUrl("javascript:alert(1)"), -1);
    EXPECT_EQ(media_.OpenUrl("http://a b"), -1);
    EXPECT_EQ(media_.OpenUrl((dir_ / "missing").string()), -1);
    EXPECT_EQ(media_.OpenUrl(""), -1);
    // Only the two accepted addresses are recorded, in call order, so index 1 is the file.
    ASSERT_EQ(media_.OpenedUrls().size(), 2u);
    // A file path is given as a file URL with its space escaped as %20.
    EXPECT_EQ(media_.OpenedUrls()[1], "file://" + dir_.string() + "/read%20me.txt");
}

}  // namespace
}  // namespace velt
