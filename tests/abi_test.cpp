// The C view of the shared layouts matches the library's own types. (The entry points have one
// declaration, the C view's, which the library's C++ headers include; the build compiles the
// view as C too.)
#include "vrel/abi.h"
#include "vrel/vrel.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <bit>

using namespace vrel;

static_assert(sizeof(vrel_str) == sizeof(Str));
static_assert(sizeof(vrel_location) == sizeof(Location));
static_assert(sizeof(vrel_argument_v1) == sizeof(fmt::ArgumentV1));
static_assert(offsetof(vrel_argument_v1, fmt_fn) == offsetof(fmt::ArgumentV1, fmt_fn));
static_assert(sizeof(vrel_count_spec) == sizeof(fmt::CountSpec));
static_assert(sizeof(vrel_argument_spec) == sizeof(fmt::ArgumentSpec));
static_assert(offsetof(vrel_argument_spec, precision) == offsetof(fmt::ArgumentSpec, precision));
static_assert(offsetof(vrel_argument_spec, width) == offsetof(fmt::ArgumentSpec, width));
static_assert(offsetof(vrel_argument_spec, fill) == offsetof(fmt::ArgumentSpec, fill));
static_assert(offsetof(vrel_argument_spec, flags) == offsetof(fmt::ArgumentSpec, flags));
static_assert(offsetof(vrel_argument_spec, align) == offsetof(fmt::ArgumentSpec, align));
static_assert(sizeof(vrel_arguments) == sizeof(fmt::Arguments));
static_assert(sizeof(vrel_fmt_result) == sizeof(fmt::Result));
static_assert(std::is_trivially_copyable_v<fmt::Result>);

// The constants of the C view and of the C++ types, pair by pair: flag masks against bit
// indices, the alignment byte against both alignment enumerations, the count tags.
static_assert(VREL_FLAG_SIGN_PLUS == 1u << static_cast<unsigned>(fmt::FLAG_SIGN_PLUS));
static_assert(VREL_FLAG_SIGN_MINUS == 1u << static_cast<unsigned>(fmt::FLAG_SIGN_MINUS));
static_assert(VREL_FLAG_ALTERNATE == 1u << static_cast<unsigned>(fmt::FLAG_ALTERNATE));
static_assert(VREL_FLAG_SIGN_AWARE_ZERO_PAD == 1u << static_cast<unsigned>(fmt::FLAG_SIGN_AWARE_ZERO_PAD));
static_assert(VREL_FLAG_DEBUG_LOWER_HEX == 1u << static_cast<unsigned>(fmt::FLAG_DEBUG_LOWER_HEX));
static_assert(VREL_FLAG_DEBUG_UPPER_HEX == 1u << static_cast<unsigned>(fmt::FLAG_DEBUG_UPPER_HEX));
static_assert(VREL_ALIGN_LEFT == static_cast<int>(fmt::ALIGN_LEFT) &&
              VREL_ALIGN_LEFT == static_cast<int>(fmt::Alignment::Left));
static_assert(VREL_ALIGN_RIGHT == static_cast<int>(fmt::ALIGN_RIGHT) &&
              VREL_ALIGN_RIGHT == static_cast<int>(fmt::Alignment::Right));
static_assert(VREL_ALIGN_CENTER == static_cast<int>(fmt::ALIGN_CENTER) &&
              VREL_ALIGN_CENTER == static_cast<int>(fmt::Alignment::Center));
static_assert(VREL_ALIGN_UNKNOWN == static_cast<int>(fmt::ALIGN_UNKNOWN));
static_assert(VREL_COUNT_IS == static_cast<int>(fmt::CountSpec::Is) &&
              VREL_COUNT_PARAM == static_cast<int>(fmt::CountSpec::Param) &&
              VREL_COUNT_IMPLIED == static_cast<int>(fmt::CountSpec::Implied));

namespace {

// A request assembled through the C view renders through the engine.
TEST(Abi, RequestBuiltAsCData) {
  static const vrel_str pieces[] = {{reinterpret_cast<const uint8_t*>("n = "), 4},
                                    {reinterpret_cast<const uint8_t*>("!"), 1}};
  static const vrel_argument_spec specs[] = {
      {0, {VREL_COUNT_IMPLIED, 0}, {VREL_COUNT_IS, 4}, U'.', VREL_FLAG_SIGN_PLUS, VREL_ALIGN_LEFT}};
  const int n = 7;
  const vrel_argument_v1 args[] = {
      {&n, reinterpret_cast<vrel_fmt_result (*)(const void*, vrel_formatter*)>(
               reinterpret_cast<void (*)()>(&fmt::erased<fmt::Display, int>))}};
  const vrel_arguments c_args = {pieces, 2, specs, 1, args, 1};
  const fmt::Arguments a = std::bit_cast<fmt::Arguments>(c_args);
  fmt::FixedBuf<32> buf;
  ASSERT_TRUE(fmt::write(buf, a).is_ok());
  EXPECT_EQ(std::string(buf.as_str().data(), buf.as_str().len()), "n = +7..!");
}

}  // namespace
