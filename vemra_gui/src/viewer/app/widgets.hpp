// Small ImGui building blocks for the panels. User text (cell, layer and
// instance names) is only ever drawn, never used as an ImGui label, format or
// identifier: "##" or "%" inside a name would otherwise hide text or make two
// identifiers collide.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

#include "technology/technology.hpp"
#include "viewer/app/fonts.hpp"
#include "viewer/painter.hpp"

namespace vemra {

// Where the rows of the last frame were drawn, by a key the panels choose
// ("cell:NAME", "violation:3", "header:TEXT", and "open:TEXT" for a header
// that is open), so that tests can aim the pointer.
using RowRects = std::unordered_map<std::string, ScreenRect>;

// A selectable label: framed and highlighted while `selected`, true when
// clicked. Its rectangle is recorded under `key` when `rects` is given.
bool text_selectable(std::string_view text, bool selected, RowRects* rects, const std::string& key);

// A collapsing header whose open state is remembered under `key` within the
// current identifier scope (callers listing several give each its index as a
// scope, so that equal texts stay apart) (a header whose text changes therefore starts
// over in its initial state). Returns whether it is open; when it is, the
// caller draws the body and calls end_header(). `clicked` tells whether the
// header was clicked in this frame.
bool begin_header(std::string_view text, std::string_view key, bool default_open, bool* clicked = nullptr,
                  RowRects* rects = nullptr);
void end_header();

// A vertical scroll area that shrinks to its content, up to `max_height`
// (no limit when 0): the toolkit needs a size before the content is laid
// out, so the content height of the previous frame is used.
void begin_shrinking_area(const char* id, float max_height);
void end_shrinking_area(const char* id);

// A filled square of `size` pixels with 2 px rounded corners that takes no input.
void swatch(Rgba colour, float size);

void heading(const viewer::ViewerFonts& fonts, const char* text);
void small_text(const viewer::ViewerFonts& fonts, std::string_view text);
void coloured_text(Rgba colour, std::string_view text);
void weak_text(std::string_view text);

}  // namespace vemra
