/*
 * Loads a named picture into a screen part, made of a pixel buffer, its size and an image built
 * from it; it also frees such parts and views a buffer's pixels. An empty loader or a failed load
 * returns a default-constructed part.
 */
#include "screens/screen_part.h"

namespace velt {

ScreenPart LoadScreenPart(MediaLayer& media, const PictureLoader& load, const std::string& name) {
    ScreenPart p;
    if (!load) return p;
    p.buffer = load(name);
    // A negative handle means the picture is missing, so no size is read and no image is made.
    if (p.buffer < 0) return p;
    media.GetPixelBufferSize(p.buffer, &p.width, &p.height);
    p.image = media.CreateImageFromPixels(p.buffer);
    return p;
}

void FreeBufferAndImage(MediaLayer& media, PixelBufferHandle& buffer, ImageHandle& image) {
    if (image >= 0) media.DeleteImage(image);
    if (buffer >= 0) media.DeletePixelBuffer(buffer);
    // Resetting both handles to -1 makes a second free skip the deletes.
    image = -1;
    buffer = -1;
}

void FreeScreenPart(MediaLayer& media, ScreenPart& part) {
    FreeBufferAndImage(media, part.buffer, part.image);
    part = ScreenPart{};
}

PixelView PixelBufferView(MediaLayer& media, PixelBufferHandle buffer) {
    PixelView view;
    view.data = media.GetPixelBufferData(buffer);
    media.GetPixelBufferSize(buffer, &view.width, &view.height);
    return view;
}

}  // namespace velt
