// The Trusted List's map: signature ID text -> owned TrustItem, a hash table
// of 17 chained buckets. Its iteration order is part of the trust.db format
// (records are written in it), so it is fixed here rather than left to a
// standard container: buckets 0 to 16, each chain from its head, a new key at
// the head of its chain, a replaced item keeping its key's place. An index
// beside the chains finds a key without walking its chain, so that a large
// list (tens of thousands of items in 17 chains) loads in linear time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "trust/trust_item.h"

namespace qlx {

class TrustMap {
 public:
  static constexpr std::uint32_t kBuckets = 17;

  // h = h * 33 + c over the characters, each taken as a signed 8-bit
  // number, in unsigned 32-bit arithmetic.
  static std::uint32_t Hash(std::string_view key);
  static std::uint32_t BucketOf(std::string_view key) { return Hash(key) % kBuckets; }

  TrustMap() = default;
  TrustMap(const TrustMap&) = delete;
  TrustMap& operator=(const TrustMap&) = delete;
  TrustMap(TrustMap&&) noexcept = default;
  TrustMap& operator=(TrustMap&&) noexcept = default;
  ~TrustMap();

  // Stores `item` under `key`: a new key goes to the head of its bucket's
  // chain, an existing key keeps its place and its old item is released.
  void SetAt(std::string key, std::unique_ptr<TrustItem> item);
  // The item under `key` (exact comparison), or nullptr.
  const TrustItem* Lookup(std::string_view key) const;
  // Removes and releases the item under `key`; false when there is none.
  bool RemoveKey(std::string_view key);
  // Releases every item.
  void RemoveAll();
  std::size_t Count() const { return index_.size(); }
  bool Empty() const { return index_.empty(); }

  class const_iterator;
  const_iterator begin() const;
  const_iterator end() const;

 private:
  struct Node {
    std::string key;
    std::unique_ptr<TrustItem> item;
    std::unique_ptr<Node> next;
    Node* prev = nullptr;  // nullptr at the head of its chain
  };

  Node* FindNode(std::string_view key) const;

  std::unique_ptr<Node> buckets_[kBuckets];
  // Key (viewing the node's own key text, which never moves) -> node.
  std::unordered_map<std::string_view, Node*> index_;
};

// Visits (ID, item) pairs in the map's iteration order. Invalidated by any
// change of the map.
class TrustMap::const_iterator {
 public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = std::pair<const std::string&, const TrustItem&>;
  using difference_type = std::ptrdiff_t;
  using reference = value_type;

  const_iterator() = default;
  reference operator*() const { return {node_->key, *node_->item}; }
  const_iterator& operator++() {
    node_ = node_->next.get();
    SkipEmpty();
    return *this;
  }
  const_iterator operator++(int) {
    const_iterator old = *this;
    ++*this;
    return old;
  }
  bool operator==(const const_iterator& o) const { return node_ == o.node_; }

 private:
  friend class TrustMap;
  const_iterator(const TrustMap* map, std::uint32_t bucket) : map_(map), bucket_(bucket) {
    node_ = bucket_ < kBuckets ? map_->buckets_[bucket_].get() : nullptr;
    SkipEmpty();
  }
  void SkipEmpty() {
    while (node_ == nullptr && map_ != nullptr && ++bucket_ < kBuckets) {
      node_ = map_->buckets_[bucket_].get();
    }
  }

  const TrustMap* map_ = nullptr;
  std::uint32_t bucket_ = kBuckets;
  const Node* node_ = nullptr;
};

inline TrustMap::const_iterator TrustMap::begin() const { return const_iterator(this, 0); }
inline TrustMap::const_iterator TrustMap::end() const { return const_iterator(); }

}  // namespace qlx
