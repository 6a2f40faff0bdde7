// Expecting a panic: the statement must panic with exactly `message` (reported on standard
// error as "panicked at '<message>', <location>") and end the process it runs in, which is a
// child forked by the death-test machinery.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace vrel_test {

inline std::string regex_escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) out += '\\';
    out += c;
  }
  return out;
}

inline std::string panic_regex(const std::string& message) {
  return "panicked at '" + regex_escape(message) + "', ";
}

}  // namespace vrel_test

#define VREL_EXPECT_PANIC(stmt, message) \
  EXPECT_DEATH({ stmt; }, ::vrel_test::panic_regex(message))
