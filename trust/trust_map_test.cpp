#include "trust/trust_map.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qlx {
namespace {

std::unique_ptr<TrustItem> Named(const std::string& name) {
  auto item = std::make_unique<TrustItem>();
  item->name = name;
  return item;
}

std::vector<std::string> Order(const TrustMap& map) {
  std::vector<std::string> out;
  for (const auto& [key, item] : map) out.push_back(key + "=" + item.name);
  return out;
}

TEST(TrustMapTest, HashTakesCharactersAsSignedBytes) {
  struct Case {
    std::string key;
    std::uint32_t hash;
  } cases[] = {
      {"", 0u},
      {"a", 97u},
      {"ab", 97u * 33u + 98u},
      {"\xff", 0xFFFFFFFFu},           // -1
      {"a\xff", 97u * 33u - 1u},       // 3200
      {"\x80\x80", 0xFFFFFF80u * 33u + 0xFFFFFF80u},
      // 32 characters: the arithmetic wraps at 32 bits.
      {"G793-9H2J-PTYDU--9MHK-HY91-G780R", 893431687u},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TrustMap::Hash(c.key), c.hash) << "key '" << c.key << "'";
    EXPECT_EQ(TrustMap::BucketOf(c.key), c.hash % 17u);
  }
  EXPECT_EQ(TrustMap::BucketOf("a\xff"), 4u);
}

TEST(TrustMapTest, IteratesBucketsInOrderNewestKeyOfAChainFirst) {
  // "a" (97) and "r" (114) share bucket 12; "b" is in 13, "\x01" in 1.
  ASSERT_EQ(TrustMap::BucketOf("a"), 12u);
  ASSERT_EQ(TrustMap::BucketOf("r"), 12u);
  ASSERT_EQ(TrustMap::BucketOf("b"), 13u);
  ASSERT_EQ(TrustMap::BucketOf("\x01"), 1u);
  TrustMap map;
  EXPECT_TRUE(map.begin() == map.end());
  map.SetAt("a", Named("1"));
  map.SetAt("b", Named("2"));
  map.SetAt("r", Named("3"));
  map.SetAt("\x01", Named("4"));
  EXPECT_EQ(Order(map), (std::vector<std::string>{"\x01=4", "r=3", "a=1", "b=2"}));
  EXPECT_EQ(map.Count(), 4u);

  // Replacing keeps the key's place; the old item is released.
  map.SetAt("a", Named("new"));
  EXPECT_EQ(Order(map), (std::vector<std::string>{"\x01=4", "r=3", "a=new", "b=2"}));
  EXPECT_EQ(map.Count(), 4u);
  ASSERT_NE(map.Lookup("a"), nullptr);
  EXPECT_EQ(map.Lookup("a")->name, "new");
  EXPECT_EQ(map.Lookup("A"), nullptr);  // exact comparison

  // Removing from the middle of a chain, then the head, then an absent key.
  EXPECT_TRUE(map.RemoveKey("a"));
  EXPECT_EQ(Order(map), (std::vector<std::string>{"\x01=4", "r=3", "b=2"}));
  EXPECT_TRUE(map.RemoveKey("\x01"));
  EXPECT_FALSE(map.RemoveKey("\x01"));
  EXPECT_EQ(Order(map), (std::vector<std::string>{"r=3", "b=2"}));
  map.SetAt("a", Named("again"));  // a removed key comes back at the head
  EXPECT_EQ(Order(map), (std::vector<std::string>{"a=again", "r=3", "b=2"}));

  map.RemoveAll();
  EXPECT_EQ(map.Count(), 0u);
  EXPECT_TRUE(map.begin() == map.end());
}

}  // namespace
}  // namespace qlx
