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
  if (head_ == nullptr) tail_ = nullptr;
  node->next = nullptr;
  return std::move(node->token.take()).unwrap(loc);
}

}  // namespace vrel::sync::mpsc::sync
