// Inner streams for the buffered wrappers' tests: they record every call with its exact bytes
// and follow a per-call script (take all, take at most n, take nothing, fail, be interrupted,
// panic).
#pragma once

#include "tests/support/sink.h"
#include "vrel/core/panicking.h"
#include "vrel/system/io/error.h"
#include "vrel/system/io/io_slice.h"
#include "vrel/system/io/read.h"
#include "vrel/system/io/seek.h"
#include "vrel/system/io/write.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <string>
#include <type_traits>
#include <vector>

namespace buffered_test {

using namespace vrel;

inline Slice<u8> B(const std::string& s) { return Slice<u8>(reinterpret_cast<const u8*>(s.data()), s.size()); }

// What one call of an inner stream does.
struct Act {
  enum Kind { Take, Fail, Panic } kind = Take;
  size_t limit = SIZE_MAX;  // Take: at most this many bytes
  int code = 0;             // Fail: this error number

  static Act all() { return {}; }
  static Act upto(size_t n) { return {Take, n, 0}; }
  static Act fail(int code) { return {Fail, 0, code}; }
  static Act panic() { return {Panic, 0, 0}; }
};

// One call that reached an inner writer: "w" (write), "v" (write_vectored) or "f" (flush), and
// the bytes it was offered (all slices joined for "v").
struct Call {
  std::string op;
  std::string offered;
  bool operator==(const Call&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Call& c) { return os << c.op << "'" << c.offered << "'"; }

// A writer that records each call and plays `script` (one act per call; past its end, `rest`).
// What it takes goes to `out`.
struct RecordingWriter final : io::Write {
  std::deque<Act> script;
  Act rest = Act::all();
  bool vectored = false;
  std::vector<Call> calls;
  std::string out;

  Act next() {
    if (script.empty()) return rest;
    Act a = script.front();
    script.pop_front();
    return a;
  }
  io::Result<usize> take(const std::string& offered) {
    Act a = next();
    if (a.kind == Act::Panic) panicking::panic("inner writer panicked", Location{});
    if (a.kind == Act::Fail) return Err(io::Error::from_raw_os_error(a.code));
    size_t n = std::min(a.limit, offered.size());
    out.append(offered, 0, n);
    return Ok(n);
  }

  io::Result<usize> write(Slice<u8> buf) override {
    std::string s = vrel_test::str(buf);
    calls.push_back({"w", s});
    return take(s);
  }
  io::Result<usize> write_vectored(Slice<io::IoSlice> bufs) override {
    if (!vectored) return io::Write::write_vectored(bufs);
    std::string s;
    for (const io::IoSlice& b : bufs) s += vrel_test::str(b.as_slice());
    calls.push_back({"v", s});
    return take(s);
  }
  bool is_write_vectored() const override { return vectored; }
  // A flush plays its act too (any `Take` is success).
  io::Result<Unit> flush() override {
    calls.push_back({"f", ""});
    Act a = next();
    if (a.kind == Act::Panic) panicking::panic("inner writer panicked", Location{});
    if (a.kind == Act::Fail) return Err(io::Error::from_raw_os_error(a.code));
    return Ok();
  }
};

// A reader over `data` that records the length of every range it is offered and plays
// `script` (one act per read; `Take` limits the count); seekable, recording every seek.
struct RecordingReader final : io::Read, io::Seek {
  std::string data;
  size_t pos = 0;
  std::deque<Act> script;
  std::vector<size_t> offered;
  std::vector<io::SeekFrom> seeks;
  bool zeroing = false;
  bool saw_nonzero = false;
  bool lie = false;  // claim one byte more than offered

  explicit RecordingReader(std::string d) : data(std::move(d)) {}

  io::Result<usize> read(SliceMut<u8> buf) override {
    offered.push_back(buf.len());
    for (usize i = 0; i < buf.len(); ++i) saw_nonzero |= buf.data()[i] != 0;
    Act a = Act::all();
    if (!script.empty()) {
      a = script.front();
      script.pop_front();
    }
    if (a.kind == Act::Fail) return Err(io::Error::from_raw_os_error(a.code));
    if (lie) return Ok(buf.len() + 1);
    size_t n = std::min({a.limit, buf.len(), data.size() - std::min(pos, data.size())});
    if (n != 0) std::memcpy(buf.data(), data.data() + pos, n);
    pos += n;
    return Ok(n);
  }
  io::Initializer initializer() const override { return zeroing ? io::Initializer::zeroing() : io::Initializer::nop(); }

  io::Result<u64> seek(io::SeekFrom to) override {
    seeks.push_back(to);
    i64 base = 0, off = 0;
    switch (to.kind()) {
      case io::SeekFrom::Kind::Start: base = 0; off = static_cast<i64>(to.start_offset()); break;
      case io::SeekFrom::Kind::End: base = static_cast<i64>(data.size()); off = to.offset(); break;
      case io::SeekFrom::Kind::Current: base = static_cast<i64>(pos); off = to.offset(); break;
    }
    i64 target;
    if (__builtin_add_overflow(base, off, &target) || target < 0) return Err(io::Error::from_raw_os_error(EINVAL));
    pos = static_cast<size_t>(target);
    return Ok(static_cast<u64>(target));
  }
};

// One operation on a buffered writer and what it must do: op 'w' (write), 'a' (write_all),
// 'v' (write_vectored; the data's slices are separated by '|') or 'f' (flush); the inner calls
// it makes, in order; its result (the count, "ok", or "E:" and the error's kind); what is
// buffered afterwards. `acts` script those inner calls (default: each takes everything).
struct Step {
  char op;
  std::string data;
  std::vector<Call> calls;
  std::string result;
  std::string buffered;
  std::vector<Act> acts = {};
};

inline std::vector<std::string> split_slices(const std::string& data) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t bar = data.find('|', start);
    parts.push_back(data.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    if (bar == std::string::npos) return parts;
    start = bar + 1;
  }
}

template <class T>
std::string outcome(const io::Result<T>& r) {
  if (r.is_err()) return "E:" + vrel_test::show<"{:?}">(r.unwrap_err_unchecked().kind());
  if constexpr (std::is_same_v<T, Unit>) return "ok";
  else return std::to_string(r.unwrap_unchecked());
}

// Runs `steps` in order on `w` (a buffered writer over `inner`), checking each.
template <class Wr>
void run_steps(Wr& w, RecordingWriter& inner, const std::vector<Step>& steps) {
  for (size_t i = 0; i < steps.size(); ++i) {
    const Step& s = steps[i];
    inner.script.assign(s.acts.begin(), s.acts.end());
    const size_t before = inner.calls.size();
    std::string result;
    if (s.op == 'w') {
      result = outcome(w.write(B(s.data)));
    } else if (s.op == 'a') {
      result = outcome(w.write_all(B(s.data)));
    } else if (s.op == 'v') {
      std::vector<std::string> parts = split_slices(s.data);
      std::vector<io::IoSlice> slices;
      for (const std::string& p : parts) slices.push_back(io::IoSlice(B(p)));
      result = outcome(w.write_vectored(Slice<io::IoSlice>(slices.data(), slices.size())));
    } else {
      result = outcome(w.flush());
    }
    std::vector<Call> made(inner.calls.begin() + static_cast<std::ptrdiff_t>(before), inner.calls.end());
    EXPECT_EQ(made, s.calls) << "step " << i << " " << s.op << "'" << s.data << "'";
    EXPECT_EQ(result, s.result) << "step " << i << " " << s.op << "'" << s.data << "'";
    EXPECT_EQ(vrel_test::str(w.buffer()), s.buffered) << "step " << i << " " << s.op << "'" << s.data << "'";
  }
}

}  // namespace buffered_test
