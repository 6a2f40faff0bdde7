// Runs a fuzz target over saved inputs without libFuzzer: every file named on the command line,
// or every file in a directory named there. A target that finds a fault aborts, failing the run.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

static int run_file(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    std::fprintf(stderr, "replay: cannot open %s\n", path.c_str());
    return 1;
  }
  std::vector<uint8_t> buf;
  uint8_t chunk[4096];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) buf.insert(buf.end(), chunk, chunk + n);
  std::fclose(f);
  LLVMFuzzerTestOneInput(buf.data(), buf.size());
  return 0;
}

int main(int argc, char** argv) {
  int files = 0, status = 0;
  for (int i = 1; i < argc; ++i) {
    struct stat st;
    if (stat(argv[i], &st) != 0) continue;  // a target without a corpus yet
    if (S_ISDIR(st.st_mode)) {
      DIR* d = opendir(argv[i]);
      while (struct dirent* e = d ? readdir(d) : nullptr) {
        if (e->d_name[0] == '.') continue;
        status |= run_file(std::string(argv[i]) + "/" + e->d_name);
        ++files;
      }
      if (d) closedir(d);
    } else {
      status |= run_file(argv[i]);
      ++files;
    }
  }
  std::printf("replay: %d inputs\n", files);
  return status;
}
