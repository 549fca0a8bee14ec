// A library together with the technology its cells are checked against.
#pragma once

#include "library/library.hpp"
#include "technology/technology.hpp"

namespace vemra {

struct Design {
  // Its technology slot holds the design's technology.
  Library library;

  // Both taken by value; the library's own technology is replaced.
  Design(Technology tech, Library lib) : library(std::move(lib)) { library.technology = std::move(tech); }

  // Stops with "Design has no technology — use Design::new(tech, lib)" when
  // the slot was emptied after construction.
  const Technology& technology() const;
  Technology& technology();
};

}  // namespace vemra
