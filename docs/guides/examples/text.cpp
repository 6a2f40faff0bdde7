// The text guide's examples: borrowed and owned UTF-8 text, searching, splitting, case, bytes.
#include "vrel/vrel.h"

int run() {
  using namespace vrel;
  // begin-example: str
  // `Str` borrows UTF-8 text; lengths and offsets count bytes, `chars` walks characters.
  Str s = "naïve café";
  println<"{} bytes, {} chars, first {:?}, last {:?}">(s.len(), s.chars().count(), s.chars().next(),
                                                        s.chars().next_back());
  println<"{:?} {:?} {:?}">(s.find(U'é'), s.get(0, 3), s.get(0, 4));  // 3 is inside 'ï'
  println<"{} {} {}">(s.starts_with("na"), s.contains("fé"), s.ends_with(U'e'));
  // end-example: str

  // begin-example: split
  Str line = "  key = some value ; other=2  ";
  for (Str item : line.split(U';')) {
    if (Option<std::pair<Str, Str>> kv = item.split_once(U'=')) println<"{:?} -> {:?}">(kv->first.trim(), kv->second.trim());
  }
  for (Str w : Str("one  two\tthree\n").split_whitespace()) print<"[{}]">(w);
  println<"">();
  println<"{:?}">(Str("xxhixx").trim_matches(U'x'));
  println<"{:?} {:?}">(Str("path/to/file.txt").rfind(U'/'), Vec<Str>::collect(Str("a,b,,c").split(U',')));
  // end-example: split

  // begin-example: string
  // `String` owns its text and grows.
  String owned = String::from("straße");
  owned.push_str(" & ");
  owned.push(U'Σ');
  println<"{} / {} / {}">(owned, owned.to_uppercase(), str::to_lowercase("ΟΔΟΣ"));
  println<"{}">(str::repeat("ab", 3));
  // end-example: string

  // begin-example: bytes
  // Bytes from outside are checked before they become text.
  Vec<u8> good = {'o', 'k', 0xC3, 0xA9};
  Vec<u8> bad = {'h', 'i', 0xFF, '!'};
  println<"{:?}">(String::from_utf8(std::move(good)));
  println<"{:?}">(str::from_utf8(bad.as_slice()));
  println<"{}">(String::from_utf8_lossy(bad.as_slice()).as_ref());
  println<"{} {} {}">(char_::is_alphabetic(U'ж'), char_::is_numeric(U'٣'), char_::is_whitespace(U'\u00A0'));
  // end-example: bytes
  return 0;
}

int main(int argc, char** argv) { return vrel::rt::start(argc, argv, run); }
