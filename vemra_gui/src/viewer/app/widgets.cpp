/*
 * Implements the panel widgets on top of ImGui's immediate-mode calls. Each function emits its
 * items into the current window during a frame. Where a RowRects map is given, the item's screen
 * rectangle is recorded from ImGui's last-item rectangle. User text reaches ImGui only as
 * draw-list text or as a hash used for an identifier. The shrinking area is split across two calls
 * that must bracket the child's content with the same id: the height end_shrinking_area stores is
 * read back by begin_shrinking_area in the next frame.
 */
#include "viewer/app/widgets.hpp"

#include <imgui.h>

#include <algorithm>
#include <cstdint>
#include <functional>

namespace vemra {
namespace {

// Packs the four channels into ImGui's 32-bit colour with IM_COL32.
ImU32 im(Rgba c) {
  return IM_COL32(c.r, c.g, c.b, c.a);
}

// Must run right after the item it records, since it reads ImGui's last-item rectangle; a later
// record under an equal key overwrites the earlier one.
void record(RowRects* rects, const std::string& key) {
  if (!rects) return;
  const ImVec2 a = ImGui::GetItemRectMin();
  const ImVec2 b = ImGui::GetItemRectMax();
  (*rects)[key] = ScreenRect{{a.x, a.y}, {b.x, b.y}};
}

// The remembered content heights live in the parent window's storage.
ImGuiID area_key(const char* id) {
  // The fixed XOR makes the storage key differ from the plain ImGui identifier of `id`.
  return ImGui::GetID(id) ^ 0x5eedu;
}

}  // namespace

bool text_selectable(std::string_view text, bool selected, RowRects* rects, const std::string& key) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  // The selectable is sized to the measured text and has an empty visible label; the text is
  // painted afterwards at the cursor position saved before the item, so it lies over the row's
  // highlight.
  const ImVec2 size = ImGui::CalcTextSize(begin, end);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  // The row's identifier scope is a hash of the text rather than the text itself, so "##" or "%"
  // inside a name has no effect on it.
  ImGui::PushID(static_cast<int>(std::hash<std::string_view>{}(text)));
  const bool clicked = ImGui::Selectable("##row", selected, 0, size);
  ImGui::PopID();
  record(rects, key);
  ImGui::GetWindowDrawList()->AddText(at, ImGui::GetColorU32(ImGuiCol_Text), begin, end);
  return clicked;
}

bool begin_header(std::string_view text, std::string_view key, bool default_open, bool* clicked, RowRects* rects) {
  // The hash of `key` serves as a pointer-typed identifier, so the open state ImGui stores follows
  // the key and not the displayed text.
  const void* id = reinterpret_cast<const void*>(static_cast<uintptr_t>(std::hash<std::string_view>{}(key)));
  ImGuiTreeNodeFlags flags = ImGuiTreeNodeFlags_Framed | ImGuiTreeNodeFlags_SpanAvailWidth;
  if (default_open) flags |= ImGuiTreeNodeFlags_DefaultOpen;
  const std::string label(text);
  // The toolkit would hide whatever follows "##" in a label it draws: the
  // header gets no label, and the text is drawn where the label would be.
  const bool open = ImGui::TreeNodeEx(id, flags, "%s", "");
  const ImVec2 a = ImGui::GetItemRectMin();
  const ImVec2 b = ImGui::GetItemRectMax();
  const ImGuiStyle& style = ImGui::GetStyle();
  // The text starts past the arrow: one font height plus three horizontal frame paddings. With a
  // 13 px font and 4 px padding it sits 25 px right of the frame's left edge.
  const ImVec2 at(a.x + ImGui::GetFontSize() + 3.0f * style.FramePadding.x, a.y + style.FramePadding.y);
  // Clipped to the header frame, so a long name does not spill past it.
  const ImVec4 clip(a.x, a.y, b.x, b.y);
  ImGui::GetWindowDrawList()->AddText(ImGui::GetFont(), ImGui::GetFontSize(), at, ImGui::GetColorU32(ImGuiCol_Text),
                                      label.data(), label.data() + label.size(), 0.0f, &clip);
  // Read right after TreeNodeEx while the header is still the last item; AddText on the draw list
  // adds no item.
  if (clicked) *clicked = ImGui::IsItemClicked(ImGuiMouseButton_Left);
  if (rects) {
    record(rects, "header:" + label);
    // The "open:" key is written only in frames where the header is open.
    if (open) record(rects, "open:" + label);
  }
  return open;
}

void end_header() {
  ImGui::TreePop();
}

void begin_shrinking_area(const char* id, float max_height) {
  // With nothing stored yet, the first frame starts at one text line's height; later frames use
  // the height end_shrinking_area stored.
  const float content = ImGui::GetStateStorage()->GetFloat(area_key(id), ImGui::GetTextLineHeightWithSpacing());
  // Content 300 with max 200 gives 200 and scrolling; content 120 gives 120; max 0 gives the
  // content height.
  const float height = max_height > 0 ? std::min(content, max_height) : content;
  ImGui::BeginChild(id, ImVec2(0.0f, height), false, ImGuiWindowFlags_None);
}

void end_shrinking_area(const char* id) {
  // Measured before EndChild, while the cursor is still inside the child: its local Y after the
  // last item plus the bottom window padding.
  const float content = ImGui::GetCursorPosY() + ImGui::GetStyle().WindowPadding.y;
  ImGui::EndChild();
  ImGui::GetStateStorage()->SetFloat(area_key(id), content);
}

void swatch(Rgba colour, float size) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  // Dummy reserves the square in the layout so the next item follows it; the fill is painted at
  // the cursor position taken before.
  ImGui::Dummy(ImVec2(size, size));
  ImGui::GetWindowDrawList()->AddRectFilled(at, ImVec2(at.x + size, at.y + size), im(colour), 2.0f);
}

void heading(const viewer::ViewerFonts& fonts, const char* text) {
  ImGui::PushFont(fonts.heading);
  ImGui::TextUnformatted(text);
  ImGui::PopFont();
}

void small_text(const viewer::ViewerFonts& fonts, std::string_view text) {
  ImGui::PushFont(fonts.small);
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopFont();
}

void coloured_text(Rgba colour, std::string_view text) {
  ImGui::PushStyleColor(ImGuiCol_Text, im(colour));
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopStyleColor();
}

void weak_text(std::string_view text) {
  // Uses the style's disabled-text colour, so it follows the active theme.
  ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopStyleColor();
}

}  // namespace vemra
