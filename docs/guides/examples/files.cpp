// The files-and-paths guide's examples: whole files, open files, directories, path grammar.
// (The test runs it in a fresh temporary directory, so the relative paths land there.)
#include "vrel/vrel.h"

using namespace vrel;

io::Result<Unit> run_files() {
  // begin-example: whole
  VREL_TRY(fs::create_dir_all("notes/2026"));
  VREL_TRY(fs::write("notes/2026/todo.txt", Str("buy milk\nfix bug\n").as_bytes()));
  String todo = VREL_TRY(fs::read_to_string("notes/2026/todo.txt"));
  println<"{:?} ({} bytes on disk)">(todo, VREL_TRY(fs::metadata("notes/2026/todo.txt")).len());
  io::Result<String> missing = fs::read_to_string("notes/nope.txt");
  println<"{} / {:?}">(missing.unwrap_err(), missing.unwrap_err().kind());
  // end-example: whole

  // begin-example: open
  {
    fs::File log = VREL_TRY(fs::File::options().append(true).create(true).open("notes/log.txt"));
    for (int i = 1; i <= 3; ++i) VREL_TRY(io::write<"entry {}\n">(log, i));
  }  // closed here
  io::BufReader in(VREL_TRY(fs::File::open("notes/log.txt")));
  String last;
  auto lines = io::lines(in);
  while (Option<io::Result<String>> line = lines.next()) last = VREL_TRY(std::move(*line));
  println<"last line: {}">(last);
  VREL_TRY(fs::rename("notes/log.txt", "notes/2026/log.txt"));
  // end-example: open

  // begin-example: dirs
  Vec<String> names;
  for (io::Result<fs::DirEntry>& e : VREL_TRY(fs::read_dir("notes/2026"))) {
    fs::DirEntry entry = VREL_TRY(std::move(e));
    names.push(format<"{}{}">(Path(entry.file_name()).display(), VREL_TRY(entry.file_type()).is_dir() ? Str("/") : Str("")));
  }
  slice::sort(names);   // directories list in the file system's own order
  println<"notes/2026: {:?}">(names);
  VREL_TRY(fs::remove_dir_all("notes"));
  println<"gone: {}">(!Path("notes").exists());
  // end-example: dirs

  // begin-example: paths
  PathBuf p = PathBuf::from("/srv/app");
  p.push("data/report.tar.gz");
  println<"{} | parent {:?} | name {:?} | stem {:?} | ext {:?}">(p.display(), p->parent(), p->file_name(),
                                                                 p->file_stem(), p->extension());
  p.set_extension("zip");
  println<"{} | {}">(p.display(), Path("docs").join("guides/io.md").display());
  println<"{:?}">(Vec<path::Component>::collect(Path("/a/./b//../c/").components()));
  println<"relative: {}, same: {}">(Path("a/b").is_relative(), Path("a//b/") == Path("a/b"));
  // end-example: paths
  return Ok();
}

int run() {
  io::Result<Unit> r = run_files();
  if (r.is_err()) {
    eprintln<"error: {}">(r.unwrap_err());
    return 1;
  }
  return 0;
}

int main(int argc, char** argv) { return vrel::rt::start(argc, argv, run); }
