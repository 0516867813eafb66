#include "trust/trust_map.h"

namespace qlx {

std::uint32_t TrustMap::Hash(std::string_view key) {
  std::uint32_t h = 0;
  for (char c : key) {
    // The character as a signed byte, widened with its sign: bytes from 0x80
    // up count as negative.
    h = h * 33u + static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(c)));
  }
  return h;
}

TrustMap::~TrustMap() { RemoveAll(); }

TrustMap::Node* TrustMap::FindNode(std::string_view key) const {
  const auto it = index_.find(key);
  return it == index_.end() ? nullptr : it->second;
}

void TrustMap::SetAt(std::string key, std::unique_ptr<TrustItem> item) {
  if (Node* n = FindNode(key)) {
    n->item = std::move(item);
    return;
  }
  auto& head = buckets_[BucketOf(key)];
  auto node = std::make_unique<Node>();
  node->key = std::move(key);
  node->item = std::move(item);
  Node* raw = node.get();
  index_.emplace(std::string_view(raw->key), raw);  // may throw: nothing linked yet
  if (head) head->prev = raw;
  node->next = std::move(head);
  head = std::move(node);
}

const TrustItem* TrustMap::Lookup(std::string_view key) const {
  const Node* n = FindNode(key);
  return n ? n->item.get() : nullptr;
}

bool TrustMap::RemoveKey(std::string_view key) {
  Node* n = FindNode(key);
  if (n == nullptr) return false;
  index_.erase(std::string_view(n->key));
  std::unique_ptr<Node>& link = n->prev ? n->prev->next : buckets_[BucketOf(n->key)];
  std::unique_ptr<Node> gone = std::move(link);
  link = std::move(gone->next);
  if (link) link->prev = gone->prev;
  return true;
}

void TrustMap::RemoveAll() {
  index_.clear();
  for (auto& head : buckets_) {
    // Unlink one node at a time: a long chain must not recurse through the
    // destructors of its nodes.
    while (head) head = std::move(head->next);
  }
}

}  // namespace qlx
