// Whole-text case conversion and UTF-16 to UTF-8 conversion into a new string, against ICU
// (ucasemap_utf8ToLower/ToUpper: full mappings with the final-sigma rule, as here; u_strToUTF8)
// writing into a freshly allocated buffer of the same starting size. 64 KiB inputs: ASCII
// prose, and Greek and Cyrillic prose with ASCII punctuation.
#include "vrel/alloc/str.h"
#include "vrel/alloc/string.h"
#include "vrel/core/str/ops.h"

#include <benchmark/benchmark.h>
#include <unicode/ucasemap.h>
#include <unicode/ustring.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

// Builds two texts from fixed word lists, then times the same conversion by the library and by ICU
// on each. Every iteration allocates its output, converts into it and releases it, so allocation
// is part of the figure on both sides. Case conversion reports input bytes and UTF-16 conversion
// reports input code units, so the two kinds of rate do not compare directly.
constexpr size_t SIZE = 1 << 16;

std::string make_text(const std::vector<const char*>& words) {
  // The fixed seed repeats the same text in every run. The size is tested only between sentences,
  // so the text ends on a whole one and may pass SIZE: at 65535 bytes one more sentence is added.
  std::mt19937 rng(3);
  std::string s;
  while (s.size() < SIZE) {
    // A sentence has 5 to 14 words. The list must not be empty, since its size is the divisor.
    for (int w = 5 + rng() % 10; w > 0; --w) s += words[rng() % words.size()], s += ' ';
    s += ". ";
  }
  return s;
}

const std::string& ascii() {
  static const std::string s = make_text({"The", "quick", "Brown", "FOX", "jumps", "over", "a", "Lazy", "dog"});
  return s;
}
const std::string& greek() {
  // The first word ends in U+03A3 with a space after it, so lowercasing has to look at the
  // neighbouring characters to choose the final form U+03C2.
  static const std::string s =
      make_text({"\u039f\u0394\u039f\u03a3", "\u03ba\u03b1\u03b9", "\u0391\u0398\u0397\u039d\u0391",
                 "\u041f\u0440\u0438\u0432\u0435\u0442", "\u041c\u0418\u0420", "\u0442\u0435\u043a\u0441\u0442"});
  return s;
}

vrel::Str view(const std::string& s) { return vrel::Str::from_raw_parts(s.data(), s.size()); }

template <bool LOWER>
void vrel_case(benchmark::State& st, const std::string& in) {
  for (auto _ : st) {
    vrel::String out = LOWER ? vrel::str::to_lowercase(view(in)) : vrel::str::to_uppercase(view(in));
    benchmark::DoNotOptimize(out.as_ptr());
  }
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * in.size()));
}

template <bool LOWER>
void icu_case(benchmark::State& st, const std::string& in) {
  UErrorCode err = U_ZERO_ERROR;
  // Opened once and reused, so that its set-up stays out of the timed loop.
  UCaseMap* map = ucasemap_open("", 0, &err);
  for (auto _ : st) {
    // Start at the input size, as the library does; grow and redo when the text got longer.
    int32_t cap = static_cast<int32_t>(in.size());
    char* out = static_cast<char*>(std::malloc(static_cast<size_t>(cap)));
    err = U_ZERO_ERROR;
    int32_t n = LOWER ? ucasemap_utf8ToLower(map, out, cap, in.data(), static_cast<int32_t>(in.size()), &err)
                      : ucasemap_utf8ToUpper(map, out, cap, in.data(), static_cast<int32_t>(in.size()), &err);
    // On overflow ICU still returns the full length needed, so one retry with n bytes is enough.
    // Output of exactly cap bytes only sets a warning about the missing terminator and needs no
    // retry.
    if (err == U_BUFFER_OVERFLOW_ERROR) {
      out = static_cast<char*>(std::realloc(out, static_cast<size_t>(n)));
      // ICU functions return at once when err already holds a failure, so without this reset the
      // retry would write nothing.
      err = U_ZERO_ERROR;
      n = LOWER ? ucasemap_utf8ToLower(map, out, n, in.data(), static_cast<int32_t>(in.size()), &err)
                : ucasemap_utf8ToUpper(map, out, n, in.data(), static_cast<int32_t>(in.size()), &err);
    }
    benchmark::DoNotOptimize(out);
    std::free(out);
  }
  ucasemap_close(map);
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * in.size()));
}

void vrel_lower(benchmark::State& st, const std::string& in) { vrel_case<true>(st, in); }
void vrel_upper(benchmark::State& st, const std::string& in) { vrel_case<false>(st, in); }
void icu_lower(benchmark::State& st, const std::string& in) { icu_case<true>(st, in); }
void icu_upper(benchmark::State& st, const std::string& in) { icu_case<false>(st, in); }

std::vector<char16_t> utf16_of(const std::string& s) {
  std::vector<char16_t> u;
  for (vrel::u16 x : view(s).encode_utf16()) u.push_back(x);
  return u;
}

void vrel_from_utf16(benchmark::State& st, const std::string& text) {
  const std::vector<char16_t> u = utf16_of(text);
  const vrel::Slice<vrel::u16> in(reinterpret_cast<const vrel::u16*>(u.data()), u.size());
  for (auto _ : st) {
    auto r = vrel::String::from_utf16(in);
    // The check can be skipped because the units come from encoding well-formed text, so no
    // surrogate is unpaired.
    benchmark::DoNotOptimize(r.unwrap_unchecked().as_ptr());
  }
  st.SetItemsProcessed(static_cast<int64_t>(st.iterations() * u.size()));
}

void icu_from_utf16(benchmark::State& st, const std::string& text) {
  const std::vector<char16_t> u = utf16_of(text);
  for (auto _ : st) {
    // One byte per unit is enough for ASCII only. A six-letter Cyrillic word and its space are 7
    // units but 13 bytes, so the Greek text overflows and is converted twice in each iteration.
    int32_t cap = static_cast<int32_t>(u.size());
    char* out = static_cast<char*>(std::malloc(static_cast<size_t>(cap)));
    UErrorCode err = U_ZERO_ERROR;
    int32_t n = 0;
    u_strToUTF8(out, cap, &n, u.data(), static_cast<int32_t>(u.size()), &err);
    if (err == U_BUFFER_OVERFLOW_ERROR) {
      out = static_cast<char*>(std::realloc(out, static_cast<size_t>(n)));
      err = U_ZERO_ERROR;
      u_strToUTF8(out, n, &n, u.data(), static_cast<int32_t>(u.size()), &err);
    }
    benchmark::DoNotOptimize(out);
    std::free(out);
  }
  st.SetItemsProcessed(static_cast<int64_t>(st.iterations() * u.size()));
}

// The text argument is evaluated when the benchmark runs, ahead of its loop, so building the text
// is not timed.
BENCHMARK_CAPTURE(vrel_lower, ascii, ascii())->Name("BM_lower/vrel/ascii");
BENCHMARK_CAPTURE(icu_lower, ascii, ascii())->Name("BM_lower/icu/ascii");
BENCHMARK_CAPTURE(vrel_lower, greek, greek())->Name("BM_lower/vrel/greek");
BENCHMARK_CAPTURE(icu_lower, greek, greek())->Name("BM_lower/icu/greek");
BENCHMARK_CAPTURE(vrel_upper, ascii, ascii())->Name("BM_upper/vrel/ascii");
BENCHMARK_CAPTURE(icu_upper, ascii, ascii())->Name("BM_upper/icu/ascii");
BENCHMARK_CAPTURE(vrel_upper, greek, greek())->Name("BM_upper/vrel/greek");
BENCHMARK_CAPTURE(icu_upper, greek, greek())->Name("BM_upper/icu/greek");
BENCHMARK_CAPTURE(vrel_from_utf16, ascii, ascii())->Name("BM_from_utf16/vrel/ascii");
BENCHMARK_CAPTURE(icu_from_utf16, ascii, ascii())->Name("BM_from_utf16/icu/ascii");
BENCHMARK_CAPTURE(vrel_from_utf16, greek, greek())->Name("BM_from_utf16/vrel/greek");
BENCHMARK_CAPTURE(icu_from_utf16, greek, greek())->Name("BM_from_utf16/icu/greek");

}  // namespace

BENCHMARK_MAIN();
