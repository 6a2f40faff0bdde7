// Run-time detection of x86-64 instruction-set extensions: the listing of every feature and the
// test by name, over the core layer's cache and question ("vrel/core/std_detect/detect.h").
//
//   if (vrel::std_detect::is_x86_feature_detected(vrel::std_detect::Feature::avx2)) use_avx2();
//   for (auto [name, on] : vrel::std_detect::features()) print(name, on);
//
// The processor (and, for the wide register files, the operating system) is asked once, on the
// first question; the answer is kept in `CACHE` and every later question is one relaxed load and
// a bit test. Nothing blocks and nothing is allocated; two threads asking first at the same time
// may both run the detection and store the same words. `Feature::to_str` of the end marker
// panics with "internal error: entered unreachable code".
#pragma once

#include "vrel/core/option.h"
#include "vrel/core/std_detect/detect.h"
#include "vrel/core/str/str.h"
#include "vrel/core/types.h"

namespace vrel::std_detect {

// One entry of `features()`.
struct FeatureState {
  Str name;
  bool enabled;
};

// Every feature in number order, with its state (asks the cache, detecting on first use).
class FeaturesIter {
 public:
  constexpr FeaturesIter() noexcept : next_(0) {}

  Option<FeatureState> next() {
    if (next_ >= FEATURE_COUNT) return None;
    Feature f(static_cast<Feature::Id>(next_++));
    return FeatureState{f.to_str(), is_x86_feature_detected(f)};
  }
  constexpr usize len() const noexcept { return FEATURE_COUNT - next_; }

  // Range-for support.
  struct Sentinel {};
  class Cursor;
  Cursor begin() const;
  Sentinel end() const { return {}; }

 private:
  u32 next_;
};

class FeaturesIter::Cursor {
 public:
  explicit Cursor(FeaturesIter it) : it_(it), cur_(it_.next()) {}
  FeatureState operator*() const { return *cur_; }
  Cursor& operator++() {
    cur_ = it_.next();
    return *this;
  }
  bool operator!=(Sentinel) const { return cur_.is_some(); }

 private:
  FeaturesIter it_;
  Option<FeatureState> cur_;
};
inline FeaturesIter::Cursor FeaturesIter::begin() const { return Cursor(*this); }

inline FeaturesIter features() { return FeaturesIter(); }

}  // namespace vrel::std_detect

// `VREL_IS_X86_FEATURE_DETECTED("avx2")`: the feature test by name, checked at compile time.
#define VREL_IS_X86_FEATURE_DETECTED(name) \
  (::vrel::std_detect::is_x86_feature_detected(::vrel::std_detect::std_detect_internal::feature_named(name)))
