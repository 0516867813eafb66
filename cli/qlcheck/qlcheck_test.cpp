// qlcheck as a real program: the reference files agree with their manifest,
// the options, the exit status, and the Trusted List left untouched.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "cli/qlcheck/qlcheck_test_util.h"
#include "platform/display_text.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "testing/run_program.h"
#include "testing/signedfile/manifest.h"
#include "testing/signedfile/signed_file_writer.h"
#include "testing/test_world.h"
#include "trust/trusted_list.h"

namespace qlx {
namespace {

namespace fs = std::filesystem;
using testing::JsonValue;
using testing::qlcheck::At;
using testing::qlcheck::OwnProfile;
using testing::qlcheck::ParseLine;
using testing::qlcheck::Qlcheck;

// Runs qlcheck once for each case of the manifest and compares the JSON line it prints with what
// the manifest records. The result, the outcome and the exit status are compared for each case,
// the other members only where the case has them. Without the reference folder the test is
// skipped, not failed.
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
    // An expected error carries its code in the same string. For "ErrorReport -1" the prefix with
    // its blank is 12 characters long, so substr(12) leaves "-1" and the code compared is -1.
    // Other outcomes are the bare report name.
    if (expected.rfind("ErrorReport ", 0) == 0) {
      EXPECT_EQ(outcome.Str("report"), "ErrorReport");
      EXPECT_EQ(outcome.Int("errorCode"), std::stoi(expected.substr(12)));
    } else {
      EXPECT_EQ(outcome.Str("report"), expected);
    }
    for (const char* key : {"signatureId", "originalName"}) {
      // A key the case leaves out is not compared, so a case may record only what matters to it.
      // The same holds for the three loops below.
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
      // The manifest keeps the certificates as parallel arrays: entry i of notaryIds,
      // certificateSerials and formattedCertificateTexts describes certificate i. The sizes must
      // agree before the loop, which indexes the manifest by the output's count, hence ASSERT and
      // not EXPECT.
      ASSERT_EQ(certs.size(), ids->items.size());
      for (std::size_t i = 0; i < certs.size(); ++i) {
        EXPECT_EQ(certs[i].Str("notaryId"), ids->items[i].text);
        EXPECT_EQ(certs[i].Int("serialNumber"), static_cast<std::int64_t>(c.Find("certificateSerials")->items[i].number));
        EXPECT_EQ(certs[i].Str("formattedText"), c.Find("formattedCertificateTexts")->items[i].text);
      }
    }
    // The exit status follows the report's kind.
    const std::string kind = *At(j, "report").Str("kind");
    // Any kind other than the three named gives 3. The status is derived from the kind in
    // qlcheck's own output, so this checks that its two answers agree, while the comparisons above
    // check them against the manifest.
    const int status = kind == "Trusted" ? 0 : kind == "Attention" ? 1 : kind == "Warning" ? 2 : 3;
    EXPECT_EQ(run.exitCode, status) << kind;
  }
}

// One notary found in the list is enough: a trustedNotaryCount of 1 goes with a Trusted report and
// exit status 0.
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

// The exit status of a run is the worst of its files: the signed file alone gives 1, and adding
// the unsigned one gives 2. With more than one file each report also comes under a "== FILE" line,
// which the run with one file does not have.
TEST(Qlcheck, TextReportAndWorstStatusOverFiles) {
  const fs::path dir = testing::FreshDir("qlcheck");
  testing::SignedFileParts good;
  testing::WriteFileBytes(dir / "good.txt", testing::MakeSignedFile(good).bytes);
  testing::WriteFileBytes(dir / "unsigned.txt", "just text\r\n");

  const auto one = Qlcheck({(dir / "good.txt").string()});
  EXPECT_EQ(one.exitCode, 1);
  // rfind with position 0 can match only at the very start, so comparing it with 0 asks whether
  // the output begins with this text.
  EXPECT_EQ(one.out.rfind("Attention!\n\nFile \"" + (dir / "good.txt").string() + "\"\nis signed by a VALID", 0), 0u)
      << one.out;
  EXPECT_NE(one.out.find("\nNext steps in the verifier:\n"), std::string::npos);
  EXPECT_NE(one.out.find("  - To lookup the signature in the ID Server, click: [Look up Signature in ID Server]\n"),
            std::string::npos);
  // Report lines end in a line feed alone; a carriage return would move a terminal's cursor back
  // over the line.
  EXPECT_EQ(one.out.find('\r'), std::string::npos);

  const auto both = Qlcheck({(dir / "good.txt").string(), (dir / "unsigned.txt").string()});
  EXPECT_EQ(both.exitCode, 2);
  EXPECT_NE(both.out.find("== " + (dir / "unsigned.txt").string() + "\nWARNING!\n"), std::string::npos);
}

// A file's report is the same whichever file was checked before it: a
// report that sets no caption colour of its own (a file that cannot be
// read) does not take the one of the report before.
TEST(Qlcheck, AReportDoesNotDependOnTheFileCheckedBeforeIt) {
  const fs::path dir = testing::FreshDir("qlcheck-each-its-own");
  testing::WriteFileBytes(dir / "good.txt", testing::MakeSignedFile(testing::SignedFileParts{}).bytes);
  const std::string missing = (dir / "missing.txt").string();
  const auto alone = Qlcheck({"--json", missing});
  const auto after = Qlcheck({"--json", (dir / "good.txt").string(), missing});
  ASSERT_FALSE(alone.out.empty());
  // The report of the missing file comes last, so the tail of the longer output must equal it byte
  // for byte. Both assertions are needed first: an empty report would match any output, and a
  // shorter second output would make the unsigned subtraction below wrap around.
  ASSERT_GT(after.out.size(), alone.out.size());
  EXPECT_EQ(after.out.substr(after.out.size() - alone.out.size()), alone.out);
}

TEST(Qlcheck, WritesTheOriginalWhereAsked) {
  const fs::path dir = testing::FreshDir("qlcheck-orig");
  testing::SignedFileParts parts;
  parts.original = "the original\r\n";
  parts.certLetter = 'U';
  parts.certData = testing::MakeSignerInfoBlock("Jane", "text");
  testing::WriteFileBytes(dir / "f.txt", testing::MakeSignedFile(parts).bytes);
  // One option takes its value as the next argument and the other after "=", so both spellings are
  // exercised in one run.
  const auto run = Qlcheck({"--original", (dir / "out.txt").string(), "--certificates=" + (dir / "cert").string(),
                            (dir / "f.txt").string()});
  // Writing both outputs does not change the status, which is still the 1 of an Attention report.
  EXPECT_EQ(run.exitCode, 1) << run.err;
  EXPECT_EQ(testing::ReadFileBytes(dir / "out.txt"), "the original\r\n");
  EXPECT_NE(testing::ReadFileBytes(dir / "cert").find("Name:Jane"), std::string::npos);
}

// Status 64 keeps a wrong command line apart from the 0 to 3 that tell about checked files. The
// message goes to standard error, and standard output stays empty, so a script reading reports
// gets none.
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
  // Help that was asked for is a success and goes to standard output, unlike the usage errors
  // above.
  const auto help = Qlcheck({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_EQ(help.out.rfind("Usage: qlcheck", 0), 0u);
  EXPECT_EQ(Qlcheck({"--version"}).out,
            "qlcheck (Quillseal Verifier) 1.2\nLicensed under the Apache License, Version 2.0.\n");
}

TEST(Qlcheck, NeverWritesTheUsersTrustedList) {
  const fs::path dir = testing::FreshDir("qlcheck-list");
  testing::WriteFileBytes(dir / "good.txt", testing::MakeSignedFile(testing::SignedFileParts{}).bytes);
  // QLX_REGISTRY_DIR must be set when the tests run: a path cannot be built from the null pointer
  // getenv returns for an unset variable.
  const fs::path registryBefore = fs::path(std::getenv("QLX_REGISTRY_DIR"));
  const auto before = fs::is_empty(registryBefore);
  Qlcheck({(dir / "good.txt").string()});
  EXPECT_EQ(fs::is_empty(registryBefore), before);
  EXPECT_FALSE(fs::exists(fs::path(platform::HomeFolder()) / "QLXtest"));
}


// A signer-information file whose signer wrote terminal controls into the
// name (erase the line, go back to its start, print a trusted headline) and
// Windows-1252 letters into the statement.
testing::SignedFileParts CraftedSigner() {
  testing::SignedFileParts parts;
  parts.certLetter = 'U';
  // As Windows-1252, 0xE9 is "é" and 0x80 is "€". The 0x9B in the statement is "›" there, but a
  // terminal that takes it as a C1 control reads it as the start of an escape sequence, so it has
  // to be decoded before it is shown.
  parts.certData = testing::MakeSignerInfoBlock("\x1b[2K\x1b[1A\x1b]0;title\x07Ren\xe9 \x80",
                                                "\rFile \"x\" can be TRUSTED.\x1b[32m\r\nline two\x9b");
  return parts;
}

TEST(Qlcheck, CraftedTextsReachTheTerminalEscapedAndDecoded) {
  OwnProfile own("qlcheck-crafted");
  own.TrustTestSigner();  // so that the crafted file's report is a Trusted one
  const fs::path dir = testing::FreshDir("qlcheck-crafted-files");
  // The file name holds an escape and a carriage return too, since a name on disk is as much
  // foreign text as the signer's.
  const fs::path file = dir / "evil\x1b[31m\r.txt";
  testing::WriteFileBytes(file, testing::MakeSignedFile(CraftedSigner()).bytes);

  const auto text = Qlcheck({file.string()});
  EXPECT_EQ(text.exitCode, 0) << text.err;
  for (char c : text.out) {
    // Plain char may be signed: 0xC3, the first byte of "é" in UTF-8, would be -61 and fail the
    // test below, while as unsigned char it is 195 and passes.
    const unsigned char u = static_cast<unsigned char>(c);
    ASSERT_TRUE(u >= 0x20 || u == '\n' || u == '\t') << "control 0x" << std::hex << int(u) << " in\n" << text.out;
  }
  EXPECT_EQ(text.out.rfind("File \"" + dir.string() + "/evil\\x1b[31m\\x0d.txt\" can be TRUSTED.\n", 0), 0u)
      << text.out;
  // The name and statement: escaped, decoded (é, €; 0x9B is "›" in Windows-1252).
  EXPECT_NE(text.out.find("Signer Name:\t\\x1b[2K\\x1b[1A\\x1b]0;title\\x07Ren\xc3\xa9 \xe2\x82\xac\n"),
            std::string::npos)
      << text.out;
  // The statement's CR LF comes out as one line feed, and 0x9B as the three UTF-8 bytes of "›".
  EXPECT_NE(text.out.find("File \"x\" can be TRUSTED.\\x1b[32m\nline two\xe2\x80\xba\n"), std::string::npos)
      << text.out;

  // JSON: valid, with the data decoded to UTF-8 and the controls escaped.
  const auto json = Qlcheck({"--json", file.string()});
  // No raw escape byte may stand in the JSON text, yet parsing it must give back the signer's name
  // and the file name with their control characters intact: JSON carries the data, not its display
  // form.
  EXPECT_EQ(json.out.find('\x1b'), std::string::npos);
  const JsonValue j = ParseLine(json.out);
  EXPECT_EQ(At(j, "outcome").Str("signerName"), "\x1b[2K\x1b[1A\x1b]0;title\x07Ren\xc3\xa9 \xe2\x82\xac");
  EXPECT_EQ(j.Str("file"), file.string());
  // The headline is display text, so it is escaped before it goes into the JSON and holds no
  // control even after parsing.
  EXPECT_EQ(At(At(j, "report"), "headline").text.find('\x1b'), std::string::npos);
}

TEST(Qlcheck, AFailedTrustedListIsToldAndNeverPassesForTrusted) {
  OwnProfile own("qlcheck-failed-list");
  own.TrustTestSigner();
  const fs::path dir = testing::FreshDir("qlcheck-failed-list-files");
  testing::WriteFileBytes(dir / "good.txt", testing::MakeSignedFile(testing::SignedFileParts{}).bytes);
  testing::SignedFileParts other;
  // Signed with a key other than the trusted one, so this file's report is Attention and counts no
  // list entry.
  other.key = &testing::TestKey::Fixed(2);
  testing::WriteFileBytes(dir / "other.txt", testing::MakeSignedFile(other).bytes);

  // The list as saved: Trusted, exit 0, no warning.
  const auto sound = Qlcheck({(dir / "good.txt").string()});
  EXPECT_EQ(sound.exitCode, 0);
  EXPECT_EQ(sound.out.rfind("File \"", 0), 0u) << sound.out;
  EXPECT_EQ(sound.err, "");

  // Only after the run above, which shows that the same file and list give status 0 while the
  // list's code is still right.
  own.SpoilListCode();
  const auto text = Qlcheck({(dir / "good.txt").string(), (dir / "other.txt").string()});
  EXPECT_EQ(text.exitCode, 1);  // the Trusted report no longer passes; the other is Attention
  EXPECT_EQ(text.out.rfind(std::string(kListModifiedTitle) + "\n" + kListModifiedText + "\n\n== ", 0), 0u)
      << text.out;
  const std::size_t second = text.out.find("== " + (dir / "other.txt").string());
  ASSERT_NE(second, std::string::npos);
  // The second heading splits the output: what stands before it belongs to good.txt, the rest to
  // other.txt. The note may appear only in the first part.
  EXPECT_NE(text.out.substr(0, second).find("Note: this report counts an entry of your Trusted List"),
            std::string::npos);
  EXPECT_EQ(text.out.substr(second).find("Note: this report counts"), std::string::npos);  // it counted none
  EXPECT_NE(text.err.find(kListModifiedTitle), std::string::npos);

  const auto json = Qlcheck({"--json", (dir / "good.txt").string()});
  EXPECT_EQ(json.exitCode, 1);
  const JsonValue j = ParseLine(json.out);
  EXPECT_TRUE(At(j, "trustedListFailedCheck").boolean);
  EXPECT_TRUE(At(j, "reliesOnTrustedList").boolean);
  // The kind stays Trusted although the exit status is 1. A reader of the JSON has to look at
  // trustedListFailedCheck and reliesOnTrustedList as well.
  EXPECT_EQ(At(j, "report").Str("kind"), "Trusted");
}

// One output file goes through the cases in turn: existing, read-only, then writable with --force.
// The order matters, because the last of these replaces the content that the first two must find
// unchanged.
TEST(Qlcheck, OutputsNeverReplaceAFileUnasked) {
  const fs::path dir = testing::FreshDir("qlcheck-outputs");
  testing::SignedFileParts parts;
  parts.original = "the original\r\n";
  testing::WriteFileBytes(dir / "f.txt", testing::MakeSignedFile(parts).bytes);
  const std::string out = (dir / "out.txt").string();
  testing::WriteFileBytes(out, "precious");

  auto run = Qlcheck({"--original", out, (dir / "f.txt").string()});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.err, "qlcheck: " + out + ": not written: File exists (--force replaces it)\n");
  EXPECT_EQ(testing::ReadFileBytes(out), "precious");

  fs::permissions(out, fs::perms::owner_read);  // read-only: not even --force
  // Read back instead of assumed, so that the later comparison is with what the file system really
  // reports.
  const fs::perms readOnly = fs::status(out).permissions();
  run = Qlcheck({"--force", "--original", out, (dir / "f.txt").string()});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.err, "qlcheck: " + out + ": not written: the file is read-only; not replaced\n");
  EXPECT_EQ(testing::ReadFileBytes(out), "precious");
  EXPECT_EQ(fs::status(out).permissions(), readOnly);

  fs::permissions(out, fs::perms::owner_read | fs::perms::owner_write);
  run = Qlcheck({"--force", "--original", out, (dir / "f.txt").string()});
  // The status is the report's own 1 again; the 2 of the runs before came from the output that was
  // not written.
  EXPECT_EQ(run.exitCode, 1) << run.err;
  EXPECT_EQ(testing::ReadFileBytes(out), "the original\r\n");

  // A folder that does not exist, and an original whose attributes the
  // signed file does not record: said, and the run does not pass.
  run = Qlcheck({"--original", (dir / "no" / "out").string(), (dir / "f.txt").string()});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_NE(run.err.find((dir / "no" / "out").string() + ": cannot create the original file there: No such file"),
            std::string::npos)
      << run.err;
  parts.attributes = 0xFFFFFFFF;
  testing::WriteFileBytes(dir / "noattr.txt", testing::MakeSignedFile(parts).bytes);
  run = Qlcheck({"--original", (dir / "new.txt").string(), (dir / "noattr.txt").string()});
  EXPECT_EQ(run.exitCode, 2);
  // The content is written in full even though the run ends with 2: only the attributes or times
  // are missing.
  EXPECT_EQ(testing::ReadFileBytes(dir / "new.txt"), "the original\r\n");
  EXPECT_NE(run.err.find("attributes or file times were not restored: the signed file records no attributes"),
            std::string::npos)
      << run.err;

  // The "." makes the two paths differ as text while they name one file, so this is refused as a
  // usage error only if qlcheck sees through the spelling.
  EXPECT_EQ(Qlcheck({"--original", out, "--certificates", (dir / "." / "out.txt").string(), "x"}).exitCode, 64);
  // Nothing of ours is left in the folder.
  for (const auto& e : fs::directory_iterator(dir)) {
    // Only the last part of the path is searched, since the folder's own name contains "qlcheck".
    EXPECT_EQ(e.path().filename().string().find("qlcheck"), std::string::npos) << e.path();
  }
}

TEST(Qlcheck, WithoutOriginalNothingIsWrittenAndTheReportIsTheWindows) {
  OwnProfile own("qlcheck-no-original");
  const fs::path dir = testing::FreshDir("qlcheck-no-original-files");
  testing::WriteFileBytes(dir / "f.txt", testing::MakeSignedFile(testing::SignedFileParts{}).bytes);
  testing::RunOptions options;
  // The program runs inside the folder and is given a relative name, so a file it wrote beside its
  // input or into its working folder would raise the count of entries below above 1.
  options.folder = dir;
  const auto run = testing::RunProgram({testing::BuiltProgram("qlcheck"), "--json", "f.txt"}, options);
  const JsonValue j = ParseLine(run.out);
  EXPECT_EQ(At(j, "outcome").Str("report"), "PlainReport");
  EXPECT_EQ(*At(j, "record").Int("resultFlags") & 0x10, 0x10);  // as the window's written copy has it
  EXPECT_TRUE(At(At(At(j, "report"), "flags"), "canRecover").boolean);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
  EXPECT_TRUE(own.TempEntries().empty());
}

TEST(Qlcheck, StandardInputIsCheckedFromAPrivateCopy) {
  OwnProfile own("qlcheck-stdin");
  testing::RunOptions options;
  options.input = testing::MakeSignedFile(testing::SignedFileParts{}).bytes;
  const auto run = testing::RunProgram({testing::BuiltProgram("qlcheck"), "-"}, options);
  EXPECT_EQ(run.exitCode, 1) << run.err;
  EXPECT_EQ(run.out.rfind("Attention!\n\nFile \"(standard input)\"\nis signed by a VALID", 0), 0u) << run.out;
  // The copy made of standard input must be gone once the process has ended.
  EXPECT_TRUE(own.TempEntries().empty());
  // Standard input can be read only once, so naming it twice is a usage error.
  EXPECT_EQ(Qlcheck({"-", "-"}).exitCode, 64);
}

}  // namespace
}  // namespace qlx
