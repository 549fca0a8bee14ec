// Translation of a parsed technology file into a Technology: layers with
// generated colours, via stacks, purposes, functions, electrical parameters,
// the manufacturing grid and the rules, lengths converted from µm to DBU at
// 1000 DBU per µm.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "io/io_error.hpp"
#include "io/tf_grammar.hpp"
#include "rules/layer_id.hpp"
#include "technology/technology.hpp"
#include "util/result.hpp"

namespace vemra::tech_file {

using LayerNameTable = std::unordered_map<std::string, LayerId>;

// Builds the technology; the first failure is a TechFileEntry error and
// nothing partly built is returned.
Result<Technology, IoError> into_technology(TechFileDto record);

// The LayerId of a rule's layer name; "unknown layer '{}' referenced in rule".
Result<LayerId, IoError> resolve_layer(const std::string& name, const LayerNameTable& table);

// µm to DBU: must be within 0.001 DBU of a whole number (so infinity and NaN
// fail); negative results give 0, large ones saturate at 4294967295.
Result<uint32_t, IoError> convert_length(double um);
// µm² to DBU², alike; saturates at 18446744073709551615.
Result<uint64_t, IoError> convert_area(double um2);

// The generated display colour of layer number `n` (opaque), computed in
// 32-bit floats.
Rgba layer_color(uint32_t n);

}  // namespace vemra::tech_file
