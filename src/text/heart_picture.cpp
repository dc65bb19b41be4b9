#include "text/heart_picture.h"

namespace velt {

namespace {

// Inside the heart curve (x² + y² − 1)³ ≤ x² y³, in a frame where the heart spans about
// −1.2..1.2 horizontally and −1.1..1.3 vertically (y up).
bool InsideHeart(double x, double y) {
    const double a = x * x + y * y - 1.0;
    return a * a * a - x * x * y * y * y <= 0.0;
}

}  // namespace

GreyPicture MakeHeartPicture() {
    constexpr int kSize = 64;
    constexpr int kSamples = 4;  // per axis, for soft edges
    GreyPicture picture;
    picture.width = kSize;
    picture.height = kSize;
    picture.grey.assign(static_cast<size_t>(kSize) * kSize, 0);
    for (int py = 0; py < kSize; ++py) {
        for (int px = 0; px < kSize; ++px) {
            int hits = 0;
            for (int sy = 0; sy < kSamples; ++sy) {
                for (int sx = 0; sx < kSamples; ++sx) {
                    const double u = (px + (sx + 0.5) / kSamples) / kSize;  // 0..1
                    const double v = (py + (sy + 0.5) / kSamples) / kSize;
                    if (InsideHeart(u * 2.6 - 1.3, 1.35 - v * 2.6)) ++hits;
                }
            }
            picture.grey[static_cast<size_t>(py) * kSize + px] =
                static_cast<uint8_t>(hits * 255 / (kSamples * kSamples));
        }
    }
    return picture;
}

}  // namespace velt
