// The shared collection of decimal texts with their correctly rounded f32 and f64 bits. Found
// under $VREL_TESTDATA or beside the repository; skipped when absent.
#include "vrel/core/num/dec2flt/dec2flt.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <string>
#include <vector>

using namespace vrel;

namespace {

// Runs every usable line of the .txt files in one directory through the float and double parsers
// and compares the resulting bits. The directory from the environment is tried first and the one
// beside the source tree second; the first that opens wins, and an empty result makes the test
// skip.
std::string find_dir() {
  std::vector<std::string> roots;
  if (const char* env = std::getenv("VREL_TESTDATA")) roots.push_back(env);
  roots.push_back(VREL_SOURCE_DIR "/../shared/testdata");
  for (const std::string& r : roots) {
    std::string d = r + "/parse-number-fxx";
    if (DIR* h = opendir(d.c_str())) {
      closedir(h);
      return d;
    }
  }
  return "";
}

TEST(Dec2FltTestdata, EveryCaseMatches) {
  const std::string dir = find_dir();
  if (dir.empty()) GTEST_SKIP() << "parse-number-fxx test data not found (set VREL_TESTDATA)";
  DIR* h = opendir(dir.c_str());
  std::vector<std::string> files;
  while (dirent* e = readdir(h)) {
    std::string n = e->d_name;
    if (n.size() > 4 && n.substr(n.size() - 4) == ".txt") files.push_back(dir + "/" + n);
  }
  closedir(h);
  size_t cases = 0, failures = 0;
  for (const std::string& f : files) {
    std::ifstream in(f);
    std::string line;
    while (std::getline(in, line)) {
      // "<f16 hex> <f32 hex> <f64 hex> <text>"
      size_t a = line.find(' '), b = line.find(' ', a + 1), c = line.find(' ', b + 1);
      if (a == std::string::npos || b == std::string::npos || c == std::string::npos) continue;
      const u32 want32 = static_cast<u32>(std::strtoul(line.substr(a + 1, b - a - 1).c_str(), nullptr, 16));
      const u64 want64 = std::strtoull(line.substr(b + 1, c - b - 1).c_str(), nullptr, 16);
      Str text = Str::from_raw_parts(line.data() + c + 1, line.size() - c - 1);
      auto r32 = text.parse<float>();
      auto r64 = text.parse<double>();
      ++cases;
      // Zero is also a legitimate expected pattern, so a failed parse has to be caught by is_err
      // below, not by the bits.
      u32 got32 = 0;
      u64 got64 = 0;
      if (r32.is_ok()) std::memcpy(&got32, &r32.unwrap_unchecked(), 4);
      if (r64.is_ok()) std::memcpy(&got64, &r64.unwrap_unchecked(), 8);
      if (r32.is_err() || r64.is_err() || got32 != want32 || got64 != want64) {
        // The first 20 mismatches are printed; later ones are just counted, and the check after
        // the loop reports the total.
        if (++failures <= 20) ADD_FAILURE() << f << ": " << line;
      }
    }
  }
  EXPECT_EQ(failures, 0u);
  // A floor on the count makes a truncated or unreadable collection fail instead of passing with
  // few cases.
  EXPECT_GE(cases, 52977u);
  std::printf("[ info ] %zu cases from %zu files\n", cases, files.size());
}

}  // namespace
