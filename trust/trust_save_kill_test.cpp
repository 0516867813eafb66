// A process killed at a random moment while it saves a large Trusted List
// leaves the old list or the new one, whole, never a broken file, and never a
// list whose code does not match (which would warn of a change nobody made).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/registry.h"
#include "platform/testing/scripted_messagebox.h"
#include "testing/test_world.h"
#include "trust/trusted_list.h"
#include "trust/trust_db.h"

extern char** environ;

namespace qlx {
namespace {

namespace fs = std::filesystem;

constexpr long kItems = 5000;  // about 1 MB
constexpr int kKills = 150;

pid_t Start(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // The saver's boxes (the warning after a kill between a rename and the
  // code's write) are printed to its stderr: keep them out of the test's.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

int Wait(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

// The generation of a whole list, or -1 (with the reason in *why).
long GenerationOf(const std::string& bytes, std::string* why) {
  TrustMap map;
  std::size_t records = 0;
  const int rc = ReadTrustDb(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), map, &records);
  if (rc != kTrustDbOk) {
    *why = "read result " + std::to_string(rc) + " after " + std::to_string(records) + " records";
    return -1;
  }
  if (records != static_cast<std::size_t>(kItems) || map.Count() != static_cast<std::size_t>(kItems)) {
    *why = std::to_string(records) + " records";
    return -1;
  }
  if (WriteTrustDb(map).size() != bytes.size()) {
    *why = "bytes after the last record";
    return -1;
  }
  long generation = -1;
  std::set<std::uint32_t> indexes;
  for (const auto& [key, item] : map) {
    long g = -1, index = -1;
    if (std::sscanf(item.name.c_str(), "generation %ld item %ld", &g, &index) != 2) {
      *why = "a foreign name: " + item.name;
      return -1;
    }
    if (generation >= 0 && g != generation) {
      *why = "generations " + std::to_string(generation) + " and " + std::to_string(g) + " mixed";
      return -1;
    }
    generation = g;
    indexes.insert(static_cast<std::uint32_t>(index));
  }
  if (indexes.size() != static_cast<std::size_t>(kItems)) {
    *why = "items missing";
    return -1;
  }
  return generation;
}

TEST(TrustSaveKillTest, AKilledSaveLeavesTheOldOrTheNewListWhole) {
  const std::string helper = (testing::BuildDir() / "bin" / "trust_save_loop").string();
  ASSERT_TRUE(fs::exists(helper)) << helper;
  const fs::path dir = testing::FreshDir("trust-kill");
  const std::string path = (dir / "trust.db").string();

  // Generation 0 exists before the first kill; time a few saves meanwhile.
  const auto t0 = std::chrono::steady_clock::now();
  pid_t pid = Start({helper, path, std::to_string(kItems), "0", "3"});
  ASSERT_GT(pid, 0);
  int status = Wait(pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  const auto cycle = (std::chrono::steady_clock::now() - t0) / 3;
  std::string why;
  long last = GenerationOf(testing::ReadFileBytes(path), &why);
  ASSERT_EQ(last, 2) << why;

  std::mt19937 random(12345);
  const long long cycleUs = std::chrono::duration_cast<std::chrono::microseconds>(cycle).count();
  std::uniform_int_distribution<long long> delayUs(0, 3 * cycleUs);
  int killedMidSave = 0;
  int killedBeforeTheCode = 0;
  int falseWarnings = 0;
  std::set<long> seen;
  for (int k = 0; k < kKills; ++k) {
    const long first = (k + 1) * 1000L;
    pid = Start({helper, path, std::to_string(kItems), std::to_string(first)});
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::microseconds(delayUs(random)));
    ASSERT_EQ(kill(pid, SIGKILL), 0);
    status = Wait(pid);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "the saver ended before it was killed, status " << status;

    const long g = GenerationOf(testing::ReadFileBytes(path), &why);
    ASSERT_GE(g, 0) << "kill " << k << ": trust.db is broken: " << why;
    // The old list, or one this run saved.
    ASSERT_TRUE(g == last || (g >= first && g < first + 1000)) << "kill " << k << ": generation " << g;
    last = g;
    seen.insert(g);
    // The code stays readable whatever moment the kill came at.
    const ListCodeLocation where;
    const std::string section = where.profile.SectionKeyPath(where.section);
    const auto code = platform::Registry::GetString(platform::RootKey::HKCU, section, where.value);
    ASSERT_TRUE(code.has_value()) << "kill " << k;
    ASSERT_EQ(code->size(), 32u) << "kill " << k;
    // A kill between the rename and the code's write leaves the new file with
    // its code still pending; the next load accepts and stores it.
    const auto pending = platform::Registry::GetString(platform::RootKey::HKCU, section,
                                                       where.value + TrustedList::kPendingCodeSuffix);
    ListBlock fileCode{};
    ASSERT_EQ(ListCodeOfFile(path, &fileCode), 0);
    killedBeforeTheCode += pending && *pending == ListCodeText(fileCode) && *code != *pending;
    {
      testing::ScriptedMessageBoxes boxes;  // a mismatch warning would fail here
      TrustedList list;
      const ListLoadResult r = list.Load(path);
      EXPECT_TRUE(r.codeMatched) << "kill " << k << ": the next start would warn of a change";
      falseWarnings += !r.codeMatched;
    }

    // A temporary file left beside the list shows that the kill came in the
    // middle of a save.
    bool leftover = false;
    for (const auto& e : fs::directory_iterator(dir)) {
      if (e.path().filename().string().rfind("trust.db.saving-", 0) == 0) {
        leftover = true;
        fs::remove(e.path());
      }
    }
    killedMidSave += leftover;
  }
  std::printf("%d kills, %d in the middle of writing a save, %d between a rename and its code, "
              "%d false mismatch warnings, %zu different generations found; one save takes about %lld us\n",
              kKills, killedMidSave, killedBeforeTheCode, falseWarnings, seen.size(), cycleUs);
  EXPECT_GE(killedMidSave, kKills / 30) << "too few kills landed inside a save for the test to mean much";
  EXPECT_GE(seen.size(), 2u) << "no save completed between the kills";
}

// Two verifiers that save one list at the same moment: with SaveMerging both
// changes survive; with either save the file and its code always match.
TEST(TrustSaveKillTest, TwoVerifiersSavingAtOnce) {
  const std::string helper = (testing::BuildDir() / "bin" / "trust_save_loop").string();
  ASSERT_TRUE(fs::exists(helper)) << helper;
  constexpr int kTrials = 20;
  int lostChanges = 0;
  for (const bool merge : {true, false}) {
    for (int t = 0; t < kTrials; ++t) {
      SCOPED_TRACE((merge ? "merge, trial " : "plain, trial ") + std::to_string(t));
      const fs::path dir = testing::FreshDir("trust-two");
      const std::string path = (dir / "trust.db").string();
      // Generation 0's items 0 and 1; A adds 10 and removes 0, B adds 20 and
      // removes 1.
      ASSERT_EQ(Wait(Start({helper, path, "2", "0", "1"})), 0);
      const char* how = merge ? "merge" : "plain";
      const pid_t a = Start({helper, "--edit", path, "10", "0", how});
      const pid_t b = Start({helper, "--edit", path, "20", "1", how});
      ASSERT_GT(a, 0);
      ASSERT_GT(b, 0);
      // Both have loaded and changed their lists before either saves.
      for (int i = 0; i < 60000 && !(fs::exists(path + ".ready-10") && fs::exists(path + ".ready-20")); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      ASSERT_TRUE(fs::exists(path + ".ready-10") && fs::exists(path + ".ready-20")) << "a saver did not start";
      testing::WriteFileBytes(path + ".go", "");
      EXPECT_EQ(Wait(a), 0);
      EXPECT_EQ(Wait(b), 0);

      testing::ScriptedMessageBoxes boxes;  // a mismatch warning fails here
      TrustedList list;
      const ListLoadResult r = list.Load(path);
      EXPECT_TRUE(r.codeMatched);
      std::set<std::string> names;
      for (const auto& [key, item] : list) names.insert(item.name);
      const std::set<std::string> both = {"generation 0 item 10", "generation 0 item 20"};
      if (merge) {
        EXPECT_EQ(names, both);
      } else {
        // A plain save writes its own list: one of the two, whole.
        const std::set<std::string> onlyA = {"generation 0 item 10", "generation 0 item 1"};
        const std::set<std::string> onlyB = {"generation 0 item 20", "generation 0 item 0"};
        EXPECT_TRUE(names == onlyA || names == onlyB);
        lostChanges += names != both;
      }
    }
  }
  std::printf("%d trials of each save; plain saves lost one verifier's change in %d\n", kTrials, lostChanges);
}

}  // namespace
}  // namespace qlx
