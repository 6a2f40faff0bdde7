// wordfreq: counts the lines, words and bytes of each file named on the command line, then
// lists the most frequent words over all of them.
//
//   wordfreq [-n COUNT] FILE...
//
// A word is a run of non-blank text with its leading and trailing punctuation taken off,
// compared in lower case ("The", "the" and "the," are one word). The list is ordered by count,
// most frequent first, and alphabetically among equal counts, so the output does not depend on
// the hash map's order. A file that cannot be read is reported on standard error and skipped;
// the exit code is then 1.
#include "vrel/vrel.h"

namespace {

using namespace vrel;

struct FileCounts {
  u64 lines = 0, words = 0, bytes = 0;
};

// Reads `path` line by line, adding each word to `freq`.
io::Result<FileCounts> count_file(const OsString& path, collections::HashMap<String, u64>& freq) {
  io::BufReader in(VREL_TRY(fs::File::open(path)));
  FileCounts c;
  String line;
  while (usize n = VREL_TRY(in.read_line(line))) {
    c.bytes += n;
    c.lines += 1;
    for (Str raw : line.as_str().split_whitespace()) {
      c.words += 1;
      Str word = raw.trim_matches([](char32_t ch) { return !char_::is_alphanumeric(ch); });
      if (!word.is_empty()) freq.entry(str::to_lowercase(word)).or_insert(0) += 1;
    }
    line.clear();
  }
  return Ok(c);
}

int usage() {
  eprintln<"usage: wordfreq [-n COUNT] FILE...">();
  return 2;
}

int run() {
  env::ArgsOs args = env::args_os();
  args.next();  // the program's own name
  usize top = 10;
  Vec<OsString> files;
  while (Option<OsString> a = args.next()) {
    if (a->as_os_str() == OsStr("-n")) {
      Option<OsString> n = args.next();
      Option<Str> text = n ? n->as_os_str().to_str() : None;
      Result<usize, num::ParseIntError> parsed = text ? text->parse<usize>() : Str("").parse<usize>();
      if (parsed.is_err()) return usage();
      top = parsed.unwrap();
    } else {
      files.push(std::move(*a));
    }
  }
  if (files.is_empty()) return usage();

  collections::HashMap<String, u64> freq;
  FileCounts total;
  int status = 0;
  println<"{:>7} {:>7} {:>8}  file">("lines", "words", "bytes");
  for (const OsString& f : files) {
    io::Result<FileCounts> r = count_file(f, freq);
    if (r.is_err()) {
      eprintln<"wordfreq: {}: {}">(Path(f).display(), r.unwrap_err_unchecked());
      status = 1;
      continue;
    }
    const FileCounts& c = r.unwrap();
    println<"{:>7} {:>7} {:>8}  {}">(c.lines, c.words, c.bytes, Path(f).display());
    total.lines += c.lines;
    total.words += c.words;
    total.bytes += c.bytes;
  }
  println<"{:>7} {:>7} {:>8}  total">(total.lines, total.words, total.bytes);

  // Most frequent first; equal counts alphabetically.
  Vec<std::pair<Str, u64>> ranked;
  for (auto [word, count] : freq) ranked.push({word.as_str(), count});
  slice::sort_by(ranked, [](const auto& a, const auto& b) {
    if (a.second != b.second) return b.second <=> a.second;
    return a.first <=> b.first;
  });
  println<"\n{} distinct words; the {} most frequent:">(ranked.len(), top < ranked.len() ? top : ranked.len());
  for (usize i = 0; i < ranked.len() && i < top; ++i) println<"{:>7}  {}">(ranked[i].second, ranked[i].first);
  return status;
}

}  // namespace

int main(int argc, char** argv) { return rt::start(argc, argv, run); }
