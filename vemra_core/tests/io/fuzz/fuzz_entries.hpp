// What each fuzz target does with one input, shared with the test that
// replays the checked-in corpus. Inputs may be anything; the readers must
// answer with a value or an error, never crash, hang or leak.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "io/gds.hpp"
#include "io/gds_library.hpp"
#include "io/tf_reader.hpp"

namespace vemra::fuzz {

inline void gds_input(const uint8_t* data, size_t size) {
  auto record = gds::load_library(std::span<const uint8_t>(data, size));
  if (!record) return;
  // What loads must also encode (or be refused cleanly), and what is
  // encoded must load back equal, less the elements that are only skipped
  // and the properties that are only counted.
  auto bytes = gds::save_library(record.value());
  if (bytes) {
    gds::LibraryRecord kept = record.value();
    for (gds::StructureRecord& s : kept.structures) {
      std::erase_if(s.elements, [](const gds::Element& e) { return std::holds_alternative<gds::SkippedElement>(e); });
      for (gds::Element& e : s.elements) std::visit([](auto& element) { element.properties = 0; }, e);
    }
    auto again = gds::load_library(bytes.value());
    if (!again || !(again.value() == kept)) __builtin_trap();
  }
  auto lib = GdsReader::convert_library(std::move(record).value());
  (void)lib;
}

inline void tech_file_input(const uint8_t* data, size_t size) {
  auto tech = TechFileReader::parse_str(std::string_view(reinterpret_cast<const char*>(data), size));
  (void)tech;
}

}  // namespace vemra::fuzz
