// qlcheck as a real program: the reference files agree with their manifest,
// the options, the exit status, and the Trusted List left untouched.
#include <gtest/gtest.h>

#include "platform/files.h"
#include "testing/run_program.h"
#include "testing/signedfile/manifest.h"
#include "testing/signedfile/signed_file_writer.h"
#include "testing/test_world.h"

namespace qlx {
namespace {

namespace fs = std::filesystem;
using testing::JsonValue;

testing::ProgramRun Qlcheck(std::vector<std::string> args) {
  args.insert(args.begin(), testing::BuiltProgram("qlcheck"));
  return testing::RunProgram(args);
}

JsonValue ParseLine(const std::string& line) {
  auto v = testing::ParseJson(line);
  if (!v) ADD_FAILURE() << "not JSON: " << line;
  return v.value_or(JsonValue{});
}

const JsonValue& At(const JsonValue& v, const std::string& key) {
  static const JsonValue none;
  const JsonValue* found = v.Find(key);
  if (!found) ADD_FAILURE() << "missing member " << key;
  return found ? *found : none;
}

TEST(Qlcheck, AgreesWithEveryReferenceCase) {
  const auto ref = testing::ReferenceDir();
  if (!ref) GTEST_SKIP() << "reference folder not found (QLX_REFERENCE_DIR); nothing to compare with";
  const auto manifest = testing::ParseJson(testing::ReadFileBytes(*ref / "manifest.json"));
  ASSERT_TRUE(manifest);
  for (const JsonValue& c : At(*manifest, "cases").items) {
    const std::string file = *c.Str("file");
    SCOPED_TRACE(file);
    const auto run = Qlcheck({"--json", (*ref / file).string()});
    const JsonValue j = ParseLine(run.out);
    const JsonValue& record = At(j, "record");
    const JsonValue& outcome = At(j, "outcome");
    EXPECT_EQ(j.Int("result"), c.Int("result"));

    const std::string expected = *c.Str("outcome");
    if (expected.rfind("ErrorReport ", 0) == 0) {
      EXPECT_EQ(outcome.Str("report"), "ErrorReport");
      EXPECT_EQ(outcome.Int("errorCode"), std::stoi(expected.substr(12)));
    } else {
      EXPECT_EQ(outcome.Str("report"), expected);
    }
    for (const char* key : {"signatureId", "originalName"}) {
      if (c.Find(key)) {
        EXPECT_EQ(record.Str(key), c.Str(key)) << key;
      }
    }
    for (const char* key : {"signedOn", "serialNumber", "fileAttributes", "typeFlags"}) {
      if (c.Find(key)) {
        EXPECT_EQ(record.Int(key), c.Int(key)) << key;
      }
    }
    for (const char* key : {"signerName", "signerText"}) {
      if (c.Find(key)) {
        EXPECT_EQ(outcome.Str(key), c.Str(key)) << key;
      }
    }
    for (const char* key : {"validCount", "expiredCount", "notYetValidCount"}) {
      if (c.Find(key)) {
        EXPECT_EQ(outcome.Int(key), c.Int(key)) << key;
      }
    }
    if (const JsonValue* ids = c.Find("notaryIds")) {
      const auto& certs = At(outcome, "certificates").items;
      ASSERT_EQ(certs.size(), ids->items.size());
      for (std::size_t i = 0; i < certs.size(); ++i) {
        EXPECT_EQ(certs[i].Str("notaryId"), ids->items[i].text);
        EXPECT_EQ(certs[i].Int("serialNumber"), static_cast<std::int64_t>(c.Find("certificateSerials")->items[i].number));
        EXPECT_EQ(certs[i].Str("formattedText"), c.Find("formattedCertificateTexts")->items[i].text);
      }
    }
    // The exit status follows the report's kind.
    const std::string kind = *At(j, "report").Str("kind");
    const int status = kind == "Trusted" ? 0 : kind == "Attention" ? 1 : kind == "Warning" ? 2 : 3;
    EXPECT_EQ(run.exitCode, status) << kind;
  }
}

TEST(Qlcheck, ANotaryInTheGivenTrustedListMakesTheNotarizedFileTrusted) {
  const auto ref = testing::ReferenceDir();
  if (!ref) GTEST_SKIP() << "reference folder not found (QLX_REFERENCE_DIR)";
  const auto run = Qlcheck({"--json", "--trust-list", (*ref / "trust-notary-b.db").string(),
                            (*ref / "notarized.doc.sig").string()});
  const JsonValue j = ParseLine(run.out);
  EXPECT_EQ(At(j, "outcome").Int("trustedNotaryCount"), 1);
  EXPECT_EQ(At(j, "report").Str("kind"), "Trusted");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, "");  // a named list's code is not checked: no warning
}

TEST(Qlcheck, TextReportAndWorstStatusOverFiles) {
  const fs::path dir = testing::FreshDir("qlcheck");
  testing::SignedFileParts good;
  testing::WriteFileBytes(dir / "good.txt", testing::MakeSignedFile(good).bytes);
  testing::WriteFileBytes(dir / "unsigned.txt", "just text\r\n");

  const auto one = Qlcheck({(dir / "good.txt").string()});
  EXPECT_EQ(one.exitCode, 1);
  EXPECT_EQ(one.out.rfind("Attention!\n\nFile \"" + (dir / "good.txt").string() + "\"\nis signed by a VALID", 0), 0u)
      << one.out;
  EXPECT_NE(one.out.find("\nNext steps in the verifier:\n"), std::string::npos);
  EXPECT_NE(one.out.find("  - To lookup the signature in the ID Server, click: [Look up Signature in ID Server]\n"),
            std::string::npos);
  EXPECT_EQ(one.out.find('\r'), std::string::npos);

  const auto both = Qlcheck({(dir / "good.txt").string(), (dir / "unsigned.txt").string()});
  EXPECT_EQ(both.exitCode, 2);
  EXPECT_NE(both.out.find("== " + (dir / "unsigned.txt").string() + "\nWARNING!\n"), std::string::npos);
}

TEST(Qlcheck, WritesTheOriginalWhereAsked) {
  const fs::path dir = testing::FreshDir("qlcheck-orig");
  testing::SignedFileParts parts;
  parts.original = "the original\r\n";
  parts.certLetter = 'U';
  parts.certData = testing::MakeSignerInfoBlock("Jane", "text");
  testing::WriteFileBytes(dir / "f.txt", testing::MakeSignedFile(parts).bytes);
  const auto run = Qlcheck({"--original", (dir / "out.txt").string(), "--certificates=" + (dir / "cert").string(),
                            (dir / "f.txt").string()});
  EXPECT_EQ(run.exitCode, 1) << run.err;
  EXPECT_EQ(testing::ReadFileBytes(dir / "out.txt"), "the original\r\n");
  EXPECT_NE(testing::ReadFileBytes(dir / "cert").find("Name:Jane"), std::string::npos);
}

TEST(Qlcheck, UsageErrors) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const Case cases[] = {
      {{}, "no file to check"},
      {{"--frobnicate", "x"}, "unknown option '--frobnicate'"},
      {{"x", "--trust-list"}, "option '--trust-list' needs a file name"},
      {{"--original", "o", "a", "b"}, "--original and --certificates take one FILE only"},
  };
  for (const auto& c : cases) {
    const auto run = Qlcheck(c.args);
    EXPECT_EQ(run.exitCode, 64);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
  }
  const auto help = Qlcheck({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_EQ(help.out.rfind("Usage: qlcheck", 0), 0u);
  EXPECT_EQ(Qlcheck({"--version"}).out, "qlcheck (Quillseal Verifier) 1.2\n");
}

TEST(Qlcheck, NeverWritesTheUsersTrustedList) {
  const fs::path dir = testing::FreshDir("qlcheck-list");
  testing::WriteFileBytes(dir / "good.txt", testing::MakeSignedFile(testing::SignedFileParts{}).bytes);
  const fs::path registryBefore = fs::path(std::getenv("QLX_REGISTRY_DIR"));
  const auto before = fs::is_empty(registryBefore);
  Qlcheck({(dir / "good.txt").string()});
  EXPECT_EQ(fs::is_empty(registryBefore), before);
  EXPECT_FALSE(fs::exists(fs::path(platform::HomeFolder()) / "QLXtest"));
}

}  // namespace
}  // namespace qlx
