/*
 * Bakes the viewer's five font slots into an ImGui atlas. Each slot loads a DejaVu file at its own
 * pixel size. If the file cannot be opened, or loading returns null, the slot gets ImGui's
 * built-in font at that size instead. The sans file serves four slots and the mono file serves the
 * monospace slot.
 */
#include "viewer/app/fonts.hpp"

#include <imgui.h>

#include <cstdio>

namespace vemra::viewer {
namespace {

constexpr const char* kSansPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kMonoPath = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

// Basic Latin with Latin-1, General Punctuation, Arrows; zero-terminated.
constexpr ImWchar kRanges[] = {0x0020, 0x00FF, 0x2000, 0x206F, 0x2190, 0x21FF, 0};

// Only checks that the file can be opened for reading; the handle is closed at once.
bool readable(const char* path) {
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  std::fclose(f);
  return true;
}

ImFont* add_font(ImFontAtlas& atlas, const char* path, float px) {
  if (readable(path)) {
    ImFontConfig config;
    config.OversampleH = 2;
    config.OversampleV = 1;
    // A null result from loading also falls through to the built-in font below.
    if (ImFont* f = atlas.AddFontFromFileTTF(path, px, &config, kRanges)) return f;
  }
  ImFontConfig config;
  config.SizePixels = px;
  return atlas.AddFontDefault(&config);
}

}  // namespace

ViewerFonts add_viewer_fonts(ImFontAtlas& atlas) {
  ViewerFonts fonts;
  fonts.body = add_font(atlas, kSansPath, kBodyFontPx);
  fonts.heading = add_font(atlas, kSansPath, kHeadingFontPx);
  fonts.small = add_font(atlas, kSansPath, kSmallFontPx);
  fonts.proportional = add_font(atlas, kSansPath, kProportionalFontPx);
  fonts.monospace = add_font(atlas, kMonoPath, kMonospaceFontPx);
  return fonts;
}

}  // namespace vemra::viewer
