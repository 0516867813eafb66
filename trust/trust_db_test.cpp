/*
 * Checks the trust.db format against bytes spelled out by hand, so that a mistake made alike in
 * the reader and the writer still shows. Item and Words build the same record contents, one as a
 * struct and the other as file bytes, and Read passes a string to the memory overload. Several
 * tests share kTwoRecords and patch or cut it at fixed offsets, so changing the length of any
 * field in it moves those offsets.
 */
#include "trust/trust_db.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "signing/signature_id.h"
#include "testing/test_world.h"

namespace qlx {
namespace {

// The modulus words count up from firstWord, so a word that is swapped, skipped or repeated makes
// the comparison fail.
std::unique_ptr<TrustItem> Item(const std::string& name, std::uint32_t firstWord, std::int32_t from,
                                std::int32_t to) {
  auto item = std::make_unique<TrustItem>();
  item->name = name;
  for (int i = 0; i < kBigNumWords; ++i) item->modulus.w[i] = firstWord + static_cast<std::uint32_t>(i);
  item->validFrom = from;
  item->validTo = to;
  return item;
}

// The 128 file bytes of the modulus that Item builds from the same first word: Words(7) starts 07
// 00 00 00 08 00 00 00.
std::string Words(std::uint32_t first) {
  std::string out;
  for (std::uint32_t i = 0; i < 32; ++i) {
    const std::uint32_t w = first + i;
    // Each cast keeps the low 8 bits, giving the low byte first without the writer's own helpers.
    out += {static_cast<char>(w), static_cast<char>(w >> 8), static_cast<char>(w >> 16),
            static_cast<char>(w >> 24)};
  }
  return out;
}

int Read(const std::string& bytes, TrustMap& map, std::size_t* records = nullptr) {
  return ReadTrustDb(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), map, records);
}

// Two records, keys "a" and "b" (buckets 12 and 13), spelled out.
const std::string kTwoRecords =
    std::string("\x02\x00" "\x01" "a" "\xFF\xFF\x01\x00\x09\x00" "TrustItem" "\x03" "Ann", 23) +
    Words(0x11111111) +
    std::string("\x04\x03\x02\x01" "\xFF\xFF\xFF\x7F", 8) +
    "\x01" "b" "\x01\x80" + std::string("\x00", 1) + Words(7) +
    std::string("\x00\x00\x00\x80" "\xFF\xFF\xFF\xFF", 8);

TEST(TrustDbTest, EmptyListIsTwoZeroBytes) {
  TrustMap map;
  EXPECT_EQ(WriteTrustDb(map), std::string("\x00\x00", 2));
  // Starts at a wrong value to show that the reader sets the count even when there are no records.
  std::size_t records = 99;
  EXPECT_EQ(Read(std::string("\x00\x00", 2), map, &records), kTrustDbOk);
  EXPECT_EQ(records, 0u);
  EXPECT_EQ(map.Count(), 0u);
}

TEST(TrustDbTest, WritesRecordsByteForByteInIterationOrder) {
  TrustMap map;
  // "b" is set first, yet the expected image starts with "a", because the order comes from the
  // buckets. The periods 0x80000000 and -1 check that the sign bit survives both directions.
  map.SetAt("b", Item("", 7, static_cast<std::int32_t>(0x80000000u), -1));
  map.SetAt("a", Item("Ann", 0x11111111, 0x01020304, 0x7FFFFFFF));
  EXPECT_EQ(WriteTrustDb(map), kTwoRecords);

  TrustMap back;
  std::size_t records = 0;
  ASSERT_EQ(Read(kTwoRecords, back, &records), kTrustDbOk);
  EXPECT_EQ(records, 2u);
  ASSERT_NE(back.Lookup("b"), nullptr);
  EXPECT_EQ(*back.Lookup("b"), *Item("", 7, static_cast<std::int32_t>(0x80000000u), -1));
  EXPECT_EQ(*back.Lookup("a"), *Item("Ann", 0x11111111, 0x01020304, 0x7FFFFFFF));
  EXPECT_EQ(WriteTrustDb(back), kTwoRecords);
}

TEST(TrustDbTest, KeysSharingABucketAreReversedByEachLoadAndSave) {
  // "a" and "r" share bucket 12.
  TrustMap map;
  map.SetAt("a", Item("first", 1, 0, 0));
  map.SetAt("r", Item("second", 2, 0, 0));
  // "r" was set last but comes out first: a new key goes ahead of those already in its bucket.
  // Loading this image sets "r" and then "a", which turns the order round again.
  const std::string once = WriteTrustDb(map);  // r, then a
  EXPECT_LT(once.find("second"), once.find("first"));
  TrustMap loaded;
  ASSERT_EQ(Read(once, loaded), kTrustDbOk);
  const std::string twice = WriteTrustDb(loaded);  // a, then r
  EXPECT_GT(twice.find("second"), twice.find("first"));
  // The class description moves to the other record, but there is still exactly one, so the size
  // stays the same.
  EXPECT_EQ(twice.size(), once.size());
}

// The lengths sit on both sides of each change of form: 254 and 255, then 0xFFFD and 0xFFFE. 70000
// needs more than 16 bits.
TEST(TrustDbTest, StringPrefixForms) {
  struct Case {
    std::size_t length;
    std::string prefix;
  } const cases[] = {
      {0, std::string("\x00", 1)},
      {254, "\xFE"},
      {255, std::string("\xFF\xFF\x00", 3)},
      {0xFFFD, "\xFF\xFD\xFF"},
      {0xFFFE, std::string("\xFF\xFF\xFF\xFE\xFF\x00\x00", 7)},
      {70000, std::string("\xFF\xFF\xFF\x70\x11\x01\x00", 7)},
  };
  for (const Case& c : cases) {
    std::string out;
    const std::string text(c.length, 'n');
    AppendTrustDbString(out, text);
    EXPECT_EQ(out, c.prefix + text) << c.length;

    TrustMap map;
    map.SetAt("k", Item(text, 5, 1, 2));
    const std::string image = WriteTrustDb(map);
    // The name's prefix is at 2 (count) + 2 (key) + 15 (tag, schema, length and class name) = 19.
    EXPECT_EQ(image.substr(19, c.prefix.size()), c.prefix) << c.length;  // after count, key, tag
    TrustMap back;
    ASSERT_EQ(Read(image, back), kTrustDbOk) << c.length;
    EXPECT_EQ(back.Lookup("k")->name, text);
  }
  // The long form of a short length is read as that length.
  TrustMap map;
  // FF 01 00 gives the key length 1 in the 16-bit form, which the writer would not choose. The
  // explicit size 12 is needed because the literal contains zero bytes.
  const std::string longForm = std::string("\x01\x00" "\xFF\x01\x00" "k" "\xFF\xFF\x01\x00\x09\x00", 12) +
                               "TrustItem" + std::string("\x00", 1) + Words(0) + std::string(8, '\0');
  ASSERT_EQ(Read(longForm, map), kTrustDbOk);
  EXPECT_NE(map.Lookup("k"), nullptr);
}

TEST(TrustDbTest, CountOf0xFFFFAndMoreUsesThe32BitForm) {
  for (std::uint32_t n : {0xFFFEu, 0xFFFFu, 0x10005u}) {
    TrustMap map;
    // The keys must differ, or later items would replace earlier ones and the count would fall
    // short of n.
    for (std::uint32_t i = 0; i < n; ++i) map.SetAt(std::to_string(i), Item("", i, 0, 0));
    const std::string image = WriteTrustDb(map);
    if (n < 0xFFFF) {
      // Unlike in a string prefix, 0xFFFE is an ordinary value for the count and still fits the
      // 16-bit form.
      EXPECT_EQ(image.substr(0, 2), std::string("\xFE\xFF")) << n;
    } else {
      // For 0x10005 this is FF FF 05 00 01 00. The last byte can be a constant zero because each n
      // tested is below 2^24.
      const std::string head = {'\xFF', '\xFF', static_cast<char>(n), static_cast<char>(n >> 8),
                                static_cast<char>(n >> 16), '\0'};
      EXPECT_EQ(image.substr(0, 6), head) << n;
    }
    TrustMap back;
    std::size_t records = 0;
    ASSERT_EQ(Read(image, back, &records), kTrustDbOk) << n;
    EXPECT_EQ(records, n);
    EXPECT_EQ(back.Count(), n);
  }
}

TEST(TrustDbTest, ALaterRecordWithTheSameKeyReplacesInPlace) {
  std::string image = kTwoRecords;
  // Low byte of the count, raised from 2 to 3 so that the appended record is read and not ignored
  // as trailing bytes.
  image[0] = 3;
  // The literals are split because a hex escape takes in every hex digit after it: "\x01a" would
  // be a single character.
  image += "\x01" "a" "\x01\x80" "\x04" "Anne" + Words(9) + std::string(8, '\0');
  TrustMap map;
  std::size_t records = 0;
  ASSERT_EQ(Read(image, map, &records), kTrustDbOk);
  // Three records were stored, but the third took over the item of "a", so the map holds two.
  EXPECT_EQ(records, 3u);
  EXPECT_EQ(map.Count(), 2u);
  EXPECT_EQ(map.Lookup("a")->name, "Anne");
  EXPECT_EQ(map.Lookup("a")->modulus.w[0], 9u);
}

TEST(TrustDbTest, DamagedImagesEndTheReadingKeepingCompleteRecords) {
  // Count 2, key 2, class tag with description 15, name 4, modulus 128, period 8: 159 bytes, the
  // offset where the second record starts.
  const std::size_t firstRecordEnd = 2 + 2 + 15 + 4 + 128 + 8;
  // Confirms the sum before the cuts and patches below rely on it.
  ASSERT_EQ(kTwoRecords.substr(firstRecordEnd, 2), "\x01" "b");
  // Every truncation: the complete records before the cut are kept.
  for (std::size_t cut = 0; cut < kTwoRecords.size(); ++cut) {
    TrustMap map;
    std::size_t records = 99;
    EXPECT_EQ(Read(kTwoRecords.substr(0, cut), map, &records), kTrustDbTruncated) << cut;
    // A cut at 158 loses the last byte of the first record and keeps nothing; at 159 that record
    // is whole and only the second is missing.
    const std::size_t expected = cut >= firstRecordEnd ? 1 : 0;
    EXPECT_EQ(records, expected) << cut;
    EXPECT_EQ(map.Count(), expected) << cut;
  }

  // Overwrites without changing the length, so all other offsets stay valid.
  auto patched = [](std::size_t at, const std::string& bytes) {
    std::string s = kTwoRecords;
    s.replace(at, bytes.size(), bytes);
    return s;
  };
  // Offsets in the first record: tag 4, schema 6, class name length 8, class name 10, item name
  // 19. In the second, the tag comes 2 bytes in, after the key "b". With length 8 the reader gets
  // "TrustIte", which fails the comparison.
  const struct Case {
    const char* what;
    std::string image;
    int result;
    std::size_t records;
  } cases[] = {
      {"first record refers to a class", patched(4, "\x01\x80"), kTrustDbBadClassTag, 0},
      {"first record: null tag", patched(4, std::string("\x00\x00", 2)), kTrustDbBadClassTag, 0},
      {"schema 2", patched(6, "\x02"), kTrustDbBadClass, 0},
      {"another class name", patched(10, "TrustIten"), kTrustDbBadClass, 0},
      {"class name in lower case", patched(10, "trustItem"), kTrustDbBadClass, 0},
      {"class name length 8", patched(8, "\x08"), kTrustDbBadClass, 0},
      {"later record: new-class tag", patched(firstRecordEnd + 2, "\xFF\xFF"), kTrustDbBadClassTag, 1},
      {"later record: class 2", patched(firstRecordEnd + 2, "\x02\x80"), kTrustDbBadClassTag, 1},
      {"name with the unused 0xFFFE form", patched(19, "\xFF\xFE\xFF"), kTrustDbBadString, 0},
      {"key longer than the data",
       std::string("\x01\x00\xFF\xFF\xFF\xFF\xFF\xFF\x7F" "abc", 12), kTrustDbTruncated, 0},
      {"four billion records announced, none there",
       std::string("\xFF\xFF\xFF\xFF\xFF\xFF", 6), kTrustDbTruncated, 0},
      {"32-bit count cut short", std::string("\xFF\xFF\x01", 3), kTrustDbTruncated, 0},
  };
  for (const Case& c : cases) {
    TrustMap map;
    // Set to a wrong value so that a reader leaving the count untouched on a fault would be
    // caught.
    std::size_t records = 99;
    EXPECT_EQ(Read(c.image, map, &records), c.result) << c.what;
    EXPECT_EQ(records, c.records) << c.what;
    EXPECT_EQ(map.Count(), c.records) << c.what;
  }
}

TEST(TrustDbTest, ReadsFromAFileAsFromMemory) {
  const auto dir = testing::FreshDir("trustdb-file");
  // Three bytes short, so the cut falls inside validTo of the second record and only the first is
  // kept.
  testing::WriteFileBytes(dir / "t.db", kTwoRecords.substr(0, kTwoRecords.size() - 3));
  std::FILE* f = std::fopen((dir / "t.db").string().c_str(), "rb");
  ASSERT_NE(f, nullptr);
  TrustMap map;
  std::size_t records = 0;
  EXPECT_EQ(ReadTrustDb(f, map, &records), kTrustDbTruncated);
  std::fclose(f);
  EXPECT_EQ(records, 1u);

  testing::WriteFileBytes(dir / "t.db", kTwoRecords);
  f = std::fopen((dir / "t.db").string().c_str(), "rb");
  ASSERT_NE(f, nullptr);
  // A fresh map, since the first one already holds the record kept from the shortened file.
  TrustMap whole;
  EXPECT_EQ(ReadTrustDb(f, whole, &records), kTrustDbOk);
  std::fclose(f);
  EXPECT_EQ(records, 2u);
  EXPECT_EQ(WriteTrustDb(whole), kTwoRecords);
}

// Skipped, not failed, when the reference folder is absent. With a single record the iteration
// order cannot vary, so the rewritten image can be compared byte for byte.
TEST(TrustDbTest, ReferenceListOfAnIndependentImplementation) {
  const auto ref = testing::ReferenceDir();
  if (!ref) GTEST_SKIP() << "reference folder absent: no trust-notary-b.db to read";
  const std::string bytes = testing::ReadFileBytes(*ref / "trust-notary-b.db");
  TrustMap map;
  std::size_t records = 0;
  ASSERT_EQ(Read(bytes, map, &records), kTrustDbOk);
  ASSERT_EQ(records, 1u);
  const std::string id = "644X-8K1D-L2ZCZ--HAMG-SKUC-YFA6Q";
  const TrustItem* notary = map.Lookup(id);
  // Stops the test here if the key is missing, before the pointer is used below.
  ASSERT_NE(notary, nullptr);
  EXPECT_EQ(notary->name, "Second Notary");
  EXPECT_EQ(notary->validFrom, 0x30000000);
  EXPECT_EQ(notary->validTo, 0x7F000000);
  // The stored key is the ID of the stored key and period.
  EXPECT_EQ(SignatureIdOf(notary->modulus, notary->validFrom, notary->validTo), id);
  // Our writer gives the same bytes back.
  EXPECT_EQ(WriteTrustDb(map), bytes);
}

}  // namespace
}  // namespace qlx
