// No byte is lost or repeated by the buffered writers, whichever inner call goes wrong: a
// fixed mix of operations runs over an inner writer that fails (an error, taking nothing,
// `Interrupted`, or a panic) at one call index, for every index in turn. After the failing
// operation, what reached the inner writer followed by what is still buffered must be
// exactly what the successful operations accepted, then a prefix of the failed operation's
// data (nothing for `write` and `write_vectored`, whose error means "nothing taken").
#include "tests/support/panic.h"
#include "tests/system/io/buffered/streams.h"
#include "vrel/system/io/buffered/buf_writer.h"
#include "vrel/system/io/buffered/line_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vrel;
using buffered_test::Act;
using buffered_test::B;
using buffered_test::RecordingWriter;

namespace {

struct Op {
  char op;  // 'w' write, 'a' write_all, 'v' write_vectored ('|' between slices), 'f' flush
  std::string data;
};

const std::vector<Op> SCRIPT = {
    {'w', "abc"},
    {'w', "defghijkl"},
    {'a', "mn"},
    {'w', "op\nqr"},
    {'v', "st|u\nv|wx"},
    {'a', "line one\nline two\npartial"},
    {'w', "\n"},
    {'f', ""},
    {'v', "0123456789|abcdefghij"},
    {'w', "zz"},
    {'a', "0123456789abcdefghij\n"},
    {'v', "|\n|"},
    {'w', "a long line without any newline"},
    {'a', "x"},
    {'f', ""},
};

std::string joined(const Op& op) {
  std::string s;
  for (const std::string& p : buffered_test::split_slices(op.data)) s += p;
  return s;
}

// Runs `op`; returns whether it succeeded, with the count it reported (whole data for
// write_all).
template <class Wr>
bool run(Wr& w, const Op& op, size_t& taken) {
  taken = 0;
  if (op.op == 'w' || op.op == 'v') {
    io::Result<usize> r = Ok(usize{0});
    if (op.op == 'w') {
      r = w.write(B(op.data));
    } else {
      std::vector<std::string> parts = buffered_test::split_slices(op.data);
      std::vector<io::IoSlice> slices;
      for (const std::string& p : parts) slices.push_back(io::IoSlice(B(p)));
      r = w.write_vectored(Slice<io::IoSlice>(slices.data(), slices.size()));
    }
    if (r.is_err()) return false;
    taken = r.unwrap_unchecked();
    return true;
  }
  io::Result<Unit> r = op.op == 'a' ? w.write_all(B(op.data)) : w.flush();
  if (r.is_err()) return false;
  taken = joined(op).size();
  return true;
}

struct Config {
  size_t capacity;
  size_t per_call;  // the most an inner write takes
  bool vectored;
};

template <class Wr>
Wr make(size_t cap, RecordingWriter& inner) {
  return Wr(cap, inner);
}

// The calls a clean run makes.
template <class Wr>
size_t clean_calls(const Config& c) {
  RecordingWriter inner;
  inner.rest = Act::upto(c.per_call);
  inner.vectored = c.vectored;
  {
    Wr w = make<Wr>(c.capacity, inner);
    std::string accepted;
    for (const Op& op : SCRIPT) {
      size_t n;
      EXPECT_TRUE(run(w, op, n));
      accepted += joined(op).substr(0, n);
    }
    EXPECT_EQ(inner.out, accepted);
  }
  return inner.calls.size();
}

template <class Wr>
void inject(const Config& c, Act failure, const char* what) {
  const size_t total = clean_calls<Wr>(c);
  ASSERT_GE(total, 8u);
  for (size_t k = 0; k < total; ++k) {
    SCOPED_TRACE(std::string(what) + " at call " + std::to_string(k) + ", capacity " + std::to_string(c.capacity) +
                 ", per call " + std::to_string(c.per_call) + (c.vectored ? ", vectored" : ""));
    RecordingWriter inner;
    inner.rest = Act::upto(c.per_call);
    inner.vectored = c.vectored;
    inner.script.assign(k, Act::upto(c.per_call));
    inner.script.push_back(failure);
    std::string accepted;
    bool panicked = false;
    {
      Wr w = make<Wr>(c.capacity, inner);
      for (const Op& op : SCRIPT) {
        size_t n = 0;
        bool ok = false;
        if (failure.kind == Act::Panic) {
          vrel_test::Caught caught = vrel_test::catch_panic([&] { ok = run(w, op, n); });
          panicked = caught.panicked;
        } else {
          ok = run(w, op, n);
        }
        const std::string data = joined(op);
        if (ok) {
          accepted += data.substr(0, n);
          continue;
        }
        // inner + buffered = accepted + a prefix of this operation's data.
        const std::string now = inner.out + vrel_test::str(w.buffer());
        ASSERT_EQ(now.compare(0, accepted.size(), accepted), 0) << op.op << "'" << op.data << "'\n" << now;
        const std::string extra = now.substr(accepted.size());
        if (op.op == 'w' || op.op == 'v') {
          EXPECT_EQ(extra, "") << op.op << "'" << op.data << "'";
        }
        EXPECT_EQ(data.compare(0, extra.size(), extra), 0) << op.op << "'" << op.data << "': " << extra;
        accepted = now;
        if (panicked) break;
      }
      if (!panicked) {
        // Past the failure the writer carries on, and everything accepted arrives once, in order.
        ASSERT_TRUE(w.flush().is_ok());
        EXPECT_EQ(inner.out, accepted);
      }
    }
    if (panicked) {
      // What the panicking call may have taken is unknown: the release sends nothing more.
      EXPECT_TRUE(accepted.compare(0, inner.out.size(), inner.out) == 0);
      EXPECT_LE(inner.out.size(), accepted.size());
      EXPECT_EQ(inner.calls.size(), k + 1);
    }
  }
}

const Act FAILURES[] = {Act::fail(EIO), Act::upto(0), Act::fail(EINTR), Act::panic()};
const char* const FAILURE_NAMES[] = {"EIO", "taking nothing", "EINTR", "a panic"};

template <class Wr>
void inject_all(std::initializer_list<size_t> capacities) {
  for (size_t cap : capacities)
    for (size_t per_call : {SIZE_MAX, size_t{3}})
      for (bool vectored : {false, true})
        for (size_t f = 0; f < 4; ++f) inject<Wr>(Config{cap, per_call, vectored}, FAILURES[f], FAILURE_NAMES[f]);
}

TEST(FaultInjection, BufWriterLosesNothingAtAnyFailingCall) {
  inject_all<io::BufWriter<RecordingWriter&>>({0, 8, 16});
}

TEST(FaultInjection, LineWriterLosesNothingAtAnyFailingCall) {
  inject_all<io::LineWriter<RecordingWriter&>>({0, 8, 16, 1024});
}

}  // namespace
