// The copy cell and the single-borrow cell: the borrow rules and their panics, the guards'
// release (also by a panic), the value-changing operations and the Debug forms.
#include "vrel/core/cell/cell.h"
#include "vrel/core/cell/ref_cell.h"

#include "tests/support/panic.h"
#include "tests/support/sink.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

using namespace vrel;
using cell::Cell;
using cell::Ref;
using cell::RefCell;
using cell::RefMut;
using vrel_test::show;

namespace {

TEST(Cell, CopiesInAndOut) {
  // The cell is const throughout: its value changes through a shared reference.
  const Cell<int> c(1);
  c.set(c.get() + 1);
  EXPECT_EQ(c.get(), 2);
  // Replacing returns the old value, 2, whereas updating returns the new one, 7 * 3 = 21. Taking
  // then hands out 21 and leaves the default, 0.
  EXPECT_EQ(c.replace(7), 2);
  EXPECT_EQ(c.update([](int v) { return v * 3; }), 21);
  EXPECT_EQ(c.take(), 21);
  EXPECT_EQ(c.get(), 0);
  const Cell<int> d(5);
  c.swap(d);
  // Swapping a cell with itself must leave its value alone.
  c.swap(c);
  EXPECT_EQ(c.get(), 5);
  EXPECT_EQ(d.get(), 0);
  Cell<int> e = c;
  c.set(9);
  EXPECT_EQ(e.get(), 5);
  EXPECT_EQ(std::move(e).into_inner(), 5);
  EXPECT_EQ(show<"{:?}">(c), "Cell { value: 9 }");
}

// The old value is released only once the new one is in place, so its destructor, looking at
// the cell, sees the new value.
struct SeesCell {
  const Cell<SeesCell>* home = nullptr;
  int id = 0;
  std::string* seen = nullptr;
  SeesCell() = default;
  SeesCell(const Cell<SeesCell>* h, int i, std::string* s) : home(h), id(i), seen(s) {}
  // The source's id drops to 0, which silences its destructor; otherwise each moved-from temporary
  // would write an entry of its own.
  SeesCell(SeesCell&& o) noexcept : home(o.home), id(std::exchange(o.id, 0)), seen(o.seen) {}
  SeesCell& operator=(SeesCell&& o) noexcept {
    home = o.home;
    id = std::exchange(o.id, 0);
    seen = o.seen;
    return *this;
  }
  ~SeesCell() {
    if (id != 0 && seen != nullptr) *seen += std::to_string(id) + "->" + std::to_string(home->as_ptr()->id) + ";";
  }
};

TEST(Cell, SetReleasesTheOldValueAfterStoringTheNew) {
  // Declared before the cell, so it still exists when the cell's last value is destroyed and
  // appends to it.
  std::string seen;
  Cell<SeesCell> c;
  c.set(SeesCell(&c, 1, &seen));
  c.set(SeesCell(&c, 2, &seen));
  // The first set replaces an id of 0, which logs nothing. The second destroys value 1 while the
  // cell already holds 2. Merely move-assigning over the old value would lose id 1 without an
  // entry.
  EXPECT_EQ(seen, "1->2;");
}

TEST(RefCell, BorrowRules) {
  const RefCell<int> c(4);
  {
    Ref<int> a = c.borrow();
    Ref<int> b = c.borrow();
    EXPECT_EQ(*a + *b, 8);
    // The state counts the shared guards and has a separate value, WRITING, for the exclusive one.
    EXPECT_EQ(c.borrow_state(), 2);
    EXPECT_TRUE(c.try_borrow_mut().is_err());
    VREL_EXPECT_PANIC_CAUGHT((void)c.borrow_mut(), "already borrowed");
    // The refused exclusive borrows must not disturb the count, or the two guards would later
    // release it to a wrong value.
    EXPECT_EQ(c.borrow_state(), 2);
  }
  {
    RefMut<int> m = c.borrow_mut();
    *m = 5;
    EXPECT_EQ(c.borrow_state(), cell::WRITING);
    EXPECT_TRUE(c.try_borrow().is_err());
    EXPECT_TRUE(c.try_borrow_mut().is_err());
    EXPECT_TRUE(c.try_borrow_unguarded().is_err());
    // The texts differ by request: a shared borrow can only fail because of a writer, while an
    // exclusive one fails on any existing borrow.
    VREL_EXPECT_PANIC_CAUGHT((void)c.borrow(), "already mutably borrowed");
    VREL_EXPECT_PANIC_CAUGHT((void)c.borrow_mut(), "already borrowed");
    // A moved-from guard releases nothing; the moved-to one does.
    RefMut<int> moved = std::move(m);
    EXPECT_EQ(*moved, 5);
  }
  EXPECT_EQ(c.borrow_state(), cell::UNUSED);
  // The temporary guard ends with this statement, which is what lets the exclusive borrow on the
  // next line succeed.
  EXPECT_EQ(*c.try_borrow().unwrap(), 5);
  EXPECT_EQ(*c.try_borrow_mut().unwrap(), 5);
}

TEST(RefCell, ErrorTexts) {
  EXPECT_EQ(show<"{}|{:?}">(cell::BorrowError{}, cell::BorrowError{}), "already mutably borrowed|BorrowError");
  EXPECT_EQ(show<"{}|{:?}">(cell::BorrowMutError{}, cell::BorrowMutError{}), "already borrowed|BorrowMutError");
  EXPECT_EQ(show<"[{:>18}]">(cell::BorrowMutError{}), "[  already borrowed]");
}

TEST(RefCell, MappedAndClonedGuardsKeepTheBorrow) {
  struct Pair {
    int a, b;
  };
  const RefCell<Pair> c(Pair{1, 2});
  {
    // The mapped guard takes over the borrow of the whole pair while pointing at one field. With
    // its clone that makes two shared borrows, not three.
    Ref<int> b = Ref<Pair>::map(c.borrow(), [](const Pair& p) -> const int& { return p.b; });
    Ref<int> again = Ref<int>::clone(b);
    EXPECT_EQ(*b + *again, 4);
    EXPECT_EQ(c.borrow_state(), 2);
  }
  {
    RefMut<int> a = RefMut<Pair>::map(c.borrow_mut(), [](Pair& p) -> int& { return p.a; });
    *a = 10;
    EXPECT_TRUE(c.try_borrow().is_err());
  }
  EXPECT_EQ(c.borrow_state(), 0);
  EXPECT_EQ(c.borrow()->a, 10);
}

TEST(RefCell, ChangingOperationsBorrowExclusively) {
  const RefCell<Vec<int>> c(Vec<int>{1, 2});
  const RefCell<Vec<int>> d(Vec<int>{3});
  EXPECT_EQ(c.replace(Vec<int>{4}).len(), 2u);
  // The closure sees the current [4] and builds [4, 4] to store; the call returns the previous
  // value, whose first element is 4.
  EXPECT_EQ(c.replace_with([](Vec<int>& v) { return Vec<int>{v[0], v[0]}; })[0], 4);
  // Now c holds [3] and d holds [4, 4].
  c.swap(d);
  EXPECT_EQ(c.borrow()->len(), 1u);
  EXPECT_EQ(d.borrow()->len(), 2u);
  EXPECT_EQ(d.take().len(), 2u);
  EXPECT_TRUE(d.borrow()->is_empty());

  // Stays alive to the end of the test, so each operation on c below finds a reader in its way.
  Ref<Vec<int>> held = c.borrow();
  VREL_EXPECT_PANIC_CAUGHT((void)c.replace(Vec<int>{}), "already borrowed");
  VREL_EXPECT_PANIC_CAUGHT(c.swap(d), "already borrowed");
  VREL_EXPECT_PANIC_CAUGHT((void)c.take(), "already borrowed");
  // The same cell twice is always a second borrow.
  VREL_EXPECT_PANIC_CAUGHT(d.swap(d), "already borrowed");
  // The failed swaps must give back whatever borrow of d they had already obtained.
  EXPECT_EQ(d.borrow_state(), 0);
}

// A panic while the exclusive borrow is held releases it on the way out.
TEST(RefCell, PanicUnderBorrowReleasesIt) {
  const RefCell<int> c(1);
  VREL_EXPECT_PANIC_CAUGHT((void)c.replace_with([](int&) -> int { VREL_PANIC("boom"); }), "boom");
  EXPECT_EQ(c.borrow_state(), 0);
  // The closure panicked before giving a replacement, so the old value is still there.
  EXPECT_EQ(*c.borrow_mut(), 1);
}

TEST(RefCell, Debug) {
  const RefCell<Vec<int>> c(Vec<int>{1, 2});
  EXPECT_EQ(show<"{:?}">(c), "RefCell { value: [1, 2] }");
  {
    Ref<Vec<int>> r = c.borrow();
    // Printing only needs to read, so a shared guard held elsewhere doesn't hide the value.
    EXPECT_EQ(show<"{:?}|{:?}">(c, r), "RefCell { value: [1, 2] }|[1, 2]");
  }
  RefMut<Vec<int>> m = c.borrow_mut();
  // With a writer active, Debug prints a placeholder where a plain borrow would panic. The guard
  // itself can still print the value.
  EXPECT_EQ(show<"{:?}">(c), "RefCell { value: <borrowed> }");
  EXPECT_EQ(show<"{:#?}">(c), "RefCell {\n    value: <borrowed>,\n}");
  EXPECT_EQ(show<"{:?}">(m), "[1, 2]");
}

TEST(RefCell, CopyTakesASharedBorrow) {
  const RefCell<int> c(3);
  // The copy gets the value but its own borrow state, so the exclusive borrow of c below doesn't
  // affect d.
  RefCell<int> d = c;
  EXPECT_EQ(*d.borrow(), 3);
  RefMut<int> m = c.borrow_mut();
  // Copying has to read the source, so it panics like a shared borrow while a writer is active.
  VREL_EXPECT_PANIC_CAUGHT(RefCell<int> e = c; (void)e, "already mutably borrowed");
}

}  // namespace
