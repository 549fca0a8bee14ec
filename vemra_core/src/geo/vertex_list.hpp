// The vertex list of an integer polygon: a few vertices inside the object
// (triangles, rectangles with or without their closing point), more on the
// heap. Layouts hold millions of small polygons, and for them this saves an
// allocation per polygon and per copy.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <span>
#include <utility>
#include <vector>

#include "geo/vertex.hpp"

namespace vemra {

class VertexList {
 public:
  using value_type = Vertex;
  using size_type = size_t;
  using iterator = const Vertex*;
  using const_iterator = const Vertex*;

  static constexpr size_t kInline = 5;

  VertexList() noexcept : size_(0), on_heap_(false) {}
  // Keeps a long list's buffer; a short one is copied in and freed.
  explicit VertexList(std::vector<Vertex>&& vertices) {
    if (vertices.size() <= kInline) {
      set_inline(vertices.data(), vertices.size());
      std::vector<Vertex>().swap(vertices);
    } else {
      set_heap(std::move(vertices));
    }
  }
  explicit VertexList(std::span<const Vertex> vertices) {
    if (vertices.size() <= kInline) {
      set_inline(vertices.data(), vertices.size());
    } else {
      set_heap(std::vector<Vertex>(vertices.begin(), vertices.end()));
    }
  }

  VertexList(const VertexList& other) : VertexList(std::span<const Vertex>(other.data(), other.size())) {}
  VertexList(VertexList&& other) noexcept : size_(0), on_heap_(false) { take(std::move(other)); }
  VertexList& operator=(const VertexList& other) {
    if (this != &other) *this = VertexList(other);
    return *this;
  }
  VertexList& operator=(VertexList&& other) noexcept {
    if (this != &other) {
      reset();
      take(std::move(other));
    }
    return *this;
  }
  ~VertexList() { reset(); }

  size_t size() const { return on_heap_ ? heap_.size() : size_; }
  bool empty() const { return size() == 0; }
  const Vertex* data() const { return on_heap_ ? heap_.data() : inline_; }
  const Vertex* begin() const { return data(); }
  const Vertex* end() const { return data() + size(); }
  const Vertex& operator[](size_t i) const { return data()[i]; }
  const Vertex& front() const { return data()[0]; }
  const Vertex& back() const { return data()[size() - 1]; }

  std::vector<Vertex> to_vector() const { return {begin(), end()}; }
  // Call sites that want their own list convert implicitly.
  operator std::vector<Vertex>() const { return to_vector(); }           // NOLINT(google-explicit-constructor)
  operator std::span<const Vertex>() const { return {data(), size()}; }  // NOLINT(google-explicit-constructor)

  friend bool operator==(const VertexList& a, const VertexList& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }
  friend bool operator==(const VertexList& a, const std::vector<Vertex>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  void set_inline(const Vertex* v, size_t n) {
    on_heap_ = false;
    size_ = static_cast<uint32_t>(n);
    // A loop with a known bound: a library copy call costs more than the copy.
    for (size_t i = 0; i < n && i < kInline; ++i) inline_[i] = v[i];
  }
  void set_heap(std::vector<Vertex>&& v) {
    on_heap_ = true;
    size_ = 0;
    new (&heap_) std::vector<Vertex>(std::move(v));
  }
  // Leaves `other` empty when it gave up a heap buffer.
  void take(VertexList&& other) noexcept {
    if (other.on_heap_) {
      set_heap(std::move(other.heap_));
      other.reset();
    } else {
      set_inline(other.inline_, other.size_);
    }
  }
  void reset() noexcept {
    if (on_heap_) heap_.~vector();
    on_heap_ = false;
    size_ = 0;
  }

  union {
    Vertex inline_[kInline];
    std::vector<Vertex> heap_;
  };
  uint32_t size_;  // inline vertices; unused on the heap
  bool on_heap_;
};

}  // namespace vemra
