// The image cache over this process's own images: four parsed images kept, most recently used
// first; a fifth pushes the oldest out, and going back to it parses it again.
#include "vrel/system/backtrace/internal/cache.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace vrel::backtrace::backtrace_internal;

TEST(Cache, KeepsTheFourMostRecentlyUsedImages) {
  vrel::Vec<Library> all = native_libraries();
  ASSERT_GE(all.len(), 5u) << "this test needs five loaded images";
  // Five images that can be parsed, and an address inside each (its first segment's start).
  std::vector<vrel::usize> picked;
  std::vector<vrel::u64> addrs;
  for (vrel::usize i = 0; i < all.len() && picked.size() < 5; ++i) {
    if (all[i].segments.is_empty() || !Mapping::open_image(all[i].name.as_slice())) continue;
    picked.push_back(i);
    addrs.push_back(all[i].bias + all[i].segments[0].stated_virtual_memory_address);
  }
  ASSERT_EQ(picked.size(), 5u);
  Cache c(std::move(all));
  auto cached = [&] {
    std::vector<vrel::usize> v;
    for (vrel::usize i : c.cached()) v.push_back(i);
    return v;
  };
  auto use = [&](int k) { (void)c.resolve(addrs[k], [](const Found&) {}); };

  for (int k = 0; k < 5; ++k) use(k);
  EXPECT_EQ(c.built(), 5u);
  EXPECT_EQ(cached(), (std::vector<vrel::usize>{picked[4], picked[3], picked[2], picked[1]}));

  // A hit moves the image to the front and parses nothing.
  use(2);
  EXPECT_EQ(c.built(), 5u);
  EXPECT_EQ(cached(), (std::vector<vrel::usize>{picked[2], picked[4], picked[3], picked[1]}));

  // The first image was pushed out: it is parsed again, and the least recently used one goes.
  use(0);
  EXPECT_EQ(c.built(), 6u);
  EXPECT_EQ(cached(), (std::vector<vrel::usize>{picked[0], picked[2], picked[4], picked[3]}));
}

TEST(Cache, AddressOutsideEveryImageFindsNothing) {
  Cache c(native_libraries());
  int calls = 0;
  EXPECT_EQ(c.resolve(0, [&](const Found&) { ++calls; }), 0u);
  EXPECT_EQ(c.resolve(~vrel::u64{0} - 16, [&](const Found&) { ++calls; }), 0u);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(c.built(), 0u);
}

TEST(Cache, ImageThatCannotBeParsedIsTriedAgain) {
  vrel::Vec<Library> libs;
  Library gone;
  gone.name = vrel::Vec<vrel::u8>::from_slice(vrel::Str("/nonexistent/libgone.so").as_bytes());
  gone.segments.push(LibrarySegment{0x1000, 0x1000});
  gone.bias = 0x7000'0000;
  libs.push(std::move(gone));
  Cache c(std::move(libs));
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(c.resolve(0x7000'1800, [](const Found&) {}), 0u);
    EXPECT_EQ(c.built(), 0u);
    EXPECT_TRUE(c.cached().is_empty());
  }
}

TEST(Cache, LibraryListStartsWithThisProgram) {
  vrel::Vec<Library> libs = native_libraries();
  ASSERT_FALSE(libs.is_empty());
  // The first image owns this function's code, at bias + stated address.
  const vrel::u64 here = reinterpret_cast<vrel::u64>(&native_libraries);
  bool owns = false;
  for (const LibrarySegment& s : libs[0].segments) {
    const vrel::u64 start = libs[0].bias + s.stated_virtual_memory_address;
    owns |= start <= here && here < start + s.len;
  }
  EXPECT_TRUE(owns);
  // No image without a file: every name is a path.
  for (const Library& l : libs) {
    ASSERT_FALSE(l.name.is_empty());
    EXPECT_EQ(l.name[0], '/');
  }
}

}  // namespace
