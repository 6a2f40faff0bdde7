// The environment changes of a command: set, remove and clear in key order, what the child's
// environment becomes (`capture_if_changed`, `capture_env`), when PATH counts as changed, and
// the Debug forms.
#include "tests/support/sink.h"
#include "vrel/system/sys_common/process.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>
#include <vector>

using namespace vrel;
using sys_common::process::CommandEnv;
using vrel_test::show;

namespace {

// Records changes on a CommandEnv and checks them at three stages: as the ordered list from
// iter(), as the merged map from capture_if_changed(), and as the null-terminated array from
// capture_env(). The helpers turn the list and the array into plain strings that can be compared
// whole. Nothing recorded means no captured environment at all, which differs from a cleared one
// that is present but empty. The capture test works on this process's real environment, so it sets
// its own variables first and removes them at the end.
OsStr os(const std::string& s) { return OsStr::from_bytes(Slice<u8>(reinterpret_cast<const u8*>(s.data()), s.size())); }
std::string bytes(OsStr s) { return vrel_test::str(s.as_bytes()); }

std::vector<std::string> changes(const CommandEnv& e) {
  std::vector<std::string> out;
  // A None value is a recorded removal, so it is shown as "a removed" where a set shows as "b=2".
  for (auto [k, v] : e.iter()) out.push_back(bytes(k) + (v.is_some() ? "=" + bytes(*v) : " removed"));
  return out;
}

std::vector<std::string> entries(const sys::unix::process::CStringArray& a) {
  std::vector<std::string> out;
  // The array is laid out like envp, so the walk ends at the null pointer; an empty environment
  // still needs that one terminator.
  for (char* const* p = a.as_ptr(); *p != nullptr; ++p) out.emplace_back(*p);
  return out;
}

}  // namespace

TEST(CommandEnv, ChangesInKeyOrderLastOneWins) {
  CommandEnv e;
  EXPECT_TRUE(e.is_unchanged());
  e.set("b", "1");
  e.set("a", "1");
  e.remove("c");
  e.set("b", "2");  // replaces the earlier change
  e.remove("a");
  e.set("B", "upper");  // case matters
  // Keys compare by byte value, so B (0x42) comes before a (0x61).
  EXPECT_EQ(changes(e), (std::vector<std::string>{"B=upper", "a removed", "b=2", "c removed"}));
  EXPECT_FALSE(e.have_changed_path());
  EXPECT_EQ(show<"{:?}">(e),
            "CommandEnv { clear: false, saw_path: false, vars: {\"B\": Some(\"upper\"), \"a\": None, \"b\": Some(\"2\"), "
            "\"c\": None} }");
  EXPECT_EQ(show<"{:?}">(e.iter()), "[(\"B\", Some(\"upper\")), (\"a\", None), (\"b\", Some(\"2\")), (\"c\", None)]");

  // Clearing forgets the changes; a removal afterwards is only an absence.
  e.clear();
  EXPECT_TRUE(e.iter().is_empty());
  e.set("x", "1");
  e.remove("x");
  e.remove("y");
  // Removing x drops its pending value, and y had none; the clear itself still counts as a change,
  // and as one of PATH.
  EXPECT_TRUE(e.iter().is_empty());
  EXPECT_FALSE(e.is_unchanged());
  EXPECT_TRUE(e.have_changed_path());
}

TEST(CommandEnv, PathCountsAsChangedWhenSetRemovedOrCleared) {
  struct Case {
    const char* what;
    void (*apply)(CommandEnv&);
    bool changed;
  } cases[] = {
      {"other names", [](CommandEnv& e) { e.set("PATHS", "x"); e.set("path", "x"); e.remove("MYPATH"); }, false},
      {"set", [](CommandEnv& e) { e.set("PATH", "/bin"); }, true},
      {"removed", [](CommandEnv& e) { e.remove("PATH"); }, true},
      {"set then removed", [](CommandEnv& e) { e.set("PATH", "/bin"); e.remove("PATH"); }, true},
      {"cleared", [](CommandEnv& e) { e.clear(); }, true},
  };
  for (const Case& k : cases) {
    CommandEnv e;
    k.apply(e);
    EXPECT_EQ(e.have_changed_path(), k.changed) << k.what;
  }
}

TEST(CommandEnv, Capture) {
  setenv("VREL_CE_KEEP", "kept", 1);
  setenv("VREL_CE_DROP", "dropped", 1);
  setenv("VREL_CE_OVER", "old", 1);

  CommandEnv none;
  EXPECT_TRUE(none.capture_if_changed().is_none());
  bool saw_nul = false;
  EXPECT_TRUE(sys_common::process::capture_env(none, saw_nul).is_none());

  CommandEnv e;
  e.remove("VREL_CE_DROP");
  e.set("VREL_CE_OVER", "new");
  e.set("VREL_CE_ADDED", "a=b");  // "=" in a value is fine
  Option<CommandEnv::Captured> m = e.capture_if_changed();
  ASSERT_TRUE(m.is_some());
  EXPECT_EQ(bytes(*m->get(OsStr("VREL_CE_KEEP"))), "kept");
  EXPECT_TRUE(m->get(OsStr("VREL_CE_DROP")).is_none());
  EXPECT_EQ(bytes(*m->get(OsStr("VREL_CE_OVER"))), "new");
  // Everything else of ours is there too.
  EXPECT_TRUE(m->get(OsStr("VREL_CE_ADDED")).is_some());
  // Three of these names are known to be present, so a fourth has to be inherited from whatever
  // started the test.
  EXPECT_GE(m->len(), 4u);

  Option<sys::unix::process::CStringArray> envp = sys_common::process::capture_env(e, saw_nul);
  ASSERT_TRUE(envp.is_some());
  EXPECT_FALSE(saw_nul);
  std::vector<std::string> all = entries(*envp);
  // One string per variable: no pair here holds a NUL, so none is left out.
  EXPECT_EQ(all.size(), m->len());
  EXPECT_TRUE(std::is_sorted(all.begin(), all.end()));
  EXPECT_NE(std::find(all.begin(), all.end(), "VREL_CE_ADDED=a=b"), all.end());
  EXPECT_NE(std::find(all.begin(), all.end(), "VREL_CE_OVER=new"), all.end());
  EXPECT_EQ(std::find(all.begin(), all.end(), "VREL_CE_DROP=dropped"), all.end());

  // Cleared: only what was set, and a pair holding a NUL is left out and reported.
  CommandEnv c;
  c.clear();
  c.set("A", "1");
  // Explicit lengths keep the NUL inside each string, where a plain literal would end at it; one
  // pair has it in the name, the other in the value.
  c.set(os(std::string("N\0", 2)), "x");
  c.set("V", os(std::string("x\0y", 3)));
  saw_nul = false;
  envp = sys_common::process::capture_env(c, saw_nul);
  ASSERT_TRUE(envp.is_some());
  EXPECT_TRUE(saw_nul);
  EXPECT_EQ(entries(*envp), (std::vector<std::string>{"A=1"}));

  // Cleared with nothing set: an empty environment, not the inherited one.
  CommandEnv empty;
  empty.clear();
  saw_nul = false;
  envp = sys_common::process::capture_env(empty, saw_nul);
  ASSERT_TRUE(envp.is_some());
  EXPECT_EQ(envp->len(), 0u);

  unsetenv("VREL_CE_KEEP");
  unsetenv("VREL_CE_DROP");
  unsetenv("VREL_CE_OVER");
}
