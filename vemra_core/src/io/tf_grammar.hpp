// Grammar of technology files: picks the known sections and entries out of
// the scanner's tokens into an intermediate record. Unknown sections and
// sub-sections are skipped as balanced groups; known entries are read
// strictly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "io/io_error.hpp"
#include "io/tf_scanner.hpp"
#include "util/result.hpp"

namespace vemra::tech_file {

// A techLayers or techPurposes tuple. `number` is kept as written (it may be
// fractional, negative or huge); the translation decides what it accepts.
// `abbrev` is a copy of `name` when the tuple has none.
struct LayerDeclDto {
  std::string name;
  std::string abbrev;
  double number = 0.0;
  friend bool operator==(const LayerDeclDto&, const LayerDeclDto&) = default;
};

struct ViaLayerDeclDto {
  std::string bottom;
  std::string cut;
  std::string top;
  friend bool operator==(const ViaLayerDeclDto&, const ViaLayerDeclDto&) = default;
};

// `number` and `datatype` as written; `translate` is true only for the word t.
struct StreamLayerDeclDto {
  std::string layer;
  std::string purpose;
  double number = 0.0;
  double datatype = 0.0;
  bool translate = false;
  friend bool operator==(const StreamLayerDeclDto&, const StreamLayerDeclDto&) = default;
};

// `mask` saturates to 0..4294967295, fraction truncated.
struct LayerFunctionDeclDto {
  std::string layer;
  std::string function;
  std::optional<uint32_t> mask;
  friend bool operator==(const LayerFunctionDeclDto&, const LayerFunctionDeclDto&) = default;
};

enum class RuleDeclKind : uint8_t { Width, Spacing, SpacingPair, Notch, Area, Enclosure };

// `value` in µm (µm² for Area); `other_layer` only for SpacingPair and
// Enclosure; `name` from the comment after the tuple's ")".
struct RuleDeclDto {
  RuleDeclKind kind = RuleDeclKind::Width;
  std::string layer;
  std::string other_layer;
  double value = 0.0;
  std::optional<std::string> name;
  friend bool operator==(const RuleDeclDto&, const RuleDeclDto&) = default;
};

struct ElectricalDeclDto {
  std::string kind;
  std::string layer;
  std::optional<std::string> comment;
  double value = 0.0;
  friend bool operator==(const ElectricalDeclDto&, const ElectricalDeclDto&) = default;
};

// Everything the grammar collects, each list in file order.
struct TechFileDto {
  std::string name;                           // always empty after parsing
  std::optional<double> mfg_grid_resolution;  // µm; the last one read wins
  std::vector<std::pair<std::string, double>> tech_params;
  std::vector<LayerDeclDto> tech_purposes;
  std::vector<LayerDeclDto> tech_layers;
  std::vector<std::pair<std::string, std::string>> purpose_priorities;
  std::vector<ViaLayerDeclDto> via_layers;
  std::vector<StreamLayerDeclDto> stream_layers;
  std::vector<LayerFunctionDeclDto> layer_functions;
  std::vector<RuleDeclDto> rules;
  std::vector<ElectricalDeclDto> electrical;
  friend bool operator==(const TechFileDto&, const TechFileDto&) = default;
};

// The token list and a read position. Each expect_ operation consumes the
// token it examines, accepted or not; `context` only names the place in
// error messages. At the end of the tokens they fail with "unexpected end of
// file in {context}" at line 0.
class Cursor {
 public:
  explicit Cursor(std::vector<LineToken> tokens) : tokens_(std::move(tokens)) {}

  // The token at the position, or nullptr at the end.
  const Token* peek() const { return pos_ < tokens_.size() ? &tokens_[pos_].token : nullptr; }
  bool at_end() const { return pos_ >= tokens_.size(); }
  size_t position() const { return pos_; }

  // A copy of the token at the position (nothing at the end); advances by
  // one in both cases.
  std::optional<Token> advance();

  Result<std::string, IoError> expect_word(std::string_view context);
  Result<std::string, IoError> expect_text(std::string_view context);
  // A Word or a Text.
  Result<std::string, IoError> expect_name(std::string_view context);
  // An Integer (as a float) or a Number.
  Result<double, IoError> expect_number(std::string_view context);
  Result<Unit, IoError> expect_open(std::string_view context);
  // The ")"'s comment, if any.
  Result<std::optional<std::string>, IoError> expect_close(std::string_view context);

 private:
  std::vector<LineToken> tokens_;
  size_t pos_ = 0;
};

// Parses a whole token list.
Result<TechFileDto, IoError> parse(std::vector<LineToken> tokens);

// Appends the rule tuples at the cursor to `record.rules`, stopping before
// the first token that is not "(".
Status<IoError> parse_drc_tuples(Cursor& cursor, TechFileDto& record);

// Skips one group whose "(" has just been consumed, up to and including its
// matching ")".
Status<IoError> skip_balanced_parens(Cursor& cursor);

}  // namespace vemra::tech_file
