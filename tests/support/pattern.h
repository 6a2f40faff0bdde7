// A reproducible byte stream, for tests that move much data between processes and check that
// every byte arrived in order: the writer produces it, the reader produces it again and
// compares.
//
//   vrel_test::Pattern p(1);   unsigned char buf[4096];   p.fill(buf, sizeof buf);
//   vrel_test::Checksum c;   c.add(buf, sizeof buf);   c.value();
#pragma once

#include <cstddef>
#include <cstdint>

namespace vrel_test {

// xorshift64*, eight bytes per step; streams with different seeds differ.
class Pattern {
 public:
  explicit Pattern(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}
  void fill(unsigned char* p, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      if (left_ == 0) {
        state_ ^= state_ >> 12;
        state_ ^= state_ << 25;
        state_ ^= state_ >> 27;
        word_ = state_ * 0x2545F4914F6CDD1Dull;
        left_ = 8;
      }
      p[i] = static_cast<unsigned char>(word_);
      word_ >>= 8;
      --left_;
    }
  }

 private:
  uint64_t state_;
  uint64_t word_ = 0;
  int left_ = 0;
};

// FNV-1a over 64 bits: order matters, so a reordered or missing byte changes it.
class Checksum {
 public:
  void add(const unsigned char* p, size_t n) {
    for (size_t i = 0; i < n; ++i) h_ = (h_ ^ p[i]) * 0x100000001B3ull;
    len_ += n;
  }
  uint64_t value() const { return h_; }
  uint64_t len() const { return len_; }

 private:
  uint64_t h_ = 0xCBF29CE484222325ull;
  uint64_t len_ = 0;
};

// The sizes the writer cycles through, from single bytes to several pipe buffers.
inline size_t chunk_size(size_t i) {
  static constexpr size_t SIZES[] = {1, 4096, 7, 65536, 100003, 512, 262144, 3, 31337, 131072};
  return SIZES[i % (sizeof SIZES / sizeof SIZES[0])];
}

}  // namespace vrel_test
