/*
 * Holds the samples on disk against their generator, then runs the built program on them and on
 * altered copies. The later tests read their input from the samples folder, so a stale sample that
 * upsets them shows in the first test too. Altered files go to a fresh folder, which leaves the
 * samples untouched.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "cli/sample_verify/samples.h"
#include "testing/run_program.h"
#include "testing/test_world.h"

namespace fs = std::filesystem;

namespace qlx {
namespace {

fs::path SamplesDir() { return fs::path(QLX_SOURCE_DIR) / "samples"; }
// The program of this build (its path is compiled in: the test may run
// without the build folder in its environment).
const char* const kProgram = QLX_SAMPLE_VERIFY;

// The committed samples are what the generator makes now.
TEST(Samples, CommittedFilesMatchTheGenerator) {
  // Goes from the generator to the disk, so a surplus file in the folder is not noticed here; the
  // next test would run it as a signed file.
  for (const auto& [name, bytes] : qlx::testing::SampleFiles()) {
    const fs::path path = SamplesDir() / name;
    ASSERT_TRUE(fs::exists(path)) << path << " missing; run make_samples " << SamplesDir();
    // Comparing inside EXPECT_TRUE keeps the binary bytes out of the failure message.
    EXPECT_TRUE(qlx::testing::ReadFileBytes(path) == bytes)
        << name << " differs from the generator's output; run make_samples " << SamplesDir();
  }
}

TEST(SampleVerify, ReportsEachSampleAsTheScriptRunsIt) {
  std::vector<std::string> args = {kProgram};
  for (const auto& entry : fs::directory_iterator(SamplesDir())) args.push_back(entry.path().string());
  // args[0] is the program, so this asks for at least one sample; an empty folder would otherwise
  // run it without arguments. The folder's order is unspecified, hence the search for each line
  // below.
  ASSERT_GT(args.size(), 1u);
  const auto run = qlx::testing::RunProgram(args);
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  for (std::size_t i = 1; i < args.size(); ++i)
    EXPECT_NE(run.out.find(fs::path(args[i]).filename().string() + ": signature valid\n"), std::string::npos)
        << run.out;
}

TEST(SampleVerify, TamperedUnsignedAndMissingFiles) {
  const fs::path dir = qlx::testing::FreshDir("samples");
  std::string bytes = qlx::testing::ReadFileBytes(SamplesDir() / "hello.txt.sig");
  // Relies on the sample's words "was signed in text mode". The length stays the same, and folding
  // white space does not hide a changed letter.
  bytes[bytes.find("signed in")] = 'S';  // one letter of the covered text
  qlx::testing::WriteFileBytes(dir / "tampered.txt.sig", bytes);
  qlx::testing::WriteFileBytes(dir / "plain.txt", "no block here\r\n");
  // Line-end conversion keeps a text-mode signature valid.
  std::string lf = qlx::testing::ReadFileBytes(SamplesDir() / "hello.txt.sig");
  // Drops the CR of each CR LF until none is left: "a\r\nb" becomes "a\nb".
  for (std::size_t at; (at = lf.find("\r\n")) != std::string::npos;) lf.erase(at, 1);
  qlx::testing::WriteFileBytes(dir / "hello-lf.txt.sig", lf);

  // missing.sig is never written. The valid file comes last, to show that earlier failures neither
  // stop the run nor get cleared from the exit status.
  const auto run = qlx::testing::RunProgram({kProgram,
                                            (dir / "tampered.txt.sig").string(), (dir / "plain.txt").string(),
                                            (dir / "missing.sig").string(), (dir / "hello-lf.txt.sig").string()});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out,
            "tampered.txt.sig: signature does not match\n"
            "plain.txt: no signature block, or a damaged one\n"
            "missing.sig: cannot be read\n"
            "hello-lf.txt.sig: signature valid\n");

  EXPECT_EQ(qlx::testing::RunProgram({kProgram}).exitCode, 2);
}

}  // namespace
}  // namespace qlx
