/*
 * Runs the dialog logic on real TrustedList objects, with scripted answers in place of message
 * boxes. Fixture saves five entries and loads them into a second list that starts unchanged, so a
 * test can tell whether the dialog touched it. Selections go in through SetSelected, and results
 * are read from the row images, `changed`, and the list's count and unchanged flag. The last test
 * goes through RunListAllCommand, with and without a load warning.
 */
#include "verifier/dialogs/trusted_list_dialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/testing/scripted_messagebox.h"
#include "signing/signature_id.h"
#include "testing/test_world.h"
#include "trust/trust_db.h"

namespace qlx {
namespace {

using platform::MbAnswer;
using platform::MbButtons;
using platform::MbIcon;
using testing::ScriptedMessageBoxes;

// The same seed gives the same key, so two items can share a key and differ just in their period,
// as the two Carol entries do. The odd multiplier keeps word 0 different for different seeds.
TrustItem Item(const std::string& name, std::uint32_t seed, std::int32_t from = 946684800,
               std::int32_t to = 2082672000) {
  TrustItem item;
  item.name = name;
  for (int i = 0; i < kBigNumWords; ++i) item.modulus.w[i] = seed * 2654435761u + static_cast<std::uint32_t>(i);
  item.validFrom = from;
  item.validTo = to;
  return item;
}

std::string IdOf(const TrustItem& item) { return SignatureIdOf(item.modulus, item.validFrom, item.validTo); }

// A list of five entries; two share a name but not a key, two share a key
// but not a period.
struct Fixture {
  TrustedList list;
  std::vector<TrustItem> items{Item("Alice", 1), Item("Bob", 2), Item("Alice", 3), Item("Carol", 4),
                               Item("Carol", 4, 946684800, 1900000000)};
  // Saved and loaded again, so that the list starts unchanged; `tampered`:
  // the stored authentication code no longer matches, so the load warns.
  explicit Fixture(bool tampered = false) {
    const std::string path = (testing::FreshDir("trust") / "trust.db").string();
    // A separate writer does the adding, because Add would leave `list` itself marked as changed.
    TrustedList writer;
    writer.Load(path);
    for (const auto& i : items) writer.Add(i);
    EXPECT_TRUE(writer.Save());
    ScriptedMessageBoxes boxes;
    if (tampered) {
      const ListCodeLocation where;
      // Has to come after Save, which stores the code, and before the Load below, which compares
      // it.
      EXPECT_TRUE(where.profile.WriteProfileString(where.section, where.value, std::string(32, '0')));
      boxes.Expect(kListModifiedTitle, MbAnswer::Ok);
    }
    list.Load(path);
    EXPECT_EQ(list.Count(), items.size());
    EXPECT_TRUE(list.unchanged());
    EXPECT_EQ(list.listWarningShown(), tampered);
  }
  // Works out the expected order from the items alone, without asking the list or the dialog.
  std::vector<std::string> SortedIds() const {
    std::vector<std::string> ids;
    for (const auto& i : items) ids.push_back(IdOf(i));
    std::sort(ids.begin(), ids.end());
    return ids;
  }
};

std::vector<int> Images(const TrustedListDialogLogic& d) {
  std::vector<int> v;
  for (const auto& r : d.rows()) v.push_back(r.image);
  return v;
}

TEST(TrustedListDialog, RowsAreSortedBySignatureIdAndStartKept) {
  Fixture f;
  TrustedListDialogLogic d(f.list);
  // Set by hand to prove that Open clears a value left from an earlier run.
  d.changed = true;
  d.Open();
  EXPECT_FALSE(d.changed);
  ASSERT_EQ(d.rows().size(), 5u);
  std::vector<std::string> ids;
  for (const auto& r : d.rows()) {
    ids.push_back(r.id);
    EXPECT_EQ(r.image, kKeptImage);
    EXPECT_FALSE(r.selected);
    EXPECT_EQ(r.name, f.list.FindById(r.id)->name);
  }
  EXPECT_EQ(ids, f.SortedIds());
  // Two halves of 15 characters, the "--" between them and one trailing space: 15 + 2 + 15 + 1 =
  // 33.
  EXPECT_EQ(std::string(kIdColumnWidthText).size(), 33u);
}

TEST(TrustedListDialog, EmptyListWarnsAsksAndChangesNothing) {
  TrustedList list;
  ScriptedMessageBoxes boxes;
  // Queued in the order of the calls below: Delete warns first, then Undelete asks. Yes is the
  // answer that would change rows if there were some.
  boxes.Expect(kNothingToDeleteTitle, MbAnswer::Ok);
  boxes.Expect(kNothingToUndeleteTitle, MbAnswer::Yes);
  TrustedListDialogLogic d(list);
  d.Open();
  EXPECT_TRUE(d.rows().empty());
  d.Delete();
  d.Undelete();
  d.Ok();
  EXPECT_FALSE(d.changed);
  EXPECT_TRUE(list.unchanged());
  ASSERT_EQ(boxes.Shown().size(), 2u);
  EXPECT_EQ(boxes.Shown()[0].text, kNothingToDeleteText);
  EXPECT_EQ(boxes.Shown()[0].icon, MbIcon::Warning);
  EXPECT_EQ(boxes.Shown()[1].text, kNothingToUndeleteText);
  EXPECT_EQ(boxes.Shown()[1].buttons, MbButtons::YesNo);
  EXPECT_EQ(boxes.Shown()[1].icon, MbIcon::Question);
}

TEST(TrustedListDialog, MarksThenCancelRemovesNothing) {
  Fixture f;
  TrustedListDialogLogic d(f.list);
  d.Open();
  d.SetSelected(0, true);
  d.SetSelected(3, true);
  d.Delete();
  // Rows 0 and 3 were selected, so those two carry image 1; the list itself is still untouched.
  EXPECT_EQ(Images(d), (std::vector<int>{1, 0, 0, 1, 0}));
  for (const auto& r : d.rows()) EXPECT_FALSE(r.selected);
  d.Cancel();
  EXPECT_FALSE(d.changed);
  EXPECT_EQ(f.list.Count(), 5u);
  EXPECT_TRUE(f.list.unchanged());
}

TEST(TrustedListDialog, UndeleteUnmarksSelectedRowsOrAllOnYes) {
  Fixture f;
  ScriptedMessageBoxes boxes;
  TrustedListDialogLogic d(f.list);
  d.Open();
  for (std::size_t i = 0; i < 5; ++i) d.SetSelected(i, true);
  d.Delete();
  EXPECT_EQ(Images(d), (std::vector<int>(5, 1)));

  // Selected rows: unmarked and unselected, the others keep their mark.
  d.SetSelected(1, true);
  // With rows 1 and 2 selected, Undelete acts at once and asks nothing, so no box is scripted for
  // it.
  d.SetSelected(2, true);
  d.Undelete();
  EXPECT_EQ(Images(d), (std::vector<int>{1, 0, 0, 1, 1}));
  for (const auto& r : d.rows()) EXPECT_FALSE(r.selected);

  // None selected: No keeps the marks, Yes clears every one.
  boxes.Expect(kNothingToUndeleteTitle, MbAnswer::No);
  d.Undelete();
  EXPECT_EQ(Images(d), (std::vector<int>{1, 0, 0, 1, 1}));
  boxes.Expect(kNothingToUndeleteTitle, MbAnswer::Yes);
  d.Undelete();
  EXPECT_EQ(Images(d), (std::vector<int>(5, 0)));

  // Every mark has been cleared by now, so Ok finds nothing to remove and the list stays
  // unchanged.
  d.Ok();
  EXPECT_FALSE(d.changed);
  EXPECT_EQ(f.list.Count(), 5u);
  EXPECT_TRUE(f.list.unchanged());
}

TEST(TrustedListDialog, OkRemovesTheMarkedEntries) {
  Fixture f;
  TrustedListDialogLogic d(f.list);
  d.Open();
  // Row 1 is the one left unmarked; its ID is noted now to identify the survivor. Ok works by ID
  // and not by position, so removing row 0 does not shift the rows after it: four of five go and
  // one stays.
  const std::string kept = d.rows()[1].id;
  d.SetSelected(0, true);
  d.SetSelected(2, true);
  d.SetSelected(3, true);
  d.SetSelected(4, true);
  d.Delete();
  d.Ok();
  EXPECT_TRUE(d.changed);
  EXPECT_FALSE(f.list.unchanged());
  ASSERT_EQ(f.list.Count(), 1u);
  EXPECT_TRUE(f.list.FindById(kept).has_value());
}

// A file changed behind the verifier's back can store an entry under an ID
// that its key and period no longer give; OK must still remove it.
TEST(TrustedListDialog, OkRemovesAnEntryStoredUnderAForeignId) {
  TrustMap map;
  // The ID is a fixed text, not the one that this item's key and period would give.
  map.SetAt("AAAA-AAAA-AAAAA--AAAA-AAAA-AAAAA", std::make_unique<TrustItem>(Item("Mallory", 7)));
  const auto path = testing::FreshDir("trust-foreign") / "trust.db";
  testing::WriteFileBytes(path, WriteTrustDb(map));
  TrustedList list;
  // The file was written directly and not through Save, so this load leaves out the code check.
  list.Load(path.string(), ListCodeCheck::Skip);
  ASSERT_EQ(list.Count(), 1u);
  TrustedListDialogLogic d(list);
  d.Open();
  d.SetSelected(0, true);
  d.Delete();
  d.Ok();
  EXPECT_TRUE(d.changed);
  EXPECT_EQ(list.Count(), 0u);
}

TEST(TrustedListDialog, MarkedRowGoneFromTheListIsSkipped) {
  Fixture f;
  TrustedListDialogLogic d(f.list);
  d.Open();
  const std::string id = d.rows()[0].id;
  d.SetSelected(0, true);
  d.Delete();
  // Takes the entry out behind the dialog's back. The row and its mark remain, since rows are
  // copies made by Open, and Ok must notice that FindById no longer finds the ID.
  ASSERT_TRUE(f.list.Remove(*f.list.FindById(id)));
  TrustedList& list = f.list;
  const std::size_t before = list.Count();
  d.Ok();
  EXPECT_FALSE(d.changed);
  EXPECT_EQ(list.Count(), before);
}

TEST(ListAllCommand, WarningMarksTheListAndChangesAskForARebuild) {
  // A rebuild is expected in the third case alone, where a report exists and an entry was removed.
  // The fourth removes an entry without a report: the list changes but no rebuild is asked for.
  // Both warned cases end with a changed list although the dialog was cancelled.
  struct Case {
    bool warning;
    bool reportExists;
    bool deleteOne;
    bool rebuild;
    bool listUnchanged;
  } cases[] = {
      {false, true, false, false, true}, {true, true, false, false, false}, {false, true, true, true, false},
      {false, false, true, false, false}, {true, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.warning << c.reportExists << c.deleteOne);
    Fixture f(c.warning);
    // Shows that the callback was called; without it, the checks inside the lambda could be
    // skipped unnoticed.
    bool ran = false;
    const bool rebuild = RunListAllCommand(f.list, c.reportExists, [&](TrustedListDialogLogic& d) {
      ran = true;
      EXPECT_EQ(d.rows().size(), 5u);
      if (c.deleteOne) {
        d.SetSelected(0, true);
        d.Delete();
        d.Ok();
      } else {
        d.Cancel();
      }
    });
    EXPECT_TRUE(ran);
    EXPECT_EQ(rebuild, c.rebuild);
    EXPECT_EQ(f.list.unchanged(), c.listUnchanged);
    EXPECT_EQ(f.list.Count(), c.deleteOne ? 4u : 5u);
  }
}

}  // namespace
}  // namespace qlx
