// The bundled samples are what the generator makes, and the main job's
// qlcheck run over them shows one report of each kind.
#include <gtest/gtest.h>

#include <filesystem>

#include "testing/run_program.h"
#include "testing/samples/samples.h"
#include "testing/test_world.h"

namespace fs = std::filesystem;

namespace qlx {
namespace {

fs::path SamplesDir() { return fs::path(QLX_SOURCE_DIR) / "samples"; }

TEST(Samples, CommittedFilesMatchTheGenerator) {
  for (const auto& [name, bytes] : testing::SampleFiles()) {
    const fs::path path = SamplesDir() / name;
    ASSERT_TRUE(fs::exists(path)) << path << " missing; run make_samples " << SamplesDir();
    EXPECT_TRUE(testing::ReadFileBytes(path) == bytes)
        << name << " differs from the generator's output; run make_samples " << SamplesDir();
  }
}

TEST(Samples, TheMainJobShowsEachKindOfReport) {
  struct Case {
    const char* file;
    const char* start;
  };
  const Case cases[] = {
      {"hello.txt.sig", "Attention!\n\nFile \""},
      {"data.bin.sig", "Attention!\n\nFile \""},
      {"expired.txt.sig", "WARNING!\n\nFile \""},
      {"signer.txt.sig", "Attention!\n\nFile \""},
      {"notarized.txt.sig", "File \""},  // the Trusted headline
      {"tampered.txt.sig", "WARNING!\n\nSignature verification has failed for file:\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const auto run = testing::RunProgram({testing::BuiltProgram("qlcheck"), "--trust-list",
                                          (SamplesDir() / "sample-trust.db").string(),
                                          (SamplesDir() / c.file).string()});
    EXPECT_EQ(run.out.rfind(c.start, 0), 0u) << run.out;
  }
  const auto trusted = testing::RunProgram({testing::BuiltProgram("qlcheck"), "--trust-list",
                                            (SamplesDir() / "sample-trust.db").string(),
                                            (SamplesDir() / "notarized.txt.sig").string()});
  EXPECT_EQ(trusted.exitCode, 0);
  EXPECT_NE(trusted.out.find("\" can be TRUSTED.\n"), std::string::npos) << trusted.out;
}

}  // namespace
}  // namespace qlx
