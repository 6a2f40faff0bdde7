// The I/O guide's examples: readers and writers, buffering, formatted writes, errors, stdout.
#include "vrel/vrel.h"

using namespace vrel;

// begin-example: lines
// Sums the numbers on each line of any buffered reader; a line that is no number is an error.
io::Result<i64> sum_lines(io::BufRead& in) {
  i64 total = 0;
  String line;
  while (VREL_TRY(in.read_line(line)) != 0) {
    Str text = line.as_str().trim();
    Result<i64, num::ParseIntError> n = text.parse<i64>();
    if (n.is_err()) return Err(io::Error::new_(io::ErrorKind::InvalidData, format<"not a number: {:?}">(text)));
    total += n.unwrap();
    line.clear();
  }
  return Ok(total);
}
// end-example: lines

io::Result<Unit> run_io() {
  // begin-example: readers
  io::BufReader good(io::Cursor<Str>("1\n2\n 39 \n"));   // any reader: a file, a socket, memory
  println<"sum: {:?}">(sum_lines(good));
  io::BufReader bad(io::Cursor<Str>("1\ntwo\n"));
  if (io::Result<i64> r = sum_lines(bad); r.is_err())
    println<"error: {} (kind {:?})">(r.unwrap_err(), r.unwrap_err().kind());

  for (const io::Result<String>& line : io::lines(io::BufReader(io::Cursor<Str>("alpha\r\nbeta\n")))) println<"line {:?}">(line);

  u8 header[4];
  io::Cursor<Str> short_input("ab");
  println<"{}">(short_input.read_exact(SliceMut<u8>(header)).unwrap_err());
  // end-example: readers

  // begin-example: writers
  Vec<u8> report;
  {
    io::BufWriter w(io::VecWriter{report});   // collects small writes, sends them on in blocks
    for (int i = 1; i <= 3; ++i) VREL_TRY(io::write<"row {}: {:>4}\n">(w, i, i * i * 100));
    VREL_TRY(w.flush());
  }
  io::Cursor<Str> tail("-- end --\n");
  io::VecWriter sink(report);
  println<"copied {} bytes">(VREL_TRY(io::copy(tail, sink)));
  // Standard output, locked once for several writes that must stay together.
  io::StdoutLock out = io::stdout().lock();
  VREL_TRY(out.write_all(report.as_slice()));
  // end-example: writers
  return Ok();
}

int run() {
  io::Result<Unit> r = run_io();
  if (r.is_err()) {
    eprintln<"error: {}">(r.unwrap_err());
    return 1;
  }
  return 0;
}

int main(int argc, char** argv) { return vrel::rt::start(argc, argv, run); }
