/*
 * Exercises the trust store end to end: lists are built in memory, saved to a scratch folder,
 * loaded again and compared, together with the message boxes shown and the code kept in the
 * settings. Three pieces of state have to agree, namely the file, the stored code and the pending
 * code; tests set one of them by hand to imitate an interrupted save or an outside change, then
 * let Load judge the result. The fixture resets the folder and both codes before each test,
 * because the settings entry is shared between stores. Tests that expect a box script it before
 * the Load or Save that raises it.
 */
#include "trust/trusted_list.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "crypto/des.h"
#include "crypto/md5.h"
#include "platform/registry.h"
#include "platform/testing/scripted_messagebox.h"
#include "signing/signature_id.h"
#include "testing/test_world.h"
#include "trust/trust_db.h"
#include "platform/files.h"

namespace qlx {
namespace {

namespace fs = std::filesystem;
using platform::MbAnswer;
using platform::MbIcon;
using testing::ScriptedMessageBoxes;

// Builds a repeatable item. The multiplier is odd, so different seeds give different first words
// modulo 2^32, while the same seed and period give the same signature whatever the name. Seed 1,
// for example, starts with words 2654435761 and 2654435762. Tests use this to look up an item
// again under an empty or different name.
TrustItem MakeItem(const std::string& name, std::uint32_t seed, std::int32_t from = 946684800,
                   std::int32_t to = 2082672000) {
  TrustItem item;
  item.name = name;
  for (int i = 0; i < kBigNumWords; ++i) item.modulus.w[i] = seed * 2654435761u + static_cast<std::uint32_t>(i);
  item.modulus.w[31] |= 0x80000000u;
  item.validFrom = from;
  item.validTo = to;
  return item;
}

// The name takes no part in the ID, so a renamed item still addresses the same entry.
std::string IdOf(const TrustItem& item) { return SignatureIdOf(item.modulus, item.validFrom, item.validTo); }

// The stored code, nullopt when absent.
std::optional<std::string> StoredCode() {
  // A default ListCodeLocation is also what a default-constructed TrustedList uses, so the helpers
  // read and write the very entry the store under test uses.
  const ListCodeLocation where;
  return platform::Registry::GetString(platform::RootKey::HKCU, where.profile.SectionKeyPath(where.section),
                                       where.value);
}

// ASSERT_TRUE leaves just this helper when it fails; the calling test is marked failed but goes
// on.
void SetStoredCode(const std::string& code) {
  const ListCodeLocation where;
  ASSERT_TRUE(where.profile.WriteProfileString(where.section, where.value, code));
}

// Both entries have to go. A pending code left over from an earlier test could be accepted for a
// file with the same bytes, and a missing stored code is what makes Load fall back to the default
// code.
void ClearStoredCode() {
  const ListCodeLocation where;
  where.profile.DeleteProfileEntry(where.section, where.value);
  where.profile.DeleteProfileEntry(where.section, where.value + TrustedList::kPendingCodeSuffix);
}

// The code a save stores beside the old one before its rename.
std::optional<std::string> PendingCode() {
  const ListCodeLocation where;
  return platform::Registry::GetString(platform::RootKey::HKCU, where.profile.SectionKeyPath(where.section),
                                       where.value + TrustedList::kPendingCodeSuffix);
}

void SetPendingCode(const std::string& code) {
  const ListCodeLocation where;
  ASSERT_TRUE(where.profile.WriteProfileString(where.section, where.value + TrustedList::kPendingCodeSuffix, code));
}

// Uses EXPECT rather than ASSERT because a function that returns a value cannot contain a fatal
// googletest assertion.
std::string CodeOf(const std::string& path) {
  ListBlock code{};
  EXPECT_EQ(ListCodeOfFile(path, &code), 0);
  return ListCodeText(code);
}

// Gives each test an empty folder, a path for the list and no stored or pending code. boxes_
// covers the whole test and is where tests check that nothing was shown; tests that expect boxes
// script a local object, so its count starts at zero for that step.
class TrustedListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = testing::FreshDir("trusted-list");
    path_ = (dir_ / "trust.db").string();
    ClearStoredCode();
    listWarningShown = false;
  }

  // Adds `items` to the list at path_ and saves it (no box expected).
  void Save(const std::vector<TrustItem>& items) {
    // Loading first makes this an addition to whatever the file already holds: Save({A}) followed
    // by Save({B}) leaves a file with two items. The Load must also match its code, as no box is
    // scripted here.
    TrustedList list;
    list.Load(path_);
    for (const TrustItem& item : items) ASSERT_TRUE(list.Add(item));
    ASSERT_TRUE(list.Save());
  }

  // Joins ID and name in iteration order, so one vector comparison checks place, ID and name
  // together.
  std::vector<std::string> Keys(const TrustedList& list) {
    std::vector<std::string> keys;
    for (const auto& [key, item] : list) keys.push_back(key + "=" + item.name);
    return keys;
  }

  std::vector<std::string> Titles() const {
    std::vector<std::string> t;
    for (const auto& box : boxes_.Shown()) t.push_back(box.title);
    return t;
  }

  fs::path dir_;
  std::string path_;
  ScriptedMessageBoxes boxes_;
};

TEST(TrustKeyTest, KeyDerivationAndCodeOfASizeThatIsAMultipleOf16) {
  const ListBlock k = DeriveListKey(BuiltInKeySeed(), BuiltInListConstant());
  EXPECT_EQ(k[2], 0x0D);
  EXPECT_NE(DeriveListKey(BuiltInKeySeed(), ListBlock{}), k);
  // Known answer for the default build settings, computed with OpenSSL's DES
  // in CBC mode: the seed under key BBFEB73D16BD1B65, then under 1B65EDA931D7736A.
  const ListBlock defaultSeed = {0x09, 0x06, 0xD1, 0x09, 0x62, 0xD5, 0xC3, 0xED,
                                 0xEB, 0x04, 0x8B, 0x46, 0x92, 0x66, 0xC7, 0x31};
  const ListBlock defaultConstant = {0xBB, 0xFE, 0xB7, 0x3D, 0x16, 0xBD, 0x1B, 0x65,
                                     0xED, 0xA9, 0x31, 0xD7, 0x73, 0x6A, 0x5E, 0x22};
  const unsigned char defaultIv[8] = {0x51, 0x4C, 0x58, 0x54, 0x52, 0x55, 0x53, 0x54};
  // DeriveListKey takes the seed and the constant as arguments but not the chaining vector, so its
  // result still depends on the build. The known answer holds for one vector and is compared just
  // when the build uses it.
  if (std::memcmp(kDesIv, defaultIv, 8) == 0) {
    const ListBlock expectedK = {0x1B, 0xA1, 0x0D, 0x0B, 0x69, 0x17, 0xB2, 0x7B,
                                 0x92, 0xB6, 0xF7, 0x6C, 0x5F, 0xB1, 0x79, 0xE8};
    EXPECT_EQ(DeriveListKey(defaultSeed, defaultConstant), expectedK);
  }

  // 32 bytes: 16 bytes, K, 16 bytes, K, and K once more for the empty piece.
  const auto dir = testing::FreshDir("trust-code");
  const std::string data = "0123456789abcdef" "ghijklmnopqrstuv";
  testing::WriteFileBytes(dir / "f", data);
  Md5 md5;
  md5.Update(data.data(), 16);
  md5.Update(k.data(), 16);
  md5.Update(data.data() + 16, 16);
  md5.Update(k.data(), 16);
  // This third K belongs to the empty read at the end of the file. The digest thus covers 32 bytes
  // of data and three times 16 bytes of key, 80 in total. A loop that stopped once the data was
  // used up would leave it out and change the code of files whose size is a multiple of 16.
  md5.Update(k.data(), 16);
  ListBlock expected{};
  md5.Final(expected.data());
  ListBlock code{};
  ASSERT_EQ(ListCodeOfFile((dir / "f").string(), &code), 0);
  EXPECT_EQ(code, expected);
  EXPECT_EQ(ListCodeOfFile((dir / "missing").string(), &code), -1);

  ListBlock bytes{};
  // Multiplying by 17 repeats the index as both hexadecimal digits: 10 gives 170, which is AA, and
  // 15 gives 255, the largest value a byte holds. The text then shows the byte order and the
  // upper-case letters at once.
  for (int i = 0; i < 16; ++i) bytes[i] = static_cast<unsigned char>(i * 17);
  EXPECT_EQ(ListCodeText(bytes), "00112233445566778899AABBCCDDEEFF");
}

TEST_F(TrustedListTest, InstalledListMatchesTheDefaultCode) {
  const std::string installed = testing::ReadFileBytes(QLX_INSTALLED_TRUST_DB);
  // The explicit length 2 is needed because a string built from the bare literal would end at its
  // first zero byte and be empty.
  EXPECT_EQ(installed, std::string("\x00\x00", 2)) << "setup installs the empty list";
  ListBlock code{};
  ASSERT_EQ(ListCodeOfFile(QLX_INSTALLED_TRUST_DB, &code), 0);
  // The code depends on the built-in key as well as on the file. Changing the seed, the constant
  // or the chaining vector of a build therefore requires a new default code, or a fresh
  // installation would warn at its first start.
  EXPECT_EQ(ListCodeText(code), DefaultListCode())
      << "QLX_TRUST_DEFAULT_LIST_CODE must be the code of the installed trust.db under the built "
         "key; with this key it is "
      << ListCodeText(code);

  // A fresh installation: the installed file, no stored code, no warning.
  testing::WriteFileBytes(path_, installed);
  TrustedList list;
  const ListLoadResult r = list.Load(path_);
  EXPECT_TRUE(r.fileFound);
  EXPECT_TRUE(r.codeMatched);
  EXPECT_TRUE(boxes_.Shown().empty());
  EXPECT_FALSE(listWarningShown);
  EXPECT_EQ(list.Count(), 0u);
  EXPECT_EQ(list.listConstant(), BuiltInListConstant());
}

TEST_F(TrustedListTest, NoFileAndNoChangeWritesNothing) {
  TrustedList list;
  const ListLoadResult r = list.Load(path_);
  EXPECT_FALSE(r.fileFound);
  EXPECT_EQ(list.Count(), 0u);
  EXPECT_TRUE(list.unchanged());
  // With nothing to write, Save reports success. Merely opening and closing the store must create
  // neither a file nor a code.
  EXPECT_TRUE(list.Save());
  EXPECT_FALSE(fs::exists(path_));
  EXPECT_FALSE(StoredCode().has_value());
  EXPECT_TRUE(boxes_.Shown().empty());
}

TEST_F(TrustedListTest, AddThenRemoveOfTheOnlyItemWritesTheEmptyList) {
  TrustedList list;
  list.Load(path_);
  const TrustItem item = MakeItem("Only", 1);
  EXPECT_TRUE(list.Add(item));
  EXPECT_FALSE(list.unchanged());
  EXPECT_TRUE(list.Remove(item));
  EXPECT_EQ(list.Count(), 0u);
  // The list is as empty as when it was loaded, yet it still counts as changed: the flag records
  // that an edit took place and does not compare contents. The save therefore creates the file.
  EXPECT_TRUE(list.Save());
  EXPECT_EQ(testing::ReadFileBytes(path_), std::string("\x00\x00", 2));
  // The two bytes are the installed list: their code is the default one.
  EXPECT_EQ(StoredCode(), std::string(DefaultListCode()));
  EXPECT_TRUE(boxes_.Shown().empty());
}

TEST_F(TrustedListTest, SaveAndLoadRoundTripWithFreshCode) {
  // The names cover the edges of the record format: an empty one, and one of 300 characters, whose
  // length does not fit in a single byte.
  const TrustItem a = MakeItem("Alice", 1), b = MakeItem("", 2), c = MakeItem(std::string(300, 'C'), 3);
  Save({a, b, c});
  ASSERT_TRUE(StoredCode().has_value());
  ListBlock code{};
  ASSERT_EQ(ListCodeOfFile(path_, &code), 0);
  EXPECT_EQ(*StoredCode(), ListCodeText(code));
  // No temporary file is left beside the list.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"trust.db"});

  TrustedList list;
  const ListLoadResult r = list.Load(path_);
  EXPECT_TRUE(r.codeMatched);
  EXPECT_EQ(r.itemsRead, 3u);
  EXPECT_TRUE(boxes_.Shown().empty());
  EXPECT_EQ(list.Count(), 3u);
  for (const TrustItem& item : {a, b, c}) {
    const auto found = list.FindById(IdOf(item));
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(*found, item);
    EXPECT_TRUE(list.IsSignatureTrusted(item.modulus, item.validFrom, item.validTo));
  }
  // The same key with another period is another signature.
  EXPECT_FALSE(list.IsSignatureTrusted(a.modulus, a.validFrom, a.validTo + 1));
  EXPECT_FALSE(list.Find(MakeItem("Alice", 4)).has_value());
  EXPECT_EQ(list.Find(MakeItem("another name", 1))->name, "Alice");  // IDs only
  EXPECT_EQ(list.path(), path_);
  EXPECT_TRUE(list.unchanged());
}

TEST_F(TrustedListTest, AddingAPresentSignatureKeepsItsPlaceWithTheNewName) {
  TrustedList list;
  list.Load(path_);
  for (std::uint32_t i = 1; i <= 40; ++i) ASSERT_TRUE(list.Add(MakeItem("n" + std::to_string(i), i)));
  // The expected order is this snapshot with one entry renamed. Replacing an item by removing it
  // and inserting it anew could move it, which would alter the order of the file and fail the
  // comparison.
  std::vector<std::string> before = Keys(list);
  ASSERT_TRUE(list.Add(MakeItem("renamed", 7)));
  EXPECT_EQ(list.Count(), 40u);
  const std::string id7 = IdOf(MakeItem("", 7));
  for (auto& k : before) {
    if (k == id7 + "=n7") k = id7 + "=renamed";
  }
  EXPECT_EQ(Keys(list), before);
}

TEST_F(TrustedListTest, RemovingAnAbsentSignatureChangesNothing) {
  Save({MakeItem("A", 1)});
  TrustedList list;
  list.Load(path_);
  EXPECT_TRUE(list.Remove(MakeItem("A", 2)));
  // Remove reports success for an absent item but must not mark the list changed, otherwise the
  // next Save would rewrite the file for nothing.
  EXPECT_TRUE(list.unchanged());
  EXPECT_EQ(list.Count(), 1u);
  // Removing through the stored item itself (as the dialog does).
  EXPECT_TRUE(list.Remove(*list.FindById(IdOf(MakeItem("", 1)))));
  EXPECT_EQ(list.Count(), 0u);
  EXPECT_FALSE(list.unchanged());
}

TEST_F(TrustedListTest, AStoredKeyIsUsedAsRead) {
  // One record stored under a key that is not its own ID, one stored under
  // the ID of another key: neither is trusted.
  const TrustItem own = MakeItem("own", 1), other = MakeItem("other", 2);
  // The map is filled directly because TrustedList::Add would file each item under its own ID, and
  // the point here is a file whose keys and items disagree.
  TrustMap map;
  map.SetAt("SOME-OTHER-KEY", std::make_unique<TrustItem>(own));
  map.SetAt(IdOf(own), std::make_unique<TrustItem>(other));
  testing::WriteFileBytes(path_, WriteTrustDb(map));
  TrustedList list;
  // The file was written without storing a code, so a checked load would warn; the check is not
  // the subject here.
  list.Load(path_, ListCodeCheck::Skip);
  ASSERT_TRUE(list.FindById("SOME-OTHER-KEY").has_value());
  EXPECT_EQ(list.FindById("SOME-OTHER-KEY")->name, "own");
  EXPECT_FALSE(list.FindById("some-other-key").has_value());
  EXPECT_EQ(list.Find(own)->name, "other");
  // The ID of "own" does lead to a record, but that record holds the key words of "other", so the
  // word-for-word comparison rejects it. On the next line the ID of "other" leads to no record at
  // all.
  EXPECT_FALSE(list.IsSignatureTrusted(own.modulus, own.validFrom, own.validTo));
  EXPECT_FALSE(list.IsSignatureTrusted(other.modulus, other.validFrom, other.validTo));
}

TEST_F(TrustedListTest, MismatchingOrMalformedCodesWarnOnceAndStillLoad) {
  Save({MakeItem("A", 1), MakeItem("B", 2)});
  const std::string good = *StoredCode();
  std::string lower = good;
  for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  std::string flipped = good;
  // Picks a digit that is certain to differ: a final 0 becomes 1, and anything else becomes 0. The
  // text stays 32 valid digits long, so it fails on its value and not on its form.
  flipped[31] = flipped[31] == '0' ? '1' : '0';
  struct Case {
    const char* what;
    std::optional<std::string> stored;
    bool warns;
  } const cases[] = {
      {"the code as written", good, false},
      {"lower-case digits", lower, false},
      {"one digit differs", flipped, true},
      {"31 digits", good.substr(0, 31), true},
      {"33 digits", good + "0", true},
      {"a non-digit", good.substr(0, 30) + "G0", true},
      {"empty", std::string(), true},
      {"absent: the default code, which is not this file's", std::nullopt, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.stored) {
      SetStoredCode(*c.stored);
    } else {
      // Without a stored entry Load compares with the default code, which belongs to the empty
      // list, so this file of two items must mismatch.
      ClearStoredCode();
    }
    listWarningShown = false;
    ScriptedMessageBoxes boxes;
    if (c.warns) boxes.Expect(kListModifiedTitle, MbAnswer::Ok);
    TrustedList list;
    const ListLoadResult r = list.Load(path_);
    EXPECT_EQ(r.codeMatched, !c.warns);
    EXPECT_EQ(listWarningShown, c.warns);
    EXPECT_EQ(list.Count(), 2u);
    EXPECT_TRUE(list.IsSignatureTrusted(MakeItem("", 1).modulus, 946684800, 2082672000));
    if (c.warns) {
      ASSERT_EQ(boxes.Shown().size(), 1u);
      EXPECT_EQ(boxes.Shown()[0].text, kListModifiedText);
      EXPECT_EQ(boxes.Shown()[0].icon, MbIcon::Warning);
      EXPECT_EQ(boxes.Shown()[0].buttons, platform::MbButtons::Ok);
    }
    // A warning by itself does not mark the list changed. Otherwise the next Save would give a
    // fresh code to a file the user has not yet looked at.
    EXPECT_TRUE(list.unchanged());
  }

  // A changed byte of the file warns too; the list is rewritten with a fresh
  // code when the List command marks it changed, after which it loads quietly.
  SetStoredCode(good);
  std::string bytes = testing::ReadFileBytes(path_);
  // Flips one bit in the last byte, so the size stays the same and the records can still be read.
  // The code alone reveals the change, and no box about an unreadable file is expected.
  bytes[bytes.size() - 1] ^= 1;
  testing::WriteFileBytes(path_, bytes);
  {
    ScriptedMessageBoxes boxes;
    boxes.Expect(kListModifiedTitle, MbAnswer::Ok);
    TrustedList list;
    list.Load(path_);
    EXPECT_TRUE(list.Save());  // unchanged: writes nothing
    EXPECT_EQ(*StoredCode(), good);
    boxes.Expect(kListModifiedTitle, MbAnswer::Ok);
    list.Load(path_);  // warns again
  }
  {
    ScriptedMessageBoxes boxes;
    boxes.Expect(kListModifiedTitle, MbAnswer::Ok);
    TrustedList list;
    list.Load(path_);
    // Without this call Save would write nothing and the mismatch would return at each load.
    // Marking the list changed has the altered contents written under a code of their own, which
    // is why the stored code then differs from the earlier one.
    list.MarkChanged();
    EXPECT_TRUE(list.Save());
  }
  EXPECT_NE(*StoredCode(), good);
  TrustedList list;
  EXPECT_TRUE(list.Load(path_).codeMatched);
}

TEST_F(TrustedListTest, SkippingTheCodeCheckShowsNothing) {
  Save({MakeItem("A", 1)});
  // This text acts as a marker: it must still be there, digit for digit, after the list is saved
  // below.
  SetStoredCode("00000000000000000000000000000000");
  TrustedList list;
  const ListLoadResult r = list.Load(path_, ListCodeCheck::Skip);
  EXPECT_FALSE(r.codeChecked);
  EXPECT_EQ(list.Count(), 1u);
  EXPECT_FALSE(listWarningShown);
  EXPECT_TRUE(boxes_.Shown().empty());

  // Saving such a list writes the file but not its code over the user's.
  ASSERT_TRUE(list.Add(MakeItem("B", 2)));
  EXPECT_TRUE(list.Save());
  EXPECT_EQ(*StoredCode(), "00000000000000000000000000000000");
  TrustedList again;
  // The check is skipped here too, because the save left no code for the new file.
  EXPECT_EQ(again.Load(path_, ListCodeCheck::Skip).itemsRead, 2u);
}

TEST_F(TrustedListTest, ReferenceListLoadsWithoutItsCode) {
  const auto ref = testing::ReferenceDir();
  if (!ref) GTEST_SKIP() << "reference folder absent: no trust-notary-b.db to read";
  TrustedList list;
  const ListLoadResult r = list.Load((*ref / "trust-notary-b.db").string(), ListCodeCheck::Skip);
  EXPECT_EQ(r.readResult, kTrustDbOk);
  ASSERT_EQ(list.Count(), 1u);
  const auto notary = list.FindById("644X-8K1D-L2ZCZ--HAMG-SKUC-YFA6Q");
  ASSERT_TRUE(notary.has_value());
  // The ID above was compared as text; this call computes it again from the key and period that
  // were read. Both agree only if the ID calculation matches the one behind the file.
  EXPECT_TRUE(list.IsSignatureTrusted(notary->modulus, notary->validFrom, notary->validTo));
  EXPECT_TRUE(boxes_.Shown().empty());
}

TEST_F(TrustedListTest, ADamagedFileKeepsTheItemsReadAndIsNotOverwritten) {
  Save({MakeItem("A", 1), MakeItem("B", 2), MakeItem("C", 3)});
  std::string bytes = testing::ReadFileBytes(path_);
  bytes.resize(bytes.size() - 10);  // the last record is cut
  testing::WriteFileBytes(path_, bytes);
  ListBlock code{};
  ASSERT_EQ(ListCodeOfFile(path_, &code), 0);
  // Stores the code of the cut file, so that the authentication check passes and the box can come
  // only from reading the records.
  SetStoredCode(ListCodeText(code));  // only the reading fails

  ScriptedMessageBoxes boxes;
  boxes.Expect(kListUnreadableTitle, MbAnswer::Ok);
  TrustedList list;
  const ListLoadResult r = list.Load(path_);
  EXPECT_TRUE(r.codeMatched);
  EXPECT_EQ(r.readResult, kTrustDbTruncated);
  EXPECT_EQ(list.Count(), 2u);
  ASSERT_EQ(boxes.Shown().size(), 1u);
  EXPECT_NE(boxes.Shown()[0].text.find(path_), std::string::npos);
  // Returns true without writing: the damaged load left the list unchanged, and the comparison
  // below proves that the cut file was not replaced by the two items that could be read.
  EXPECT_TRUE(list.Save());
  EXPECT_EQ(testing::ReadFileBytes(path_), bytes);

  // A damaged file after a good one: the map is emptied and `unchanged` kept.
  boxes.Expect(kListUnreadableTitle, MbAnswer::Ok);
  list.Load(path_);
  // Sets the changed flag before a load that fails, to show that such a load does not clear it.
  // The file of a single byte also has no matching code, which is why two boxes are expected.
  list.MarkChanged();
  testing::WriteFileBytes(path_, "\x05");
  boxes.Expect(kListModifiedTitle, MbAnswer::Ok);
  boxes.Expect(kListUnreadableTitle, MbAnswer::Ok);
  list.Load(path_);
  EXPECT_EQ(list.Count(), 0u);
  EXPECT_FALSE(list.unchanged());
}

TEST_F(TrustedListTest, ASaveThatCannotWriteSaysSoAndKeepsTheOldListAndCode) {
  Save({MakeItem("old", 1)});
  const std::string oldBytes = testing::ReadFileBytes(path_);
  const std::string oldCode = *StoredCode();

  struct Case {
    const char* what;
    std::string path;
  } const cases[] = {
      {"the folder does not exist", (dir_ / "missing" / "trust.db").string()},
      {"the list's name is a folder", (dir_ / "folder.db").string()},
  };
  fs::create_directory(dir_ / "folder.db");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedMessageBoxes boxes;
    boxes.Expect(kListNotSavedTitle, MbAnswer::Ok);
    TrustedList list;
    // Neither path can be read as a list file, yet loading shows nothing; the single box counted
    // below comes from Save.
    list.Load(c.path);
    ASSERT_TRUE(list.Add(MakeItem("new", 2)));
    EXPECT_FALSE(list.Save());
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_NE(boxes.Shown()[0].text.find("The Trusted List was not saved"), std::string::npos);
    EXPECT_NE(boxes.Shown()[0].text.find(c.path), std::string::npos);
    EXPECT_EQ(*StoredCode(), oldCode);
    // Items are released after a failed save too, so a caller cannot simply call Save again on the
    // same store: the change would have to be made anew.
    EXPECT_EQ(list.Count(), 0u);
  }
  EXPECT_EQ(testing::ReadFileBytes(path_), oldBytes);
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"folder.db", "trust.db"}));  // no temporary file left
}

TEST_F(TrustedListTest, ACodeThatCannotBeStoredIsReported) {
  Save({MakeItem("old", 1)});
  const std::string oldCode = *StoredCode();
  ::chmod(path_.c_str(), 0640);
  // While this is set, the code cannot be written, though it can still be read: the load below
  // finds its matching code and shows no box.
  platform::SetEnvironmentValue("QLX_REGISTRY_READONLY", "HKCU");
  {
    ScriptedMessageBoxes boxes;
    boxes.Expect(kCodeWriteTitle, MbAnswer::Ok);
    TrustedList list;
    list.Load(path_);
    ASSERT_TRUE(list.Add(MakeItem("new", 2)));
    // False does not mean here that the old list is still in place, as it does when the file
    // cannot be written. The file has been replaced and only its code is missing.
    EXPECT_FALSE(list.Save());
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].text, kCodeWriteText);
  }
  platform::SetEnvironmentValue("QLX_REGISTRY_READONLY", std::nullopt);
  EXPECT_EQ(*StoredCode(), oldCode);
  // The list itself was saved, with the permissions it had.
  struct stat st;
  ASSERT_EQ(::stat(path_.c_str(), &st), 0);
  // The mask drops the file type and keeps the permission bits. A save renames a new file over the
  // old one, so the mode survives only because it is carried over to the new file.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  ScriptedMessageBoxes boxes;
  boxes.Expect(kListModifiedTitle, MbAnswer::Ok);  // the next load warns
  TrustedList list;
  list.Load(path_);
  EXPECT_EQ(list.Count(), 2u);
}

TEST_F(TrustedListTest, ASavedStoreIsEmptyAndASecondSaveWritesNothing) {
  TrustedList list;
  list.Load(path_);
  ASSERT_TRUE(list.Add(MakeItem("A", 1)));
  EXPECT_TRUE(list.Save());
  EXPECT_EQ(list.Count(), 0u);
  EXPECT_TRUE(list.unchanged());
  // With the file gone, a second save that wrote anything would be seen. If Save emptied the store
  // but left it marked as changed, this call would write an empty list in place of the saved one.
  fs::remove(path_);
  EXPECT_TRUE(list.Save());
  EXPECT_FALSE(fs::exists(path_));
}

// A save ended between renaming its file into place and storing the code
// leaves that code pending: the next load accepts it for that file only.
TEST_F(TrustedListTest, APendingCodeVouchesOnlyForTheFileItsSaveWrote) {
  Save({MakeItem("A", 1)});
  const std::string oldCode = *StoredCode();
  const std::string oldFile = testing::ReadFileBytes(path_);
  // Adds B to the list that already holds A, so oldFile has one item and newFile has two, each
  // with its own code.
  Save({MakeItem("B", 2)});
  EXPECT_FALSE(PendingCode().has_value());  // a finished save leaves none
  const std::string newCode = *StoredCode();
  const std::string newFile = testing::ReadFileBytes(path_);

  // The new file in place, its code pending, the old code stored.
  SetStoredCode(oldCode);
  // Together with the line before, this is the state between rename and code: the file matches the
  // pending entry and not the stored one. Load must accept it, make that code the stored one and
  // remove the pending entry.
  SetPendingCode(newCode);
  {
    ScriptedMessageBoxes boxes;
    TrustedList list;
    EXPECT_TRUE(list.Load(path_).codeMatched);
    EXPECT_EQ(list.Count(), 2u);
  }
  EXPECT_EQ(StoredCode(), newCode);
  EXPECT_FALSE(PendingCode().has_value());

  // A save ended before its rename: the old file, its code stored, a code
  // pending for a file that never arrived. Loading drops that code, so the
  // file it was made for is not accepted later.
  const std::string unsaved = path_ + ".saving-left";
  testing::WriteFileBytes(unsaved, oldFile);
  // The file at path_ matches its stored code, so this pending code has no part in the result, but
  // it must be removed all the same. If it stayed, the older list renamed into place below would
  // be accepted without a warning.
  SetPendingCode(CodeOf(unsaved));
  {
    ScriptedMessageBoxes boxes;
    TrustedList list;
    EXPECT_TRUE(list.Load(path_).codeMatched);
  }
  EXPECT_FALSE(PendingCode().has_value());
  fs::rename(unsaved, path_);
  {
    ScriptedMessageBoxes boxes;
    boxes.Expect(kListModifiedTitle, MbAnswer::Ok);
    TrustedList list;
    EXPECT_FALSE(list.Load(path_).codeMatched);
  }

  // A change by hand matches neither code, pending or stored.
  testing::WriteFileBytes(path_, newFile);
  SetStoredCode(newCode);
  std::string edited = newFile;
  // Changes one bit and keeps the length. Both entries hold the code of the file before the edit,
  // so neither can match.
  edited[edited.size() - 80] ^= 0x01;
  testing::WriteFileBytes(path_, edited);
  SetPendingCode(newCode);
  ScriptedMessageBoxes boxes;
  boxes.Expect(kListModifiedTitle, MbAnswer::Ok);
  TrustedList list;
  EXPECT_FALSE(list.Load(path_).codeMatched);
  EXPECT_TRUE(listWarningShown);
}

TEST_F(TrustedListTest, SaveMergingAppliesThisStoresChangesToANewerList) {
  const TrustItem a = MakeItem("a", 1), b = MakeItem("b", 2), c = MakeItem("c", 3), d = MakeItem("d", 4),
                  e = MakeItem("e", 5);
  Save({a, b, c});
  // Both stores load a, b and c before either one saves. The first then leaves b, c and d in the
  // file. The second carries three changes, adding e, removing b and renaming c, and applying them
  // to the newer file gives c renamed, d and e.
  TrustedList one, two;
  one.Load(path_);
  two.Load(path_);
  ASSERT_TRUE(one.Add(d));
  ASSERT_TRUE(one.Remove(a));
  ASSERT_TRUE(one.SaveMerging());
  // Two saves later: its additions, removals and renamings are applied to
  // the list one saved, and one's changes stay.
  ASSERT_TRUE(two.Add(e));
  ASSERT_TRUE(two.Remove(b));
  ASSERT_TRUE(two.Add(MakeItem("c renamed", 3)));
  ASSERT_TRUE(two.Remove(MakeItem("", 99)));  // absent: no change to carry
  ASSERT_TRUE(two.SaveMerging());
  EXPECT_TRUE(boxes_.Shown().empty());
  {
    TrustedList list;
    EXPECT_TRUE(list.Load(path_).codeMatched);
    std::vector<std::string> names;
    for (const auto& [key, item] : list) names.push_back(item.name);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"c renamed", "d", "e"}));
  }

  // An item added again after another verifier removed it is back.
  TrustedList three, four;
  three.Load(path_);
  four.Load(path_);
  ASSERT_TRUE(three.Remove(d));
  ASSERT_TRUE(three.SaveMerging());
  // Only the last change for an ID counts. Removing d and adding it again is carried as an
  // addition, which puts d back although the other store has removed it in the meantime.
  ASSERT_TRUE(four.Remove(d));
  ASSERT_TRUE(four.Add(d));
  ASSERT_TRUE(four.SaveMerging());
  {
    TrustedList list;
    list.Load(path_);
    EXPECT_TRUE(list.Find(d).has_value());
  }

  // A list changed behind the program's back (its code not stored) is not
  // merged from: the save writes this store's own list, with its code.
  TrustedList five;
  five.Load(path_);
  TrustMap intruded;
  // Each call returns a temporary string that lives until the end of the whole statement, so the
  // pointer stays valid while ReadTrustDb runs.
  ReadTrustDb(reinterpret_cast<const unsigned char*>(testing::ReadFileBytes(path_).data()),
              testing::ReadFileBytes(path_).size(), intruded);
  intruded.SetAt(IdOf(MakeItem("intruder", 66)), std::make_unique<TrustItem>(MakeItem("intruder", 66)));
  testing::WriteFileBytes(path_, WriteTrustDb(intruded));
  ASSERT_TRUE(five.Add(MakeItem("f", 6)));
  ASSERT_TRUE(five.SaveMerging());
  {
    TrustedList list;
    EXPECT_TRUE(list.Load(path_).codeMatched);
    EXPECT_FALSE(list.Find(MakeItem("", 66)).has_value());
    EXPECT_TRUE(list.Find(MakeItem("", 6)).has_value());
    // The three items the store had loaded (c renamed, d and e) plus the new f. Merging from the
    // altered file would have given five.
    EXPECT_EQ(list.Count(), 4u);
  }

  // No file when loaded, one saved meanwhile: merged as well.
  path_ = (dir_ / "second.db").string();
  TrustedList six, seven;
  six.Load(path_);
  seven.Load(path_);
  // The second store loaded no file, so it has no code to compare with. The file that has since
  // appeared counts as newer because its code is stored, and b is added to it instead of replacing
  // a.
  ASSERT_TRUE(six.Add(a));
  ASSERT_TRUE(six.Save());
  ASSERT_TRUE(seven.Add(b));
  ASSERT_TRUE(seven.SaveMerging());
  TrustedList list;
  EXPECT_TRUE(list.Load(path_).codeMatched);
  EXPECT_EQ(list.Count(), 2u);
}

}  // namespace
}  // namespace qlx
