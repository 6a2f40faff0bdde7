// The hash map driven by an operation script against std::unordered_map as the model. The
// first byte picks how the hashes are bent (honest SipHash, one tag for all, one start bucket
// for all, or one hash for all); then each operation is three bytes: what to do, a key from a
// small space, and an argument. Values are heap strings, so a lost or twice-destroyed entry
// shows up under the sanitizers; the contents and the table's structure are compared with the
// model every 32 operations and at the end.
#include "vrel/alloc/collections/hash/internal/check.h"
#include "vrel/alloc/collections/hash/map.h"
#include "vrel/alloc/string.h"
#include "vrel/core/hash/sip.h"

#include <cstdlib>
#include <string>
#include <unordered_map>

namespace {

using namespace vrel;
using collections::HashMap;

void check(bool ok) {
  if (!ok) std::abort();
}

struct Bent : hash::HasherOps<Bent> {
  hash::SipHasher13 sip{3, 4};
  u8 shape = 0;
  void write(const u8* p, usize n) { sip.write(p, n); }
  void write_u64(u64 x) { sip.write_u64(x); }
  u64 finish() const {
    const u64 h = sip.finish();
    switch (shape) {
      case 1: return (h & ~(u64{0x7f} << 57)) | (u64{0x11} << 57);  // one tag
      case 2: return h & ~u64{0xffffffff};                         // one start bucket
      case 3: return 77;                                            // one hash
      default: return h;
    }
  }
};
struct BentFactory {
  u8 shape = 0;
  Bent build_hasher() const {
    Bent b;
    b.shape = shape;
    return b;
  }
};

using Map = HashMap<u64, String, BentFactory>;
using Model = std::unordered_map<u64, std::string>;

String text(u64 n) {
  const std::string s = "v" + std::to_string(n);
  return String::from(Str::from_raw_parts(s.data(), s.size()));
}
std::string plain(const String& s) { return std::string(s.data(), s.len()); }

void compare(const Map& m, const Model& ref) {
  check(collections::hash_map_internal::check_map(m) == nullptr);
  check(m.len() == ref.size());
  usize n = 0;
  for (auto [k, v] : m) {
    auto it = ref.find(k);
    check(it != ref.end() && it->second == plain(v));
    ++n;
  }
  check(n == ref.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const u8 shape = data[0] % 4;
  // Fewer keys when every hash collides, so that a script stays fast.
  const u64 space = shape == 3 ? 24 : 256;
  Map m(BentFactory{shape});
  Model ref;
  usize ops = 0;
  for (size_t i = 1; i + 3 <= size; i += 3, ++ops) {
    const u8 op = data[i] % 13;
    const u64 k = data[i + 1] % space;
    const u64 arg = data[i + 2];
    switch (op) {
      case 0: {
        auto old = m.insert(k, text(arg));
        auto it = ref.find(k);
        check(old.is_some() == (it != ref.end()));
        if (old.is_some()) check(plain(*old) == it->second);
        ref[k] = plain(text(arg));
        break;
      }
      case 1: {
        auto got = m.remove(k);
        auto it = ref.find(k);
        check(got.is_some() == (it != ref.end()));
        if (got.is_some()) {
          check(plain(*got) == it->second);
          ref.erase(it);
        }
        break;
      }
      case 2: {
        auto got = m.get(k);
        auto it = ref.find(k);
        check(got.is_some() == (it != ref.end()));
        if (got.is_some()) check(plain(*got) == it->second);
        break;
      }
      case 3: {
        String& v = m.entry(k).and_modify([](String& s) { s.push_str("+"); }).or_insert(text(arg));
        auto it = ref.find(k);
        if (it == ref.end())
          ref[k] = plain(text(arg));
        else
          it->second += "+";
        check(plain(v) == ref[k]);
        break;
      }
      case 4: {
        auto e = m.entry(k);
        check(e.is_occupied() == (ref.count(k) == 1));
        if (e.is_occupied()) {
          check(plain(std::move(*e.as_occupied()).remove()) == ref[k]);
          ref.erase(k);
        }
        break;
      }
      case 5: {
        const u64 d = arg % 5 + 2;
        m.retain([&](const u64& key, String&) { return key % d != 0; });
        std::erase_if(ref, [&](const auto& e) { return e.first % d == 0; });
        break;
      }
      case 6: m.reserve(arg * 2); break;
      case 7: m.shrink_to(arg % 64); break;
      case 8:
        m.clear();
        ref.clear();
        break;
      case 9: {
        auto d = m.drain();
        for (u64 n = arg % 8; n > 0; --n) {
          auto e = d.next();
          if (e.is_none()) break;
          check(ref.count(e->key) == 1 && ref[e->key] == plain(e->value));
        }
        ref.clear();
        break;
      }
      case 10: {
        Map copy = m;
        compare(copy, ref);
        copy.insert(k, text(arg));
        m = copy;
        ref[k] = plain(text(arg));
        break;
      }
      case 11: {
        auto it = m.into_iter();
        Map rebuilt(BentFactory{shape});
        for (u64 n = arg % 4; n > 0; --n) {
          auto e = it.next();
          if (e.is_none()) break;
          rebuilt.insert(e->key, static_cast<String&&>(e->value));
        }
        rebuilt.extend(it);
        m = static_cast<Map&&>(rebuilt);
        break;
      }
      default: check(m.try_reserve(arg << 8).is_ok()); break;
    }
    check(m.len() == ref.size());
    if (ops % 32 == 31) compare(m, ref);
  }
  compare(m, ref);
  return 0;
}
