// The check session's temporary files against live and dead process ids,
// with a live process other than this one: its parent.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/files.h"
#include "platform/temp_files.h"
#include "testing/test_world.h"
#include "verifier/check_session.h"

namespace qlx {
namespace {

TEST(CheckSession, TemporaryFilesOfADeadVerifierGoAtTheNextStartThoseOfALiveOneStay) {
  const auto dir = testing::FreshDir("stale").string() + "/";
  // A process id that is free (none can be above the kernel's limit) and
  // one that runs: this process's parent.
  const std::string dead = dir + "ori-4194305-AbCdEf";
  const std::string live = dir + "cer-" + std::to_string(::getppid()) + "-AbCdEf";
  for (const std::string& f : {dead, live}) testing::WriteFileBytes(f, "left over");
  CheckSession s;
  s.ReserveTemporaryFiles(dir);
  EXPECT_NE(s.originalTemp.find("ori-" + platform::PidTag()), std::string::npos) << s.originalTemp;
  EXPECT_FALSE(platform::FileExists(dead));
  EXPECT_TRUE(platform::FileExists(live));
  s.DeleteTemporaryFiles();
}

}  // namespace
}  // namespace qlx
