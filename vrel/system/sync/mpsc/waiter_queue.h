// The bounded channel's queue of blocked senders: first come, first woken.
//
//   vrel::sync::mpsc::sync::Node me;                 // on the blocked thread's own stack
//   WaitToken w = queue.enqueue(me);   unlock();   w.wait();
//
// The nodes belong to the blocked threads: `enqueue` links the caller's node in (giving it a
// fresh token pair, releasing the token it held before) and returns the wait side; `dequeue`
// unlinks the oldest node and hands out its signal side, or nothing when no thread waits;
// `remove` unlinks a node wherever it is (a thread that no longer needs to wait). A
// node must stay in place until it is dequeued. The queue does no locking of its own: the
// channel's lock guards it. Dequeuing a node that holds no token panics with "called
// `Option::unwrap()` on a `None` value".
#pragma once

#include "vrel/core/macros.h"
#include "vrel/core/option.h"
#include "vrel/core/panic/location.h"
#include "vrel/system/sync/mpsc/blocking.h"

namespace vrel::sync::mpsc::sync {

struct Node {
  Option<blocking::SignalToken> token;
  Node* next = nullptr;
};

class VREL_API Queue {
 public:
  constexpr Queue() noexcept = default;

  blocking::WaitToken enqueue(Node& node, Location loc = {});
  Option<blocking::SignalToken> dequeue(Location loc = {});
  // Unlinks `node` if it is queued (it keeps its token); whether it was.
  bool remove(Node& node) noexcept;

  bool is_empty() const noexcept { return head_ == nullptr; }

 private:
  // Oldest and newest node; both null when empty.
  Node* head_ = nullptr;
  Node* tail_ = nullptr;
};

}  // namespace vrel::sync::mpsc::sync
