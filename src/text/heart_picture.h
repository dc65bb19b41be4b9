// The engine's own heart picture, drawn in place of "◆" when the installation asks for it.
#pragma once

#include "text/glyph_atlas.h"

namespace velt {

// A 64 × 64 grey picture: a white heart with smooth edges on black.
GreyPicture MakeHeartPicture();

}  // namespace velt
