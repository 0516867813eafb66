// What the tests of qlcheck as a program share: running it and reading its
// JSON lines.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/registry.h"
#include "testing/run_program.h"
#include "testing/signedfile/manifest.h"
#include "testing/signer/test_signer.h"
#include "testing/test_world.h"
#include "trust/trusted_list.h"

namespace qlx::testing::qlcheck {

inline testing::ProgramRun Qlcheck(std::vector<std::string> args) {
  args.insert(args.begin(), testing::BuiltProgram("qlcheck"));
  return testing::RunProgram(args);
}

inline testing::JsonValue ParseLine(const std::string& line) {
  auto v = testing::ParseJson(line);
  if (!v) ADD_FAILURE() << "not JSON: " << line;
  return v.value_or(testing::JsonValue{});
}

inline const testing::JsonValue& At(const testing::JsonValue& v, const std::string& key) {
  static const testing::JsonValue none;
  const testing::JsonValue* found = v.Find(key);
  if (!found) ADD_FAILURE() << "missing member " << key;
  return found ? *found : none;
}

// The verifier's settings pointed at a fresh profile folder, with its own
// Trusted List and temporary folder, as an installed verifier has them.
class OwnProfile {
 public:
  explicit OwnProfile(const std::string& hint) : dir_(testing::FreshDir(hint)) {
    std::filesystem::create_directories(temp());
    profile_.WriteProfileString("QLX Verifier", "UserProfDir", testing::Utf8(dir_) + qlx::platform::kSep);
  }
  ~OwnProfile() {
    profile_.DeleteProfileEntry("QLX Verifier", "UserProfDir");
    profile_.DeleteProfileEntry("QLX Verifier", "Option Pars");
  }
  std::filesystem::path temp() const { return dir_ / "temp"; }
  // Saves a Trusted List holding the test signer's key, with its code.
  void TrustTestSigner() const {
    qlx::TrustedList list;
    list.Load((dir_ / "trust.db").string());
    qlx::TrustItem item{"Test Signer", testing::TestKey::Fixed(0).n, 946684800, 2082672000};
    list.Add(item);
    ASSERT_TRUE(list.Save());
  }
  void SpoilListCode() const {
    profile_.WriteProfileString("QLX Verifier", "Option Pars", std::string(32, '0'));
  }
  std::vector<std::string> TempEntries() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(temp())) names.push_back(e.path().filename().string());
    return names;
  }

 private:
  std::filesystem::path dir_;
  platform::Profile profile_{"Corvanta\\QLX Verifier", "qlver"};
};

}  // namespace qlx::testing::qlcheck
