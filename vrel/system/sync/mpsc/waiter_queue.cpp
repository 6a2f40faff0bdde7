/*
 * Keeps the nodes in a singly linked list, appending at the tail and taking from the head in
 * constant time, while removal walks from the head.
 */
#include "vrel/system/sync/mpsc/waiter_queue.h"

namespace vrel::sync::mpsc::sync {

blocking::WaitToken Queue::enqueue(Node& node, Location loc) {
  auto [wait, signal] = blocking::tokens(loc);
  node.token = std::move(signal);
  node.next = nullptr;
  if (tail_ == nullptr) {
    head_ = &node;
  } else {
    tail_->next = &node;
  }
  tail_ = &node;
  return std::move(wait);
}

Option<blocking::SignalToken> Queue::dequeue(Location loc) {
  Node* node = head_;
  if (node == nullptr) return None;
  head_ = node->next;
  // Enqueue tests only the tail, so a stale one would link the next node behind one already gone.
  if (head_ == nullptr) tail_ = nullptr;
  node->next = nullptr;
  return std::move(node->token.take()).unwrap(loc);
}

bool Queue::remove(Node& node) noexcept {
  Node* prev = nullptr;
  for (Node* n = head_; n != nullptr; prev = n, n = n->next) {
    if (n != &node) continue;
    (prev == nullptr ? head_ : prev->next) = n->next;
    // With A and B queued, removing B makes A the tail; removing a sole node leaves both ends
    // null.
    if (tail_ == n) tail_ = prev;
    n->next = nullptr;
    return true;
  }
  return false;
}

}  // namespace vrel::sync::mpsc::sync
