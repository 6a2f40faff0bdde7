/*
 * Checks three trivial streams: one that is at its end from the start, one that yields the same
 * byte without end, and one that accepts input and keeps nothing. Each is driven directly, then
 * printed in its debug form.
 */
#include "tests/support/panic.h"
#include "tests/support/sink.h"
#include "tests/system/io/scripted_streams.h"
#include "vrel/system/io/adapters.h"
#include "vrel/system/io/null_streams.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

using namespace vrel;
using namespace io_test;
using io::ErrorKind;
using vrel_test::show;

namespace {

TEST(NullStreams, EmptyRepeatSink) {
  io::Empty e = io::empty();
  u8 buf[5] = {};
  EXPECT_EQ(e.read(SliceMut<u8>(buf, 5)).unwrap(), 0u);
  EXPECT_TRUE(e.fill_buf().unwrap().is_empty());
  // A seek to 100 past the end still lands on 0.
  EXPECT_EQ(e.seek(io::SeekFrom::end(100)).unwrap(), 0u);
  EXPECT_EQ(e.stream_position().unwrap(), 0u);

  io::Repeat r = io::repeat('z');
  EXPECT_EQ(r.read(SliceMut<u8>(buf, 5)).unwrap(), 5u);
  EXPECT_EQ(vrel_test::str(Slice<u8>(buf, 5)), "zzzzz");
  // Repeat never ends, so read_to_end needs the limit of 3 to return.
  auto first3 = io::take(r, 3);
  Vec<u8> v;
  EXPECT_EQ(first3.read_to_end(v).unwrap(), 3u);
  EXPECT_EQ(vrel_test::str(v), "zzz");

  io::Sink s = io::sink();
  EXPECT_EQ(s.write(B("abc")).unwrap(), 3u);
  const std::string a = "ab", b = "cde";
  io::IoSlice parts[] = {io::IoSlice(B(a)), io::IoSlice(B(b))};
  EXPECT_EQ(s.write_vectored(Slice<io::IoSlice>(parts, 2)).unwrap(), 5u);

  EXPECT_EQ(show<"{:?}">(e), "Empty { .. }");
  EXPECT_EQ(show<"{:?}">(r), "Repeat { .. }");
  EXPECT_EQ(show<"{:?}">(s), "Sink { .. }");
}

}  // namespace
