#include "drc/checks/width/width_probes.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <optional>
#include <utility>

#include "drc/checks/layer_geometry.hpp"
#include "drc/checks/width/clipped_by_slabs.hpp"
#include "errors/diagnostic.hpp"
#include "geo/boolean.hpp"
#include "geo/box_tree.hpp"
#include "geo/containment.hpp"
#include "geo/union_find.hpp"
#include "util/numeric.hpp"

namespace vemra {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kInset = 1e-4;        // rays start this far inside the edge
constexpr double kMinStripArea = 1.0;  // DBU²
constexpr double kBisectTo = 0.1;
// Walk points whose width departs from the straight line through their
// neighbours by no more than this are not kept (DBU).
constexpr double kStraight = 1e-9;
// Below this many edges the candidate search scans all records.
constexpr size_t kTreeFrom = 32;
// From this many probe positions along an edge, stretches of them that are
// narrow alike are found by bisection rather than position by position.
constexpr uint64_t kSkipProbesFrom = 64;

struct EdgeRecord {
  double x0, x1, y0, y1;
  Vector2 a;
  Vector2 d;
};

double dot(Vector2 p, Vector2 q) {
  return p.x * q.x + p.y * q.y;
}

int32_t floor_i32(double v) {
  return saturate_i32(std::floor(v));
}
int32_t ceil_i32(double v) {
  return saturate_i32(std::ceil(v));
}

AABB cover(double x0, double y0, double x1, double y1) {
  return AABB{{floor_i32(x0), floor_i32(y0)}, {ceil_i32(x1), ceil_i32(y1)}};
}

double area_of(const PolygonF64& p) {
  return std::fabs(signed_area(p.vertices()));
}

// The rings, each oriented so that the region lies on its left.
struct ProbeInput {
  std::vector<std::vector<Vector2>> rings;
};

class Prober {
 public:
  Prober(const ProbeInput& input, double w, double walk_step, ProbeWalk walk = ProbeWalk::Local)
      : in_(input), w_(w), step_(walk_step > 0.0 ? walk_step : 1.0), walk_(walk) {
    h_ = std::min(std::max(0.25 * w_, 2.0), 16.0);
    for (const auto& ring : in_.rings) {
      size_t n = ring.size();
      for (size_t i = 0; i < n; ++i) {
        Vector2 a = ring[i], b = ring[(i + 1) % n];
        records_.push_back({std::fmin(a.x, b.x),
                            std::fmax(a.x, b.x),
                            std::fmin(a.y, b.y),
                            std::fmax(a.y, b.y),
                            a,
                            {b.x - a.x, b.y - a.y}});
      }
    }
    if (records_.size() >= kTreeFrom) {
      std::vector<AABB> boxes;
      boxes.reserve(records_.size());
      for (const EdgeRecord& r : records_) boxes.push_back(cover(r.x0, r.y0, r.x1, r.y1));
      std::vector<uint32_t> members(records_.size());
      std::iota(members.begin(), members.end(), 0u);
      tree_.emplace(boxes, members);
    }
  }

  std::vector<PolygonF64> strips() {
    std::vector<PolygonF64> out;
    for (const auto& ring : in_.rings) {
      std::vector<double> reach = corner_reach(ring);
      size_t n = ring.size();
      for (size_t i = 0; i < n; ++i) {
        size_t j = (i + 1) % n;
        edge_strips(ring[i], ring[j], reach[i], reach[j], out);
      }
    }
    return out;
  }

 private:
  std::vector<double> corner_reach(const std::vector<Vector2>& p) const {
    size_t n = p.size();
    std::vector<double> reach(n, 0.0);
    for (size_t i = 0; i < n; ++i) {
      Vector2 prev = p[(i + n - 1) % n], cur = p[i], next = p[(i + 1) % n];
      Vector2 e1{cur.x - prev.x, cur.y - prev.y};
      Vector2 e2{next.x - cur.x, next.y - cur.y};
      double c = e1.x * e2.y - e1.y * e2.x;
      if (!(c > 1e-8)) continue;
      double turn = std::atan2(c, e1.x * e2.x + e1.y * e2.y);
      double s = std::sin((kPi - turn) * 0.5);
      if (s > 1e-9) reach[i] = w_ / s;
    }
    return reach;
  }

  // Records whose box meets the edge's box grown by w + 2 and that are not
  // wholly behind the edge, in record order.
  void find_candidates(Vector2 a, Vector2 b, Vector2 n) {
    double g = w_ + 2.0;
    double qx0 = std::fmin(a.x, b.x) - g, qx1 = std::fmax(a.x, b.x) + g;
    double qy0 = std::fmin(a.y, b.y) - g, qy1 = std::fmax(a.y, b.y) + g;
    candidates_.clear();
    auto consider = [&](uint32_t k) {
      const EdgeRecord& r = records_[k];
      if (r.x1 < qx0 || r.x0 > qx1 || r.y1 < qy0 || r.y0 > qy1) return;
      Vector2 s{r.a.x - a.x, r.a.y - a.y};
      Vector2 e{r.a.x + r.d.x - a.x, r.a.y + r.d.y - a.y};
      if (dot(s, n) >= 0.0 || dot(e, n) >= 0.0) candidates_.push_back(k);
    };
    if (tree_) {
      tree_->for_each_touching(cover(qx0, qy0, qx1, qy1), consider);
      std::sort(candidates_.begin(), candidates_.end());
    } else {
      for (uint32_t k = 0; k < records_.size(); ++k) consider(k);
    }
  }

  // Where the ray from distance t along the edge meets candidate c: kMiss
  // when it never can (parallel, behind, beyond reach), else whether the
  // crossing lies before, on or past c's span, with the distance s.
  enum Meet : uint8_t { kMiss, kBefore, kOn, kPast };
  Meet meet(const EdgeRecord& c, Vector2 r, Vector2 n, double& s) const {
    double den = n.x * c.d.y - n.y * c.d.x;
    if (std::fabs(den) < 1e-12) return kMiss;
    Vector2 wv{c.a.x - r.x, c.a.y - r.y};
    s = (wv.x * c.d.y - wv.y * c.d.x) / den;
    if (!(s > 1e-6)) return kMiss;
    double v = (wv.x * n.y - wv.y * n.x) / den;
    if (!(s <= w_ + 2.0)) return kMiss;
    if (!(v >= -1e-9)) return kBefore;
    if (!(v <= 1.000000001)) return kPast;
    return kOn;
  }

  static Vector2 ray_start(Vector2 a, Vector2 u, Vector2 n, double t) {
    return {a.x + u.x * t + kInset * n.x, a.y + u.y * t + kInset * n.y};
  }

  // The distance from r along n to the line of candidate c, wherever along
  // c the ray crosses it (c not parallel to the ray).
  static double line_distance(const EdgeRecord& c, Vector2 r, Vector2 n) {
    const double den = n.x * c.d.y - n.y * c.d.x;
    return ((c.a.x - r.x) * c.d.y - (c.a.y - r.y) * c.d.x) / den;
  }

  // The width at distance t along the edge; nothing when no candidate is
  // hit within reach.
  std::optional<double> width_at(Vector2 a, Vector2 u, Vector2 n, double t) const {
    return width_among(candidates_, a, u, n, t);
  }
  // The same over the candidates listed, which must hold every one that
  // the ray at t meets on its span.
  std::optional<double> width_among(const std::vector<uint32_t>& listed, Vector2 a, Vector2 u, Vector2 n,
                                    double t) const {
    Vector2 r = ray_start(a, u, n, t);
    double best = std::numeric_limits<double>::infinity();
    for (uint32_t k : listed) {
      double s = 0.0;
      if (meet(records_[k], r, n, s) == kOn) best = std::fmin(best, s);
    }
    if (!std::isfinite(best)) return std::nullopt;
    return best + kInset;
  }

  // How the ray at t meets the candidates, finer than Meet where a miss is
  // concerned (parallel, behind the start, beyond reach), with the nearest
  // candidate met on its span and whether the width there is narrow.
  // Each kind of meeting holds over one interval of t, since the distance
  // and the place along a candidate are linear in t; so between two
  // positions of one pattern every candidate meets the ray alike, the same
  // one stays nearest (its lead over any other is linear and not negative
  // at both ends) and the width is linear in t, narrow throughout or
  // nowhere.
  struct Pattern {
    std::vector<uint8_t> kinds;
    size_t nearest = 0;
    bool narrow = false;
    bool operator==(const Pattern&) const = default;
  };

  void pattern(Vector2 a, Vector2 u, Vector2 n, double t, Pattern& out) const {
    Vector2 r = ray_start(a, u, n, t);
    out.kinds.clear();
    out.nearest = candidates_.size();
    double best = std::numeric_limits<double>::infinity();
    for (size_t i = 0; i < candidates_.size(); ++i) {
      double s = std::numeric_limits<double>::quiet_NaN();
      const uint8_t kind = kind_of(records_[candidates_[i]], r, n, s);
      if (kind == kOn && s < best) best = s, out.nearest = i;
      out.kinds.push_back(kind);
    }
    out.narrow = std::isfinite(best) && best + kInset < w_ - 1e-6;
  }

  // Whether the pattern at t is p, without making it: the first candidate
  // met otherwise settles it. Most of a stretch's bisection asks across a
  // change.
  bool pattern_is(Vector2 a, Vector2 u, Vector2 n, double t, const Pattern& p) const {
    Vector2 r = ray_start(a, u, n, t);
    size_t nearest = candidates_.size();
    double best = std::numeric_limits<double>::infinity();
    for (size_t i = 0; i < candidates_.size(); ++i) {
      double s = std::numeric_limits<double>::quiet_NaN();
      const uint8_t kind = kind_of(records_[candidates_[i]], r, n, s);
      if (kind != p.kinds[i]) return false;
      if (kind == kOn && s < best) best = s, nearest = i;
    }
    return nearest == p.nearest && (std::isfinite(best) && best + kInset < w_ - 1e-6) == p.narrow;
  }

  // How the ray from r meets candidate c, a miss told apart by why; s as
  // meet gives it.
  uint8_t kind_of(const EdgeRecord& c, Vector2 r, Vector2 n, double& s) const {
    enum : uint8_t { kParallel = kPast + 1, kBehind, kBeyond };
    const Meet m = meet(c, r, n, s);
    if (m != kMiss) return m;
    return std::isnan(s) ? kParallel : (s > 1e-6 ? kBeyond : kBehind);
  }

  // Whether walk positions along the edge can be skipped: the edge and every
  // candidate are axis-parallel, so a candidate's distance does not change
  // along the edge and where the ray meets it moves monotonically; positions
  // between two that every candidate meets alike then have the same width.
  bool straight_walk(Vector2 u) const {
    if (u.x != 0.0 && u.y != 0.0) return false;
    for (uint32_t k : candidates_)
      if (records_[k].d.x != 0.0 && records_[k].d.y != 0.0) return false;
    return true;
  }

  std::optional<double> narrow_at(Vector2 a, Vector2 u, Vector2 n, double t) const {
    return narrow_among(candidates_, a, u, n, t);
  }
  std::optional<double> narrow_among(const std::vector<uint32_t>& listed, Vector2 a, Vector2 u, Vector2 n,
                                     double t) const {
    std::optional<double> d = width_among(listed, a, u, n, t);
    if (d && *d < w_ - 1e-6) return d;
    return std::nullopt;
  }

  // Along a straight walk (straight_walk) only the candidates parallel to
  // the edge and within reach meet rays in more than one way, and each
  // changes how only where the ray passes one of its ends: the ray's
  // parameter along it moves monotonically with t. These are bucketed by
  // the stretch of t over which they lie, padded well beyond the rounding
  // and the meet tolerance; outside it a candidate meets every ray of the
  // walk alike.
  class LocalCandidates {
   public:
    LocalCandidates(const Prober& p, Vector2 a, Vector2 u, Vector2 n, double from, double to) : from_(from) {
      const Vector2 r = ray_start(a, u, n, from);
      for (uint32_t k : p.candidates_) {
        const EdgeRecord& c = p.records_[k];
        double s = 0.0;
        if (p.meet(c, r, n, s) == kMiss) continue;
        const double t0 = dot({c.a.x - a.x, c.a.y - a.y}, u), t1 = dot({c.a.x + c.d.x - a.x, c.a.y + c.d.y - a.y}, u);
        const double pad =
            1.0 + 1e-6 * (std::fabs(t0) + std::fabs(t1) + std::fabs(a.x) + std::fabs(a.y) + std::fabs(to));
        const double lo = std::fmin(t0, t1) - pad, hi = std::fmax(t0, t1) + pad;
        if (hi < from || lo > to) continue;
        members_.push_back(k);
        lo_.push_back(lo);
        hi_.push_back(hi);
      }
      const size_t count = members_.size();
      size_ = std::fmax((to - from) / static_cast<double>(4 * count + 1), 1.0);
      buckets_ = bucket(to) + 1;
      // Many candidates spanning most of the walk would fill every bucket:
      // then reading them all is as cheap.
      size_t entries = 0;
      for (size_t m = 0; m < count; ++m) entries += bucket(hi_[m]) - bucket(lo_[m]) + 1;
      if (entries > 16 * count + 64) return;
      usable_ = true;
      first_.assign(buckets_ + 1, 0);
      for (size_t m = 0; m < count; ++m)
        for (size_t b = bucket(lo_[m]), e = bucket(hi_[m]); b <= e; ++b) ++first_[b + 1];
      for (size_t b = 0; b < buckets_; ++b) first_[b + 1] += first_[b];
      listed_.resize(first_.back());
      std::vector<uint32_t> fill(first_.begin(), first_.end() - 1);
      for (size_t m = 0; m < count; ++m)
        for (size_t b = bucket(lo_[m]), e = bucket(hi_[m]); b <= e; ++b) listed_[fill[b]++] = static_cast<uint32_t>(m);
    }

    bool usable() const { return usable_; }

    // The candidates (record indices) whose padded stretch may meet t0 .. t1
    // (t0 <= t1), each once, into out.
    void among(double t0, double t1, std::vector<uint32_t>& out) const {
      out.clear();
      const size_t b0 = bucket(t0), b1 = bucket(t1);
      for (size_t b = b0; b <= b1; ++b)
        for (uint32_t e = first_[b]; e < first_[b + 1]; ++e) {
          const uint32_t m = listed_[e];
          // Reported from the first bucket of the query that holds it.
          if (b != std::max(bucket(lo_[m]), b0)) continue;
          if (hi_[m] >= t0 && lo_[m] <= t1) out.push_back(members_[m]);
        }
    }

   private:
    size_t bucket(double t) const {
      const double b = std::floor((t - from_) / size_);
      if (!(b > 0.0)) return 0;
      return std::min(static_cast<size_t>(std::fmin(b, 1e18)), buckets_ == 0 ? SIZE_MAX : buckets_ - 1);
    }

    double from_;
    double size_ = 1.0;
    size_t buckets_ = 0;
    bool usable_ = false;
    std::vector<uint32_t> members_;
    std::vector<double> lo_, hi_;
    std::vector<uint32_t> first_;
    std::vector<uint32_t> listed_;
  };

  void edge_strips(Vector2 a, Vector2 b, double reach_a, double reach_b, std::vector<PolygonF64>& out) {
    double len = std::hypot(b.x - a.x, b.y - a.y);
    if (len < 1e-9) return;
    Vector2 u{(b.x - a.x) / len, (b.y - a.y) / len};
    Vector2 n{-u.y, u.x};

    // The probe positions: from a every h while the corner's reach lasts,
    // then towards b the same positions counted back from b, ascending;
    // held as two progressions, since a sharp corner's reach can span an
    // edge billions of DBU long. Counted from each corner alike, so that the
    // edge walked the other way (the polygon mirrored) is probed at the
    // same places and a narrow corner is found whichever corner it is.
    const double h = h_;
    const double first = h / 2;
    uint64_t na = 0, nb = 0;
    if (reach_a > h / 2) na = positions_up_to(first, h, std::fmin(reach_a, len - h / 4));
    if (reach_b > h / 2) nb = positions_up_to(first, h, std::fmin(reach_b, len - h / 4));
    const uint64_t count = na + nb;
    if (count == 0) return;
    auto ts = [&](uint64_t k) {
      return k < na ? first + static_cast<double>(k) * h : len - (first + static_cast<double>(count - 1 - k) * h);
    };

    find_candidates(a, b, n);
    // Each maximal run of narrow positions, counted across the seam of the
    // two progressions, is walked.
    auto run = [&](uint64_t f, uint64_t g) {
      walk_run(a, u, n, f == 0 ? 0.0 : ts(f - 1), ts(f), ts(g), g + 1 == count ? len : ts(g + 1), out);
    };
    if (walk_ == ProbeWalk::EveryPosition || count < kSkipProbesFrom) {
      std::vector<uint8_t> narrow(count);
      for (uint64_t k = 0; k < count; ++k) narrow[k] = narrow_at(a, u, n, ts(k)).has_value();
      for (uint64_t k = 0; k < count;) {
        if (!narrow[k]) {
          ++k;
          continue;
        }
        const uint64_t f = k;
        while (k + 1 < count && narrow[k + 1]) ++k;
        run(f, k++);
      }
      return;
    }
    // Positions of one pattern within a progression are narrow alike (see
    // Pattern), so a stretch of them is found by doubling, then bisection,
    // and costs the same however long it is.
    Pattern here;
    // The first position of the narrow run under way; count for none.
    uint64_t open = count;
    for (uint64_t k = 0; k < count;) {
      const uint64_t last = k < na ? na - 1 : count - 1;
      pattern(a, u, n, ts(k), here);
      auto alike = [&](uint64_t j) { return pattern_is(a, u, n, ts(j), here); };
      const uint64_t same = stretch_end(k, last, alike);
      if (here.narrow && open == count) open = k;
      if (!here.narrow && open != count) {
        run(open, k - 1);
        open = count;
      }
      k = same + 1;
    }
    if (open != count) run(open, count - 1);
  }

  // How many of the positions start, start + step, start + 2·step, ... (each
  // product rounded, then the sum) lie at or before limit; they only grow.
  static uint64_t positions_up_to(double start, double step, double limit) {
    if (!(start <= limit)) return 0;
    auto at = [&](uint64_t k) { return start + static_cast<double>(k) * step; };
    uint64_t c = static_cast<uint64_t>(std::floor((limit - start) / step)) + 1;
    while (at(c) <= limit) ++c;
    while (c > 0 && at(c - 1) > limit) --c;
    return c;
  }

  // The index of the last walk position start + k·step not past `limit`,
  // when every position up to one beyond it is exact (start and step on a
  // common binary grid, well within double precision); else nothing.
  std::optional<uint64_t> exact_walk_end(double start, double limit) const {
    if (!(start <= limit) || !std::isfinite(limit)) return std::nullopt;
    auto grid_bits = [](double x) -> std::optional<int> {
      for (int e = 0; e <= 60; ++e) {
        double scaled = std::ldexp(x, e);
        if (scaled == std::floor(scaled)) return e;
      }
      return std::nullopt;
    };
    std::optional<int> es = grid_bits(start), ed = grid_bits(step_);
    if (!es || !ed) return std::nullopt;
    const int e = std::max(*es, *ed);
    const double span = std::floor((limit - start) / step_);
    if (!(span < 1e15)) return std::nullopt;
    const double top = std::fabs(start) + (span + 3.0) * step_;
    if (!(std::ldexp(top, e) < 0x1p52)) return std::nullopt;
    uint64_t last = static_cast<uint64_t>(std::fmax(span, 0.0));
    while (start + static_cast<double>(last + 1) * step_ <= limit) ++last;
    while (last > 0 && start + static_cast<double>(last) * step_ > limit) --last;
    return last;
  }

  // The same for any start, when walk_position can tell every position up
  // to one beyond the last; else nothing.
  std::optional<uint64_t> walk_end(double start, double limit, WalkPositions& positions) const {
    if (!(start <= limit) || !std::isfinite(limit)) return std::nullopt;
    const double span = std::floor((limit - start) / step_);
    if (!(span < 1e15)) return std::nullopt;
    // The first index past the limit, by doubling from a guess, then
    // bisection: positions only grow.
    uint64_t below = 0, past = static_cast<uint64_t>(span) + 1;
    for (;;) {
      std::optional<double> t = positions.at(past);
      if (!t) return std::nullopt;
      if (*t > limit) break;
      below = past;
      past *= 2;
    }
    while (past - below > 1) {
      const uint64_t mid = below + (past - below) / 2;
      std::optional<double> t = positions.at(mid);
      if (!t) return std::nullopt;
      (*t > limit ? past : below) = mid;
    }
    return below;
  }

  // The last of the positions k .. last alike to position k, which form a
  // run from k: by doubling steps from k, then bisection, so that a short
  // stretch costs little however long the walk.
  template <class Alike>
  static uint64_t stretch_end(uint64_t k, uint64_t last, Alike&& alike) {
    uint64_t same = k, differs = last + 1;
    for (uint64_t jump = 1; same < last; jump *= 2) {
      const uint64_t j = last - k <= jump ? last : k + jump;
      if (!alike(j)) {
        differs = j;
        break;
      }
      same = j;
    }
    while (differs - same > 1) {
      const uint64_t mid = same + (differs - same) / 2;
      (alike(mid) ? same : differs) = mid;
    }
    return same;
  }

  // A point of a strip: the position along the edge and the width there.
  struct Sample {
    double t, d;
  };

  // Between two neighbouring walk positions tp and tq whose patterns differ,
  // the width can bend, jump or reach w where neither of them lies: where
  // the ray's far end passes an end of the candidate nearest at tp or at tq
  // (at a jump, on both of its sides), or where that candidate's distance
  // reaches w. These places follow from the polygon alone, not from where
  // the walk's positions fall, so the edge walked the other way (the
  // polygon mirrored) samples them too: a steep stretch between two
  // positions, where the far end slides along an edge almost in line with
  // the ray, is measured to its widest either way. Appends those that are
  // narrow or at w, ascending in t.
  void bends_between(Vector2 a, Vector2 u, Vector2 n, double tp, const Pattern& p, double tq, const Pattern& q,
                     std::vector<Sample>& out) const {
    out.clear();
    // The places, each with the candidate whose end or reach it is, from
    // which side (0 from tp, 1 from tq) and whether c's distance there is
    // only bounded by the width (a jump's far side is not).
    struct Place {
      double t;
      uint32_t side;
      uint32_t k;
      bool bounded;
      bool operator<(const Place& o) const { return t < o.t || (t == o.t && side < o.side); }
    };
    std::vector<Place> at;
    // The first end of the candidate passed on each side; NaN for none.
    double first_end[2] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN()};
    auto from = [&](uint32_t side, double ts, size_t nearest, double to) {
      if (nearest >= candidates_.size()) return;
      const uint32_t k = candidates_[nearest];
      const EdgeRecord& c = records_[k];
      const double den = n.x * c.d.y - n.y * c.d.x;  // not 0: c is met at ts
      const double dir = to > ts ? 1.0 : -1.0;
      auto ahead = [&](double t) { return (t - ts) * dir > 0.0 && (to - t) * dir > 0.0; };
      // The ray passes c's ends where they project onto the edge.
      const double t0 = dot({c.a.x - a.x, c.a.y - a.y}, u), t1 = dot({c.a.x + c.d.x - a.x, c.a.y + c.d.y - a.y}, u);
      const double passed = dir > 0.0 ? std::fmax(t0, t1) : std::fmin(t0, t1);
      bool any = false;
      if (ahead(passed)) at.push_back({passed, side, k, true}), first_end[side] = passed, any = true;
      // c's distance is linear in t: where it reaches w, before c ends.
      const double slope = -(u.x * c.d.y - u.y * c.d.x) / den;
      if (slope == 0.0) return;
      const double reach = ts + (w_ - 1e-6 - kInset - line_distance(c, ray_start(a, u, n, ts), n)) / slope;
      if (ahead(reach) && !((passed - reach) * dir < 0.0)) {
        at.push_back({reach, side, k, true});
        if (any) first_end[side] = std::numeric_limits<double>::quiet_NaN();
      }
    };
    const bool two = q.nearest != p.nearest;
    from(0, tp, p.nearest, tq);
    if (two) from(1, tq, q.nearest, tp);
    // Where one side's candidate ends and the other side's has no place
    // between, the other was behind it and is met from there on: a jump,
    // whose far side is that candidate's distance at the same place.
    for (uint32_t side : {0u, 1u}) {
      const size_t other = side == 0 ? q.nearest : p.nearest;
      if (!two || std::isnan(first_end[side]) || other >= candidates_.size()) continue;
      const uint32_t k = candidates_[other];
      const bool quiet = std::none_of(at.begin(), at.end(), [&](const Place& e) { return e.side != side; });
      double s = 0.0;
      if (quiet && meet(records_[k], ray_start(a, u, n, first_end[side]), n, s) == kOn)
        at.push_back({first_end[side], 1 - side, k, false});
    }
    std::sort(at.begin(), at.end());
    for (const Place& e : at) {
      // There the ray passes c's end or meets c within its span, even where
      // rounding puts the end a hair outside it: c's distance bounds the
      // width.
      double d = line_distance(records_[e.k], ray_start(a, u, n, e.t), n) + kInset;
      if (e.bounded)
        if (std::optional<double> nearer = width_at(a, u, n, e.t)) d = std::fmin(d, *nearer);
      if (!(d > kInset + 1e-6 && d < w_)) continue;
      if (!out.empty() && e.t - out.back().t <= 1e-9 && std::fabs(d - out.back().d) <= 1e-9) continue;
      out.push_back({e.t, d});
    }
  }

  // Along a straight walk the width is constant between the places where
  // the ray passes an end of the candidate it meets, and jumps there. Where
  // it jumps between narrow and not narrow from one walk position (from) to
  // its neighbour (to), the end that the narrow side's nearest candidate
  // reaches there is where the strip's side stands, whichever way the edge
  // is walked: its place and width, when narrow. `listed(t)` gives the
  // candidates that the ray at t may meet.
  template <class Listed>
  std::optional<Sample> narrow_end(Vector2 a, Vector2 u, Vector2 n, double from, double to, Listed&& listed) const {
    const Vector2 r = ray_start(a, u, n, from);
    uint32_t nearest = UINT32_MAX;
    double best = std::numeric_limits<double>::infinity();
    for (uint32_t k : listed(from)) {
      double s = 0.0;
      if (meet(records_[k], r, n, s) == kOn && (s < best || (s == best && k < nearest))) best = s, nearest = k;
    }
    if (nearest == UINT32_MAX) return std::nullopt;
    const EdgeRecord& c = records_[nearest];
    const double t0 = dot({c.a.x - a.x, c.a.y - a.y}, u), t1 = dot({c.a.x + c.d.x - a.x, c.a.y + c.d.y - a.y}, u);
    const double t = to > from ? std::fmax(t0, t1) : std::fmin(t0, t1);
    if (!((t - from) * (to - from) > 0.0 && (to - t) * (to - from) > 0.0)) return std::nullopt;
    double d = line_distance(c, ray_start(a, u, n, t), n) + kInset;
    if (std::optional<double> nearer = width_among(listed(t), a, u, n, t)) d = std::fmin(d, *nearer);
    if (!(d > kInset + 1e-6 && d < w_ - 1e-6)) return std::nullopt;
    return Sample{t, d};
  }

  // The candidates (in order) that the ray from some t between t0 and t1
  // (either way round) may meet on their span: every other one is, for
  // each of those rays, behind it, beyond reach or to one side of it. Its
  // distance s and place v along the ray's meeting are linear in t, so
  // being on one side at both ends is being on it throughout; the bounds
  // leave room for the rounding a thousand times over. The twins' walks
  // read every candidate.
  void met_within(Vector2 a, Vector2 u, Vector2 n, double t0, double t1, std::vector<uint32_t>& out) const {
    if (walk_ != ProbeWalk::Local) {
      out = candidates_;
      return;
    }
    out.clear();
    const Vector2 r0 = ray_start(a, u, n, t0), r1 = ray_start(a, u, n, t1);
    for (uint32_t k : candidates_) {
      const EdgeRecord& c = records_[k];
      const double den = n.x * c.d.y - n.y * c.d.x;
      if (std::fabs(den) < 1e-12) continue;  // parallel: meet misses it
      double s[2], v[2];
      const Vector2 r[2] = {r0, r1};
      for (int e = 0; e < 2; ++e) {
        const Vector2 wv{c.a.x - r[e].x, c.a.y - r[e].y};
        s[e] = (wv.x * c.d.y - wv.y * c.d.x) / den;
        v[e] = (wv.x * n.y - wv.y * n.x) / den;
      }
      const double size = std::fabs(c.a.x) + std::fabs(c.a.y) + std::fabs(r0.x) + std::fabs(r0.y) + std::fabs(r1.x) +
                          std::fabs(r1.y) + 1.0;
      const double ds =
          1e-12 * (size * (std::fabs(c.d.x) + std::fabs(c.d.y)) / std::fabs(den) + std::fabs(s[0]) + std::fabs(s[1]));
      const double dv = 1e-12 * (size / std::fabs(den) + std::fabs(v[0]) + std::fabs(v[1]));
      auto both = [](const double(&x)[2], auto side) { return side(x[0]) && side(x[1]); };
      if (both(s, [&](double x) { return x < 1e-6 - ds; }) || both(s, [&](double x) { return x > w_ + 2.0 + ds; }) ||
          both(v, [&](double x) { return x < -1e-9 - dv; }) || both(v, [&](double x) { return x > 1.000000001 + dv; }))
        continue;
      out.push_back(k);
    }
  }

  // A run of narrow probe positions from hi to in, between lo and out_t
  // that are not narrow (or the edge's ends).
  void walk_run(Vector2 a, Vector2 u, Vector2 n, double lo, double hi, double in, double out_t,
                std::vector<PolygonF64>& out) const {
    // Each bisection, and the walk between, reads only the candidates that
    // a ray of its stretch may meet on their span.
    std::vector<uint32_t> met;
    met_within(a, u, n, lo, hi, met);
    while (std::fabs(hi - lo) > kBisectTo) {
      double m = (lo + hi) * 0.5;
      (narrow_among(met, a, u, n, m) ? hi : lo) = m;
    }
    double start = hi;
    met_within(a, u, n, in, out_t, met);
    while (std::fabs(in - out_t) > kBisectTo) {
      double m = (in + out_t) * 0.5;
      (narrow_among(met, a, u, n, m) ? in : out_t) = m;
    }
    double end = in;
    met_within(a, u, n, start, end, met);

    // Samples (t, width); the middle one of three is dropped when it lies on
    // the line through the other two, since then its near and far points lie
    // on the strip's straight sides anyway.
    std::vector<Sample> kept;
    auto keep = [&](double t, double d) {
      if (kept.size() >= 2) {
        const Sample& p = kept[kept.size() - 2];
        Sample& q = kept.back();
        double predicted = p.d + (d - p.d) * (q.t - p.t) / (t - p.t);
        if (std::fabs(q.d - predicted) <= kStraight) {
          q = {t, d};
          return;
        }
      }
      kept.push_back({t, d});
    };
    // The walk covers the run from its start to its end and takes both, as
    // the walk the other way (the polygon mirrored) does: the steps from the
    // start fall short of the end by up to a step, where the width can jump
    // (a ray passing a corner), and past it lie the edge's end corner and
    // what a ray from there meets beyond the next edge. (end < len: the
    // run's end is a narrow position, and the edge's end is not probed.)
    const double limit = end;
    // Positions on an exact grid are start + k·step; others are found
    // addition by addition, rounded as the loop below rounds them.
    std::optional<uint64_t> last = exact_walk_end(start, limit);
    const bool on_grid = last.has_value();
    WalkPositions positions(start, step_);
    if (!on_grid) last = walk_end(start, limit, positions);
    auto t_at = [&](uint64_t k) { return on_grid ? start + static_cast<double>(k) * step_ : *positions.at(k); };
    const bool straight = straight_walk(u);
    // Along a slanted walk the width bends, or reaches w, where the ray's far
    // end passes a vertex or slides to w, places that the walk's positions
    // need not hit: between two neighbouring positions of different
    // patterns they are kept as well (bends_between). `before` is the
    // pattern of the last position visited, and of those alike to it up to
    // before_t. A straight walk's width only jumps, and stays between.
    Pattern before, here;
    double before_t = 0.0;
    bool visited = false;
    std::vector<Sample> bends;
    auto bend_to = [&](double t) {
      pattern(a, u, n, t, here);
      if (visited && !(here == before)) {
        bends_between(a, u, n, before_t, before, t, here, bends);
        for (const Sample& b : bends) keep(b.t, b.d);
      }
    };
    auto visit = [&](double alike_up_to) {
      std::swap(before, here);
      before_t = alike_up_to;
      visited = true;
    };
    // Along a straight walk, whether the last position visited (and those
    // alike to it up to before_t) is narrow; at a change, the narrow side's
    // end (narrow_end).
    bool before_narrow = false;
    auto all_candidates = [&](double) -> const std::vector<uint32_t>& { return candidates_; };
    auto jump_to = [&](double t, bool narrow, auto&& listed) {
      if (visited && narrow != before_narrow) {
        std::optional<Sample> e =
            before_narrow ? narrow_end(a, u, n, before_t, t, listed) : narrow_end(a, u, n, t, before_t, listed);
        if (e) keep(e->t, e->d);
      }
      before_narrow = narrow;
    };
    if (!last || walk_ == ProbeWalk::EveryPosition) {
      for (double t = start; t <= limit; t += step_) {
        if (!straight) bend_to(t);
        std::optional<double> d = narrow_at(a, u, n, t);
        if (straight) jump_to(t, d.has_value(), all_candidates);
        if (d) keep(t, *d);
        if (!straight) {
          visit(t);
        } else {
          before_t = t;
          visited = true;
        }
      }
    } else {
      // Over a stretch of positions where the ray meets every candidate
      // alike, the same one stays nearest and the width is linear in t, so
      // the positions inside it add nothing that its ends do not: they
      // would only replace one another on the strip's straight sides.
      // Along a straight walk the width is constant there, and a stretch is
      // skipped only once the last two kept samples have its width, which
      // keeps the strip exactly that of the plain loop. Along a slanted walk
      // it is skipped at once: its widths, rounded where coordinates are
      // large, would scatter about their line by more than kStraight and
      // each stay a vertex.
      // Many candidates along a straight walk: each position and each
      // comparison reads only the candidates whose stretch lies near, so
      // that a long edge facing many short ones costs about their number,
      // not its square. Along a straight walk every candidate changes how it
      // meets the ray at most twice, one way (along a slanted one, see
      // Pattern), so the positions alike to a first one form a run from it,
      // as stretch_end needs.
      std::optional<LocalCandidates> local;
      if (straight && walk_ == ProbeWalk::Local && candidates_.size() >= kLocalFrom) {
        local.emplace(*this, a, u, n, start, t_at(*last));
        if (!local->usable()) local.reset();
      }
      std::vector<uint32_t> listed;
      auto narrow_here = [&](double t) {
        if (!local) return narrow_among(met, a, u, n, t);
        local->among(t, t, listed);
        return narrow_among(listed, a, u, n, t);
      };
      std::vector<uint32_t> near_end;
      auto listed_here = [&](double t) -> const std::vector<uint32_t>& {
        if (!local) return candidates_;
        local->among(t, t, near_end);
        return near_end;
      };
      for (uint64_t k = 0; k <= *last;) {
        const double t = t_at(k);
        if (!straight) bend_to(t);
        std::optional<double> d = narrow_here(t);
        if (straight) jump_to(t, d.has_value(), listed_here);
        if (d) keep(t, *d);
        const bool settled =
            !straight || !d ||
            (kept.size() >= 2 && kept.back().t == t && kept.back().d == *d && kept[kept.size() - 2].d == *d);
        if (!settled || k == *last) {
          if (!straight) visit(t);
          before_t = t;
          visited = true;
          ++k;
          continue;
        }
        if (straight && !local) pattern(a, u, n, t, here);
        auto alike = [&](uint64_t j) {
          const double tj = t_at(j);
          if (!local) return pattern_is(a, u, n, tj, here);
          local->among(t, tj, listed);
          const Vector2 rk = ray_start(a, u, n, t), rj = ray_start(a, u, n, tj);
          for (uint32_t c : listed) {
            double sk = 0.0, sj = 0.0;
            const Meet mk = meet(records_[c], rk, n, sk), mj = meet(records_[c], rj, n, sj);
            if (mk != mj || (mk != kMiss && sk != sj)) return false;
          }
          return true;
        };
        const uint64_t same = stretch_end(k, *last, alike);
        if (!straight) visit(t_at(same));
        before_t = t_at(same);
        visited = true;
        // Not narrow: the whole stretch adds nothing. Narrow: its last
        // position is kept in place of the current one.
        k = !d ? same + 1 : (same > k ? same : k + 1);
      }
    }
    if ((kept.empty() || kept.back().t < end) && end > start) {
      std::optional<double> d = narrow_among(met, a, u, n, end);
      if (!straight) bend_to(end);
      if (straight) jump_to(end, d.has_value(), all_candidates);
      if (d) keep(end, *d);
    }
    if (kept.size() < 2) return;
    std::vector<Vector2> points;
    points.reserve(2 * kept.size());
    for (const Sample& s : kept) points.push_back({a.x + u.x * s.t, a.y + u.y * s.t});
    for (size_t i = kept.size(); i-- > 0;) {
      const Sample& s = kept[i];
      points.push_back({a.x + u.x * s.t + s.d * n.x, a.y + u.y * s.t + s.d * n.y});
    }
    out.push_back(PolygonF64::make(std::move(points)));
  }

  // A straight walk among fewer candidates reads them all.
  static constexpr size_t kLocalFrom = 32;

  const ProbeInput& in_;
  double w_;
  double step_;
  ProbeWalk walk_;
  double h_ = 2.0;
  std::vector<EdgeRecord> records_;
  std::optional<BoxTree> tree_;
  std::vector<uint32_t> candidates_;
};

std::vector<PolygonF64> united(std::vector<PolygonF64> polygons) {
  if (auto e = validate_f64(polygons)) panic_with(*e);
  return run_f64(contours_f64(polygons), {}, BooleanRule::SubjectUnion);
}

// Groups of strips whose boxes touch, directly or through others; each
// group's strips in order, groups ordered by their first strip.
ClusterLists touching_groups(const std::vector<PolygonF64>& strips) {
  const size_t count = strips.size();
  std::vector<BoundsF64> boxes;
  std::vector<AABB> covers;
  boxes.reserve(count);
  covers.reserve(count);
  for (const PolygonF64& s : strips) {
    boxes.push_back(float_bounds(s));
    const BoundsF64& b = boxes.back();
    covers.push_back(cover(b.x0, b.y0, b.x1, b.y1));
  }
  UnionFind groups(count);
  std::vector<uint32_t> members(count);
  std::iota(members.begin(), members.end(), 0u);
  BoxTree tree(covers, members);
  for (uint32_t i = 0; i < count; ++i) {
    const BoundsF64& bi = boxes[i];
    tree.for_each_touching(covers[i], [&](uint32_t j) {
      if (j <= i) return;
      const BoundsF64& bj = boxes[j];
      if (bj.x1 < bi.x0 || bj.x0 > bi.x1 || bj.y1 < bi.y0 || bj.y0 > bi.y1) return;
      groups.unite(i, j);
    });
  }
  for (uint32_t i = 0; i < count; ++i) members[i] = groups.find(i);
  return cluster_lists(members, static_cast<uint32_t>(count));
}

// `by_slabs`: the pieces that cross the region's border are clipped to it
// slab by slab (clipped_by_slabs), else in one overlay.
template <class Inside>
std::vector<PolygonF64> merged(std::vector<PolygonF64> strips, Inside&& inside, const std::vector<PolygonF64>& region,
                               bool by_slabs = false) {
  std::vector<PolygonF64> pieces;
  if (strips.size() == 1) {
    pieces = united(std::move(strips));
  } else {
    const ClusterLists groups = touching_groups(strips);
    for (size_t g = 0; g < groups.count(); ++g) {
      const uint32_t* group = groups.first(g);
      const size_t size = groups.size(g);
      if (size == 1) {
        pieces.push_back(std::move(strips[group[0]]));
        continue;
      }
      std::vector<PolygonF64> members;
      members.reserve(size);
      for (size_t m = 0; m < size; ++m) members.push_back(std::move(strips[group[m]]));
      for (PolygonF64& p : united(std::move(members))) pieces.push_back(std::move(p));
    }
  }
  std::vector<PolygonF64> out, crossing;
  for (PolygonF64& p : pieces) {
    bool all_in = true;
    for (const Vector2& v : p.vertices())
      if (!inside(v.x, v.y)) {
        all_in = false;
        break;
      }
    if (!all_in) {
      crossing.push_back(std::move(p));
    } else if (area_of(p) > kMinStripArea) {
      out.push_back(std::move(p));
    }
  }
  for (PolygonF64& p : by_slabs ? clipped_by_slabs(crossing, region) : or_panic(intersection_f64(crossing, region)))
    if (area_of(p) > kMinStripArea) out.push_back(std::move(p));
  return out;
}

std::vector<PolygonF64> without_small(std::vector<PolygonF64> strips) {
  std::vector<PolygonF64> out;
  for (PolygonF64& s : strips)
    if (area_of(s) > kMinStripArea) out.push_back(std::move(s));
  return out;
}

// A strip lists its near points along the edge, then the matching far
// points in reverse: the k-th near point faces the k-th from the end.
void append_width(const PolygonF64& strip, std::vector<StripWidth>& out) {
  const std::vector<Vector2>& v = strip.vertices();
  const size_t n = v.size();
  double widest = 0.0;
  for (size_t k = 0; k < n / 2; ++k)
    widest = std::fmax(widest, std::hypot(v[n - 1 - k].x - v[k].x, v[n - 1 - k].y - v[k].y));
  // On the overlay's grid of 1/65536 DBU, as the regions' boxes are: the
  // same strip walked from another start differs in its last bits.
  widest = std::round(widest * 65536.0) / 65536.0;
  if (!(widest > 0.0)) return;
  for (size_t k = 0; k < n / 2; ++k)
    out.push_back({{(v[k].x + v[n - 1 - k].x) * 0.5, (v[k].y + v[n - 1 - k].y) * 0.5}, widest});
}

// The outer ring counter-clockwise, the holes clockwise.
ProbeInput probe_input(const std::vector<PolygonF64>& rings, std::vector<PolygonF64>* oriented) {
  ProbeInput input;
  for (size_t k = 0; k < rings.size(); ++k) {
    std::vector<Vector2> ring = rings[k].to_ccw();
    if (k > 0) std::reverse(ring.begin(), ring.end());
    if (oriented) oriented->push_back(PolygonF64::make(ring));
    input.rings.push_back(std::move(ring));
  }
  return input;
}

}  // namespace

std::optional<double> walk_position(double start, double step, uint64_t k) {
  if (!(start >= 0.0) || !(step > 0.0) || !std::isfinite(start) || !std::isfinite(step)) return std::nullopt;
  double t = start;
  while (k > 0) {
    if (t == 0.0) {
      t = step;
      --k;
      continue;
    }
    // t lies in [2^(e-1), 2^e), where doubles are multiples of 2^(e-53):
    // while step is one too, sums below 2^e are exact. The sum that
    // reaches 2^e is rounded, as the loop rounds it.
    int e = 0;
    std::frexp(t, &e);
    const double step_units = std::ldexp(step, 53 - e);
    const double room_units = std::ldexp(std::ldexp(1.0, e) - t, 53 - e);
    uint64_t exact = 0;
    if (step_units < room_units) {
      if (!(step_units == std::floor(step_units))) return std::nullopt;
      exact = (static_cast<uint64_t>(room_units) - 1) / static_cast<uint64_t>(step_units);
    }
    if (k <= exact) return t + static_cast<double>(k) * step;
    t += static_cast<double>(exact) * step;
    t += step;
    k -= exact + 1;
  }
  return t;
}

WalkPositions::WalkPositions(double start, double step) : step_(step) {
  if (!(start >= 0.0) || !(step > 0.0) || !std::isfinite(start) || !std::isfinite(step)) {
    refused_ = true;
    return;
  }
  stretches_.push_back({0, 0, start});
}

std::optional<double> WalkPositions::at(uint64_t k) {
  if (stretches_.empty()) return std::nullopt;
  // Stretches are made as walk_position passes its binades, only as far as
  // asked; the last one's count of exact additions is settled on demand.
  for (;;) {
    Stretch& s = stretches_.back();
    if (!settled_) {
      settled_ = true;
      if (s.t != 0.0) {
        int e = 0;
        std::frexp(s.t, &e);
        const double step_units = std::ldexp(step_, 53 - e);
        const double room_units = std::ldexp(std::ldexp(1.0, e) - s.t, 53 - e);
        if (step_units < room_units) {
          if (!(step_units == std::floor(step_units))) {
            refused_ = true;
          } else {
            s.exact = (static_cast<uint64_t>(room_units) - 1) / static_cast<uint64_t>(step_units);
          }
        }
      }
    }
    if (refused_ || k <= s.first + s.exact) break;
    double t = step_;
    if (s.t != 0.0) {
      t = s.t + static_cast<double>(s.exact) * step_;
      t += step_;
    }
    const uint64_t next = s.first + s.exact + 1;
    stretches_.push_back({next, 0, t});
    settled_ = false;
  }
  auto it = std::upper_bound(stretches_.begin(), stretches_.end(), k,
                             [](uint64_t key, const Stretch& s) { return key < s.first; });
  const Stretch& s = *(it - 1);
  if (k == s.first) return s.t;
  if (k > s.first + s.exact) return std::nullopt;
  return s.t + static_cast<double>(k - s.first) * step_;
}

std::vector<PolygonF64> edge_perp_violations_impl(const PolygonF64& polygon, double w, bool merge, double walk_step,
                                                  ProbeWalk walk, bool clip_by_slabs) {
  if (polygon.vertices().empty()) return {};
  ProbeInput input{{polygon.to_ccw()}};
  std::vector<PolygonF64> strips = Prober(input, w, walk_step, walk).strips();
  if (strips.empty()) return {};
  if (!merge) return without_small(std::move(strips));
  if (counts_as_convex(polygon)) {
    PreparedPolygon prepared(polygon);
    return merged(
        std::move(strips), [&](double x, double y) { return prepared.contains(x, y, 1e-6); }, {polygon}, clip_by_slabs);
  }
  // The same winding test as PreparedPolygon's for a concave ring, through
  // an edge index: a big polygon has many strips' vertices to test.
  PreparedRings prepared({polygon});
  return merged(
      std::move(strips), [&](double x, double y) { return prepared.contains(x, y, 1e-6); }, {polygon}, clip_by_slabs);
}

bool probes_find_no_strip(const std::vector<PolygonF64>& rings, double w) {
  if (rings.empty()) return true;
  return Prober(probe_input(rings, nullptr), w, 1.0).strips().empty();
}

namespace {

// Whether the segment p → q meets the box [t0, t1] × [q0, q1] (Liang–Barsky).
bool segment_meets_box(Vector2 p, Vector2 q, double t0, double t1, double q0, double q1) {
  double lo = 0.0, hi = 1.0;
  const double dx = q.x - p.x, dy = q.y - p.y;
  auto clip = [&](double den, double num) {  // keeps den·λ ≤ num
    if (den == 0.0) return num >= 0.0;
    const double r = num / den;
    if (den > 0.0) {
      hi = std::fmin(hi, r);
    } else {
      lo = std::fmax(lo, r);
    }
    return lo <= hi;
  };
  return clip(-dx, p.x - t0) && clip(dx, t1 - p.x) && clip(-dy, p.y - q0) && clip(dy, q1 - p.y);
}

}  // namespace

bool probes_clear_of_edges(const std::vector<PolygonF64>& rings, double w, size_t most_edges) {
  if (rings.empty() || !(w > 0.0)) return false;
  size_t total = 0;
  for (const PolygonF64& ring : rings) total += ring.vertices().size();
  if (total > most_edges) return false;
  const ProbeInput input = probe_input(rings, nullptr);
  std::vector<std::pair<Vector2, Vector2>> edges;
  edges.reserve(total);
  for (const std::vector<Vector2>& ring : input.rings)
    for (size_t i = 0; i < ring.size(); ++i) edges.emplace_back(ring[i], ring[(i + 1) % ring.size()]);
  constexpr double kClear = 1e-3;
  constexpr double kLonger = 1e-8;
  const double h = std::min(std::max(0.25 * w, 2.0), 16.0);
  for (size_t i = 0; i < edges.size(); ++i) {
    const Vector2 a = edges[i].first, b = edges[i].second;
    const double len = std::hypot(b.x - a.x, b.y - a.y);
    if (!(len < 0x1p20)) return false;                // beyond the rounding stated
    if (len < 1e-9 || len - h / 4 < h / 4) continue;  // no probe positions
    const Vector2 u{(b.x - a.x) / len, (b.y - a.y) / len};
    const Vector2 n{-u.y, u.x};
    const double t0 = h / 4 - kClear, t1 = len - h / 4 + kClear;
    const double q0 = kInset + 1e-6 - kClear, q1 = w + kClear;
    // The band's box, grown by 1 DBU, for a quick pass over edges far from it.
    double bx0 = std::numeric_limits<double>::infinity(), by0 = bx0, bx1 = -bx0, by1 = -bx0;
    for (const double t : {t0, t1})
      for (const double q : {q0, q1}) {
        const double x = a.x + u.x * t + n.x * q, y = a.y + u.y * t + n.y * q;
        bx0 = std::fmin(bx0, x), bx1 = std::fmax(bx1, x), by0 = std::fmin(by0, y), by1 = std::fmax(by1, y);
      }
    bx0 -= 1.0, by0 -= 1.0, bx1 += 1.0, by1 += 1.0;
    for (size_t k = 0; k < edges.size(); ++k) {
      if (k == i) continue;  // a ray starts inside its own edge and leaves it
      const auto [c, d] = edges[k];
      if (std::min(c.x, d.x) > bx1 || std::max(c.x, d.x) < bx0 || std::min(c.y, d.y) > by1 || std::max(c.y, d.y) < by0)
        continue;
      auto frame = [&](Vector2 p) {
        const double x = p.x - a.x, y = p.y - a.y;
        return Vector2{x * u.x + y * u.y, x * n.x + y * n.y};
      };
      Vector2 p = frame(c), q = frame(d);
      const double ex = (q.x - p.x) * kLonger, ey = (q.y - p.y) * kLonger;
      p = {p.x - ex, p.y - ey};
      q = {q.x + ex, q.y + ey};
      if (segment_meets_box(p, q, t0, t1, q0, q1)) return false;
    }
  }
  return true;
}

std::vector<PolygonF64> edge_perp_violations_rings(const std::vector<PolygonF64>& rings, double w, bool merge,
                                                   double walk_step, ProbeWalk walk, std::vector<StripWidth>* widths,
                                                   bool clip_by_slabs) {
  if (rings.empty()) return {};
  std::vector<PolygonF64> oriented;
  ProbeInput input = probe_input(rings, &oriented);
  std::vector<PolygonF64> strips = Prober(input, w, walk_step, walk).strips();
  if (strips.empty()) return {};
  if (widths)
    for (const PolygonF64& strip : strips)
      if (area_of(strip) > kMinStripArea) append_width(strip, *widths);
  if (!merge) return without_small(std::move(strips));
  PreparedRings prepared(oriented);
  return merged(
      std::move(strips), [&](double x, double y) { return prepared.contains(x, y, 1e-6); }, oriented, clip_by_slabs);
}

}  // namespace vemra
