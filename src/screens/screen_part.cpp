#include "screens/screen_part.h"

namespace velt {

ScreenPart LoadScreenPart(MediaLayer& media, const PictureLoader& load, const std::string& name) {
    ScreenPart p;
    if (!load) return p;
    p.buffer = load(name);
    if (p.buffer < 0) return p;
    media.GetPixelBufferSize(p.buffer, &p.width, &p.height);
    p.image = media.CreateImageFromPixels(p.buffer);
    return p;
}

void FreeScreenPart(MediaLayer& media, ScreenPart& part) {
    if (part.image >= 0) media.DeleteImage(part.image);
    if (part.buffer >= 0) media.DeletePixelBuffer(part.buffer);
    part = ScreenPart{};
}

PixelView PixelBufferView(MediaLayer& media, PixelBufferHandle buffer) {
    PixelView view;
    view.data = media.GetPixelBufferData(buffer);
    media.GetPixelBufferSize(buffer, &view.width, &view.height);
    return view;
}

}  // namespace velt
