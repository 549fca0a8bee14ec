// Darkening and making transparent in one step: how the canvas derives fill,
// hatch and de-emphasised colours from a layer or severity colour.
#pragma once

#include "technology/technology.hpp"

namespace vemra {

// Scales `c` by `f` in linear light: r, g and b are decoded from sRGB, all
// four channels (alpha as a / 255) multiplied by `f`, and encoded back, each
// rounded to the nearest byte with halves going up. Colours are premultiplied
// by alpha, so the result stays a valid premultiplied colour for f in [0, 1];
// values outside that range are clamped to the byte range.
// fade_colour({255, 0, 0, 255}, 0.3) == {149, 0, 0, 77}.
Rgba fade_colour(Rgba c, float f);

}  // namespace vemra
