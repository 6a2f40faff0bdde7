// Scripted streams for the I/O tests: readers and writers that play a fixed sequence of data
// and failures, and remember how they were called.
#pragma once

#include "vrel/system/io/buf_read.h"
#include "vrel/system/io/error.h"
#include "vrel/system/io/io_slice.h"
#include "vrel/system/io/read.h"
#include "vrel/system/io/write.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace io_test {

using namespace vrel;

inline Slice<u8> B(const std::string& s) { return Slice<u8>(reinterpret_cast<const u8*>(s.data()), s.size()); }

// One step of a scripted stream: some bytes, or a failure.
struct Step {
  std::string bytes;
  int os_error = 0;  // nonzero: fail with this error number
  static Step data(std::string b) { return Step{std::move(b), 0}; }
  static Step fail(int code) { return Step{"", code}; }
};

// A reader that plays a script, one step per call (a data step longer than the range offered
// is split), then reports the end. Remembers every range it was offered.
struct ScriptedReader final : io::Read {
  std::deque<Step> steps;
  std::vector<size_t> offered;
  bool saw_nonzero_spare = false;
  bool lie = false;  // claim one byte more than offered

  explicit ScriptedReader(std::vector<Step> s) : steps(s.begin(), s.end()) {}

  io::Result<usize> read(SliceMut<u8> buf) override {
    offered.push_back(buf.len());
    for (usize i = 0; i < buf.len(); ++i) saw_nonzero_spare |= buf.data()[i] != 0;
    if (lie) return Ok(buf.len() + 1);
    if (steps.empty()) return Ok(usize{0});
    Step& s = steps.front();
    if (s.os_error != 0) {
      int code = s.os_error;
      steps.pop_front();
      return Err(io::Error::from_raw_os_error(code));
    }
    usize n = std::min(buf.len(), s.bytes.size());
    std::memcpy(buf.data(), s.bytes.data(), n);
    s.bytes.erase(0, n);
    if (s.bytes.empty()) steps.pop_front();
    return Ok(n);
  }
};

// A buffered reader over a script: each step is one refill.
struct ScriptedBufReader final : io::BufRead {
  std::deque<Step> steps;
  std::string current;
  int fills = 0;

  explicit ScriptedBufReader(std::vector<Step> s) : steps(s.begin(), s.end()) {}

  io::Result<usize> read(SliceMut<u8> buf) override {
    Slice<u8> a = VREL_TRY(fill_buf());
    usize n = std::min(a.len(), buf.len());
    std::memcpy(buf.data(), a.data(), n);
    consume(n);
    return Ok(n);
  }
  io::Result<Slice<u8>> fill_buf() override {
    ++fills;
    if (current.empty() && !steps.empty()) {
      Step s = steps.front();
      steps.pop_front();
      if (s.os_error != 0) return Err(io::Error::from_raw_os_error(s.os_error));
      current = s.bytes;
    }
    return Ok(B(current));
  }
  void consume(usize amt) override { current.erase(0, amt); }
};

// A writer that takes at most `per_call` bytes a call until `capacity` is used up, then takes
// nothing; optional failures before given calls.
struct LimitedWriter final : io::Write {
  std::string out;
  size_t per_call = SIZE_MAX;
  size_t capacity = SIZE_MAX;
  std::deque<int> failures;  // error numbers for the next calls (0: no failure)
  int calls = 0;
  bool vectored = false;

  io::Result<usize> write(Slice<u8> buf) override {
    ++calls;
    if (!failures.empty()) {
      int f = failures.front();
      failures.pop_front();
      if (f != 0) return Err(io::Error::from_raw_os_error(f));
    }
    usize n = std::min({buf.len(), per_call, capacity - out.size()});
    out.append(reinterpret_cast<const char*>(buf.data()), n);
    return Ok(n);
  }
  io::Result<usize> write_vectored(Slice<io::IoSlice> bufs) override {
    if (!vectored) return io::Write::write_vectored(bufs);
    ++calls;
    usize budget = std::min(per_call, capacity - out.size()), total = 0;
    for (const io::IoSlice& b : bufs) {
      usize n = std::min(b.len(), budget - total);
      out.append(reinterpret_cast<const char*>(b.data()), n);
      total += n;
    }
    return Ok(total);
  }
  bool is_write_vectored() const override { return vectored; }
  io::Result<Unit> flush() override { return Ok(); }
};

}  // namespace io_test
