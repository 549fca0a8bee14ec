// The fonts the viewer bakes into ImGui's atlas: DejaVu Sans and DejaVu Sans
// Mono with the Latin-1, General Punctuation and Arrows ranges, so that "µ",
// "—" and "↔" draw.
#pragma once

struct ImFont;
struct ImFontAtlas;

namespace vemra::viewer {

struct ViewerFonts {
  ImFont* body = nullptr;          // panel text (the atlas's default font)
  ImFont* heading = nullptr;       // panel headings
  ImFont* small = nullptr;         // small panel text
  ImFont* proportional = nullptr;  // canvas labels, baked at the largest size drawn
  ImFont* monospace = nullptr;     // canvas read-outs
};

// Pixel sizes at which the fonts are baked. Canvas text is drawn at or below
// these sizes: scaling a glyph down stays sharp, scaling it up does not.
inline constexpr float kBodyFontPx = 15.0f;
inline constexpr float kHeadingFontPx = 19.0f;
inline constexpr float kSmallFontPx = 12.0f;
inline constexpr float kProportionalFontPx = 48.0f;
inline constexpr float kMonospaceFontPx = 14.0f;

// Adds the five fonts to `atlas` (before it is built). A font file that
// cannot be read is replaced by ImGui's built-in font, which lacks the
// non-ASCII glyphs but keeps the viewer usable.
ViewerFonts add_viewer_fonts(ImFontAtlas& atlas);

}  // namespace vemra::viewer
