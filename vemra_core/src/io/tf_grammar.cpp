/*
 * Parses the token stream of a technology file into a TechFileDto. Cursor walks LineTokens, and
 * each expect_ method consumes one token, returning its typed value or a parse error naming the
 * context and the token's line. The grammar reads top-level sections, each a word followed by a
 * parenthesised group. Known sections go to a sub-reader that fills the DTO, while unknown
 * sections and subsections are passed over by paren matching. Failed steps throw ParseFailure
 * through get(), which only parse() and parse_drc_tuples() catch and turn back into an error.
 */
#include "io/tf_grammar.hpp"

#include <fmt/format.h>

#include "util/numeric.hpp"

namespace vemra::tech_file {

// Past the end this returns nothing but still moves pos_ forward, so the cursor stays past the
// end, as take() does.
std::optional<Token> Cursor::advance() {
  std::optional<Token> t;
  if (pos_ < tokens_.size()) t = tokens_[pos_].token;
  ++pos_;
  return t;
}

namespace {

// Takes the token at the cursor for an expect_ operation: nullptr at the end
// (with the end-of-file error filled in), otherwise the token, consumed.
const LineToken* take(const std::vector<LineToken>& tokens, size_t& pos, std::string_view context, IoError& eof) {
  if (pos >= tokens.size()) {
    ++pos;
    eof = IoError::tech_file_parse(fmt::format("unexpected end of file in {}", context), 0);
    return nullptr;
  }
  return &tokens[pos++];
}

// The error takes the line of the offending token, so a mismatch points at where it occurred.
IoError wrong_token(std::string_view what, std::string_view context, const LineToken& got) {
  return IoError::tech_file_parse(fmt::format("expected {} in {}, got {}", what, context, debug_text(got.token)),
                                  got.line);
}

}  // namespace

// Only a bare Word is accepted here; a quoted string is reported as wrong.
Result<std::string, IoError> Cursor::expect_word(std::string_view context) {
  IoError eof;
  const LineToken* t = take(tokens_, pos_, context, eof);
  if (!t) return Err(std::move(eof));
  if (auto* w = std::get_if<Word>(&t->token)) return w->text;
  return Err(wrong_token("word/identifier", context, *t));
}

Result<std::string, IoError> Cursor::expect_text(std::string_view context) {
  IoError eof;
  const LineToken* t = take(tokens_, pos_, context, eof);
  if (!t) return Err(std::move(eof));
  if (auto* s = std::get_if<Text>(&t->token)) return s->text;
  return Err(wrong_token("quoted string", context, *t));
}

// Accepts either form, so both mylayer and "mylayer" give the same text.
Result<std::string, IoError> Cursor::expect_name(std::string_view context) {
  IoError eof;
  const LineToken* t = take(tokens_, pos_, context, eof);
  if (!t) return Err(std::move(eof));
  if (auto* w = std::get_if<Word>(&t->token)) return w->text;
  if (auto* s = std::get_if<Text>(&t->token)) return s->text;
  return Err(wrong_token("name (word or quoted string)", context, *t));
}

// Integers widen to double, so the token 3 yields 3.0, the same as the Number 3.0.
Result<double, IoError> Cursor::expect_number(std::string_view context) {
  IoError eof;
  const LineToken* t = take(tokens_, pos_, context, eof);
  if (!t) return Err(std::move(eof));
  if (auto* n = std::get_if<Integer>(&t->token)) return static_cast<double>(n->value);
  if (auto* n = std::get_if<Number>(&t->token)) return n->value;
  return Err(wrong_token("number", context, *t));
}

Result<Unit, IoError> Cursor::expect_open(std::string_view context) {
  IoError eof;
  const LineToken* t = take(tokens_, pos_, context, eof);
  if (!t) return Err(std::move(eof));
  if (std::holds_alternative<OpenParen>(t->token)) return Unit{};
  return Err(wrong_token("'('", context, *t));
}

// Yields the comment the tokenizer attached to the ')', which callers store as a rule name or rule
// comment; it is empty when there is none.
Result<std::optional<std::string>, IoError> Cursor::expect_close(std::string_view context) {
  IoError eof;
  const LineToken* t = take(tokens_, pos_, context, eof);
  if (!t) return Err(std::move(eof));
  if (auto* c = std::get_if<CloseParen>(&t->token)) return c->comment;
  return Err(wrong_token("')'", context, *t));
}

namespace {

// The grammar below reads far more easily when a failed step simply leaves
// the whole parse; this private exception carries the error out to parse(),
// the only place that catches it.
struct ParseFailure {
  IoError error;
};

// Unwraps a result or leaves the whole parse by throwing; it is only valid inside a try that
// catches ParseFailure.
template <class T>
T get(Result<T, IoError> r) {
  if (!r.ok()) throw ParseFailure{std::move(r).error()};
  return std::move(r).value();
}

// These next_is_ helpers only peek, consuming nothing, and give false at the end of the tokens.
bool next_is_open(const Cursor& c) {
  const Token* t = c.peek();
  return t && std::holds_alternative<OpenParen>(*t);
}
bool next_is_close(const Cursor& c) {
  const Token* t = c.peek();
  return t && std::holds_alternative<CloseParen>(*t);
}
bool next_is_name(const Cursor& c) {
  const Token* t = c.peek();
  return t && (std::holds_alternative<Word>(*t) || std::holds_alternative<Text>(*t));
}
bool next_is_number(const Cursor& c) {
  const Token* t = c.peek();
  return t && (std::holds_alternative<Integer>(*t) || std::holds_alternative<Number>(*t));
}

// The group's '(' must already be consumed, because skipping starts at depth 1 and stops after the
// matching ')'.
void skip_group(Cursor& c) {
  get(skip_balanced_parens(c));
}

// Reads tuples while the next token is "(", then the list's ")".
template <class ReadTuple>
void read_list(Cursor& c, std::string_view list_name, ReadTuple read_tuple) {
  while (next_is_open(c)) read_tuple();
  get(c.expect_close(list_name));
}

// The abbreviation is optional and defaults to the name, so ("metal1" 10) gets abbrev "metal1".
LayerDeclDto read_layer_decl(Cursor& c, const char* tuple, const char* name, const char* number, const char* abbrev) {
  get(c.expect_open(tuple));
  LayerDeclDto d;
  d.name = get(c.expect_name(name));
  d.number = get(c.expect_number(number));
  d.abbrev = next_is_name(c) ? get(c.expect_name(abbrev)) : d.name;
  get(c.expect_close(tuple));
  return d;
}

// Within controls only techParams is read, as (key number) tuples; every other subsection is
// skipped whole.
void read_controls_sub(Cursor& c, const std::string& sub, TechFileDto& r) {
  if (sub != "techParams") return skip_group(c);
  read_list(c, sub, [&] {
    get(c.expect_open("techParams tuple"));
    std::string key = get(c.expect_word("techParams key"));
    double value = get(c.expect_number("techParams value"));
    get(c.expect_close("techParams tuple"));
    r.tech_params.emplace_back(std::move(key), value);
  });
}

// Each branch reads the tuples of one subsection and its closing ')'; unrecognised subsections are
// skipped.
void read_layer_definitions_sub(Cursor& c, const std::string& sub, TechFileDto& r) {
  if (sub == "techLayers") {
    read_list(c, sub, [&] {
      r.tech_layers.push_back(
          read_layer_decl(c, "techLayers tuple", "techLayers name", "techLayers number", "techLayers abbrev"));
    });
  } else if (sub == "techPurposes") {
    read_list(c, sub, [&] {
      r.tech_purposes.push_back(
          read_layer_decl(c, "techPurposes tuple", "techPurposes name", "techPurposes number", "techPurposes abbrev"));
    });
  } else if (sub == "techLayerPurposePriorities") {
    // A priority tuple holds a layer name and a purpose name, stored as a pair in file order.
    read_list(c, sub, [&] {
      get(c.expect_open("techLayerPurposePriorities tuple"));
      std::string layer = get(c.expect_name("priority layer"));
      std::string purpose = get(c.expect_name("priority purpose"));
      get(c.expect_close("techLayerPurposePriorities tuple"));
      r.purpose_priorities.emplace_back(std::move(layer), std::move(purpose));
    });
  } else {
    skip_group(c);
  }
}

void read_layer_rules_sub(Cursor& c, const std::string& sub, TechFileDto& r) {
  if (sub == "streamLayers") {
    read_list(c, sub, [&] {
      StreamLayerDeclDto d;
      get(c.expect_open("streamLayers tuple"));
      get(c.expect_open("streamLayers layer sub-tuple"));
      // The layer and purpose must be quoted strings inside their own parentheses, e.g. (("metal1"
      // "drawing") 10 0 t).
      d.layer = get(c.expect_text("streamLayers layer"));
      d.purpose = get(c.expect_text("streamLayers purpose"));
      get(c.expect_close("streamLayers layer sub-tuple"));
      d.number = get(c.expect_number("streamLayers number"));
      d.datatype = get(c.expect_number("streamLayers datatype"));
      // Only the exact word t sets translate; any other word, such as nil, gives false.
      d.translate = get(c.expect_word("streamLayers translate")) == "t";
      get(c.expect_close("streamLayers tuple"));
      r.stream_layers.push_back(std::move(d));
    });
  } else if (sub == "viaLayers") {
    read_list(c, sub, [&] {
      ViaLayerDeclDto d;
      get(c.expect_open("viaLayers tuple"));
      d.bottom = get(c.expect_name("viaLayers bottom"));
      d.cut = get(c.expect_name("viaLayers cut"));
      d.top = get(c.expect_name("viaLayers top"));
      get(c.expect_close("viaLayers tuple"));
      r.via_layers.push_back(std::move(d));
    });
  } else if (sub == "layerFunctions") {
    read_list(c, sub, [&] {
      LayerFunctionDeclDto d;
      get(c.expect_open("layerFunctions tuple"));
      d.layer = get(c.expect_name("layerFunctions layer"));
      d.function = get(c.expect_text("layerFunctions function"));
      // The mask is optional: it is read only when a number follows the function text, and the
      // double passes through saturate_u32 before it is stored.
      if (next_is_number(c)) d.mask = saturate_u32(get(c.expect_number("layerFunctions mask")));
      get(c.expect_close("layerFunctions tuple"));
      r.layer_functions.push_back(std::move(d));
    });
  } else {
    // equivalentLayers and everything unknown
    skip_group(c);
  }
}

void read_physical_rules_sub(Cursor& c, const std::string& sub, TechFileDto& r) {
  // parse_drc_tuples stops at the first token that is not '(' without consuming it, so the
  // subsection's ')' is expected here.
  if (sub == "spacingRules" || sub == "orderedSpacingRules") {
    get(parse_drc_tuples(c, r));
    get(c.expect_close(sub));
  } else if (sub == "mfgGridResolution") {
    get(c.expect_open("mfgGridResolution value"));
    r.mfg_grid_resolution = get(c.expect_number("mfgGridResolution"));
    get(c.expect_close("mfgGridResolution value"));
    get(c.expect_close("mfgGridResolution"));
  } else {
    skip_group(c);
  }
}

void read_electrical_rules_sub(Cursor& c, const std::string& sub, TechFileDto& r) {
  // Only characterizationRules is read; each tuple's trailing comment is kept as the entry's
  // comment.
  if (sub != "characterizationRules") return skip_group(c);
  read_list(c, sub, [&] {
    ElectricalDeclDto d;
    get(c.expect_open("charRules tuple"));
    d.kind = get(c.expect_word("charRules kind"));
    d.layer = get(c.expect_text("charRules layer"));
    d.value = get(c.expect_number("charRules value"));
    d.comment = get(c.expect_close("charRules tuple"));
    r.electrical.push_back(std::move(d));
  });
}

using SubReader = void (*)(Cursor&, const std::string&, TechFileDto&);

// nullptr marks a section that parse() skips whole.
SubReader known_section(const std::string& name) {
  if (name == "controls") return read_controls_sub;
  if (name == "layerDefinitions") return read_layer_definitions_sub;
  if (name == "layerRules") return read_layer_rules_sub;
  if (name == "physicalRules") return read_physical_rules_sub;
  if (name == "electricalRules") return read_electrical_rules_sub;
  return nullptr;
}

// Each subsection is a word and '('; the sub-reader must consume through its matching ')'. Hitting
// the end here leaves the loop so that expect_close reports the end-of-file error.
void read_section(Cursor& c, const std::string& section, SubReader read_sub, TechFileDto& r) {
  while (!c.at_end() && !next_is_close(c)) {
    std::string sub = get(c.expect_word(section));
    get(c.expect_open(sub));
    read_sub(c, sub, r);
  }
  get(c.expect_close(section));
}

// The rule kind depends on both keyword and layer count: minSpacing with two layers gives
// SpacingPair, while minWidth with two layers gives nothing, which the caller reports.
std::optional<RuleDeclKind> rule_kind(const std::string& keyword, bool two_layers) {
  if (keyword == "minWidth" && !two_layers) return RuleDeclKind::Width;
  if (keyword == "minSpacing") return two_layers ? RuleDeclKind::SpacingPair : RuleDeclKind::Spacing;
  if (keyword == "minNotch" && !two_layers) return RuleDeclKind::Notch;
  if (keyword == "minArea" && !two_layers) return RuleDeclKind::Area;
  if (keyword == "minEnclosure" && two_layers) return RuleDeclKind::Enclosure;
  return std::nullopt;
}

}  // namespace

Status<IoError> skip_balanced_parens(Cursor& cursor) {
  size_t depth = 1;
  while (std::optional<Token> t = cursor.advance()) {
    if (std::holds_alternative<OpenParen>(*t)) {
      ++depth;
    } else if (std::holds_alternative<CloseParen>(*t)) {
      if (--depth == 0) return Unit{};
    }
  }
  return Err(IoError::tech_file_parse("unterminated section (unmatched '(')", 0));
}

// It catches its own ParseFailure because callers outside parse() get a plain Status back.
Status<IoError> parse_drc_tuples(Cursor& cursor, TechFileDto& record) {
  try {
    while (next_is_open(cursor)) {
      get(cursor.expect_open("DRC rule tuple"));
      std::string keyword = get(cursor.expect_word("DRC rule name"));
      RuleDeclDto d;
      d.layer = get(cursor.expect_text("DRC rule layer1"));
      const Token* t = cursor.peek();
      // A second quoted string after the first layer marks a two-layer rule; otherwise the number
      // follows directly.
      bool two_layers = t && std::holds_alternative<Text>(*t);
      if (two_layers) d.other_layer = get(cursor.expect_text("DRC rule layer2"));
      d.value = get(cursor.expect_number("DRC rule value"));
      d.name = get(cursor.expect_close("DRC rule tuple"));
      std::optional<RuleDeclKind> kind = rule_kind(keyword, two_layers);
      // The whole tuple has been consumed before the keyword is checked, and the error has no
      // line.
      if (!kind) return Err(IoError::tech_file_parse(fmt::format("unknown DRC rule keyword '{}'", keyword), 0));
      d.kind = *kind;
      record.rules.push_back(std::move(d));
    }
  } catch (ParseFailure& f) {
    return Err(std::move(f.error));
  }
  return Unit{};
}

// Only a Word can start a section, and it must be followed by '(' or the parse fails.
Result<TechFileDto, IoError> parse(std::vector<LineToken> tokens) {
  Cursor c(std::move(tokens));
  TechFileDto r;
  try {
    while (const Token* t = c.peek()) {
      if (!std::holds_alternative<Word>(*t)) {
        c.advance();  // stray tokens between sections are ignored
        continue;
      }
      std::string section = get(c.expect_word("top-level"));
      get(c.expect_open(section));
      if (SubReader read_sub = known_section(section)) {
        read_section(c, section, read_sub, r);
      } else {
        skip_group(c);
      }
    }
  } catch (ParseFailure& f) {
    return Err(std::move(f.error));
  }
  return r;
}

}  // namespace vemra::tech_file
