/*
 * Builds ZIP archives on the fly, or takes stored ones, unpacks them into scratch folders and
 * compares the resulting files, times, counts and output lines with what is expected. Most tests
 * go through Extract(), which calls UnzipArchive and gathers its message lines; the
 * DllProcessZipFiles tests fill in an UnzipRequest instead. That request takes plain function
 * pointers, so its callbacks share state through globals, which a test must set before the call
 * and reset afterwards. Archives come from Info-ZIP or Python's zipfile, and Wrapped() can put a
 * program in front or a signature block behind. The expected totals count members, so a folder or
 * link that has its own entry counts as well.
 */
#include "verifier/unzip/unzip_library.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"
#include "signing/signed_file.h"
#include "testing/signedfile/signed_file_writer.h"
#include "testing/test_world.h"
#include "verifier/unzip/unzip_test_archives.h"

namespace qlx {
namespace {

namespace fs = std::filesystem;
using testing::FilesBelow;
using testing::FreshDir;
using testing::kSourceTime;
using testing::MtimeOf;
using testing::ReadFileBytes;
using testing::RunPython;
using testing::RunZip;
using testing::SetMtime;
using testing::SourceFiles;
using testing::WriteFileBytes;

// The outcome of one run: the counts, and the message lines joined in the order they came, so a
// test can search for a line or check its place.
struct Extraction {
  UnzipSummary summary;
  std::string text;
};

// The callback holds a reference to the local `run`, which works because the messages arrive
// before UnzipArchive returns.
Extraction Extract(const fs::path& archive, const fs::path& target, bool alwaysOverwrite = true) {
  Extraction run;
  UnzipOptions o;
  o.archivePath = archive.string();
  o.targetFolder = target.string();
  o.alwaysOverwrite = alwaysOverwrite;
  o.message = [&](const std::string& t) {
    // Checked separately because the next test cannot see an empty string: find() gives npos, and
    // size() - 1 wraps round to the same value.
    EXPECT_FALSE(t.empty());
    // The first LF must also be the last character, so this fails both for text without an LF and
    // for text holding two lines.
    EXPECT_EQ(t.find('\n'), t.size() - 1) << "one line per call: " << t;
    run.text += t;
  };
  run.summary = UnzipArchive(o);
  return run;
}

bool Contains(const std::string& text, const std::string& piece) { return text.find(piece) != std::string::npos; }

// A Python raw string literal, so backslashes in the path stay as they are. The path must not
// contain a single quote, which would end the literal early.
std::string Quoted(const fs::path& p) { return "r'" + p.string() + "'"; }

// ---- the archives users meet: plain, with a program in front, with the
// signature block behind

enum class Maker { InfoZipDeflated, InfoZipStored, PythonDeflated, PythonStored };
// The trace text of the big test prints these as numbers, 0 for Plain up to 4 for PrefixAndBlock,
// so a new value in the middle shifts what a failure message means.
enum class Wrap { Plain, Prefix, PrefixAdjusted, SignatureBlock, PrefixAndBlock };

// Used only to label failures, through SCOPED_TRACE.
const char* MakerName(Maker m) {
  switch (m) {
    case Maker::InfoZipDeflated: return "zip";
    case Maker::InfoZipStored: return "zip -0";
    case Maker::PythonDeflated: return "zipfile deflated";
    case Maker::PythonStored: return "zipfile stored";
  }
  // Reached only for a value that is none of the enumerators. With no default case above, the
  // compiler can warn when a new Maker has no name.
  return "";
}

// Whichever tool packs it, the archive holds the same five members: docs/, docs/sub/ and three
// files. The callers' totals rely on that, so both branches must change together.
fs::path MakeArchive(Maker maker) {
  const fs::path src = testing::MakeSourceTree("src");
  const fs::path zip = FreshDir("zip") / "a.zip";
  if (maker == Maker::InfoZipDeflated || maker == Maker::InfoZipStored) {
    std::vector<std::string> args{"-q", "-r"};
    if (maker == Maker::InfoZipStored) args.push_back("-0");
    // The member names are given relative to the source tree, so that the archive holds "docs/..."
    // and not the full path.
    args.insert(args.end(), {zip.string(), "docs", "data.bin"});
    RunZip(src, args);
  } else {
    // The folders are listed explicitly because z.write() adds just the one entry it is given and
    // does not walk into a folder.
    RunPython("import zipfile, os\n"
              "src = " + Quoted(src) + "\n"
              "z = zipfile.ZipFile(" + Quoted(zip) + ", 'w', zipfile." +
              (maker == Maker::PythonDeflated ? "ZIP_DEFLATED" : "ZIP_STORED") + ")\n"
              "for name in ['docs/', 'docs/sub/', 'docs/readme.txt', 'docs/sub/deep.txt', 'data.bin']:\n"
              "    z.write(os.path.join(src, name), name)\n"
              "z.close()\n");
  }
  return zip;
}

// A program of 1000 bytes in front of the archive, as a self-extracting
// archive has.
std::string Prefix() {
  std::string p = "MZ";
  // Fills up to 1000 bytes with a fixed pattern, 7, 138, 13 and so on. Each byte is 131 above the
  // last modulo 256, while "K" is 251 above "P", so the filler never holds "PK" and cannot look
  // like a ZIP record.
  for (int i = 0; p.size() < 1000; ++i) p += static_cast<char>((i * 131 + 7) & 0xFF);
  return p;
}

// The checked file: the archive signed, with a dozen notary certificates so
// that the block behind the archive is longer than a ZIP reader's usual
// search for the end record.
std::string SignedBytes(const std::string& zipBytes, const fs::path& where) {
  testing::SignedFileParts parts;
  parts.original = zipBytes;
  parts.name = "archive.zip";
  parts.typeLetter = 'A';
  parts.certLetter = 'C';
  // Twelve times 902 bytes of free text is 10824, which is below the 16384 checked further down;
  // the rest has to come from the other bytes of the certificates and the block. Lower the count
  // or the text length only with that check in mind.
  for (int i = 0; i < 12; ++i) {
    testing::CertificateParts cp;
    cp.serialNumber = 5001 + i;
    cp.freeText = std::string(900, 'x') + "\r\n";
    parts.certData += testing::MakeCertificate(cp);
  }
  const testing::SignedFile signedFile = testing::MakeSignedFile(parts);
  EXPECT_GT(signedFile.bytes.size() - zipBytes.size(), 16384u);
  // A real signed file: the check accepts it.
  WriteFileBytes(where, signedFile.bytes);
  SignatureRecord record;
  // The two extra paths lie beside the signed file, which Wrapped() keeps in a folder of its own,
  // so they stay out of the target folder whose contents are compared.
  EXPECT_EQ(VerifySignedFile(where.string(), (where.parent_path() / "orig").string(),
                             (where.parent_path() / "cert").string(), record),
            0);
  return signedFile.bytes;
}

// Returns the path of a copy named checked.zip; the archive passed in is only read, so one archive
// can serve all the wraps in turn.
fs::path Wrapped(const fs::path& zip, Wrap wrap) {
  const std::string bytes = ReadFileBytes(zip);
  const fs::path dir = FreshDir("wrapped");
  const fs::path out = dir / "checked.zip";
  switch (wrap) {
    case Wrap::Plain: WriteFileBytes(out, bytes); break;
    // The offsets inside the archive still count from its own first byte, so each is 1000 too
    // small for this file and the reader has to work out the shift.
    case Wrap::Prefix: WriteFileBytes(out, Prefix() + bytes); break;
    // Here "zip -A" rewrites the offsets to count from the start of the file: a first member
    // recorded at 0 is then recorded at 1000. A reader that always added the prefix length would
    // fail on this one.
    case Wrap::PrefixAdjusted:
      WriteFileBytes(out, Prefix() + bytes);
      RunZip(dir, {"-q", "-A", out.string()});
      break;
    // SignedBytes writes the file itself, so its return value is not needed here.
    case Wrap::SignatureBlock: SignedBytes(bytes, out); break;
    case Wrap::PrefixAndBlock: SignedBytes(Prefix() + bytes, out); break;
  }
  return out;
}

// Runs four makers times five wraps, 20 archives, all with the same expected result. The archive
// is made once per maker and wrapped afresh each time.
TEST(UnzipArchive, ExtractsEveryMemberOfEveryKindOfArchive) {
  const Maker makers[] = {Maker::InfoZipDeflated, Maker::InfoZipStored, Maker::PythonDeflated,
                          Maker::PythonStored};
  const Wrap wraps[] = {Wrap::Plain, Wrap::Prefix, Wrap::PrefixAdjusted, Wrap::SignatureBlock,
                        Wrap::PrefixAndBlock};
  std::vector<std::string> expectedNames;
  for (const auto& f : SourceFiles()) expectedNames.push_back(f.name);
  // FilesBelow is compared as a list, so the order counts as well as the names.
  std::sort(expectedNames.begin(), expectedNames.end());

  for (Maker maker : makers) {
    const fs::path zip = MakeArchive(maker);
    for (Wrap wrap : wraps) {
      SCOPED_TRACE(std::string(MakerName(maker)) + ", wrap " + std::to_string(static_cast<int>(wrap)));
      const fs::path archive = Wrapped(zip, wrap);
      const fs::path target = FreshDir("target");
      const Extraction run = Extract(archive, target);
      EXPECT_TRUE(run.summary.opened) << run.text;
      EXPECT_EQ(FilesBelow(target), expectedNames) << run.text;
      for (const auto& f : SourceFiles()) {
        EXPECT_EQ(ReadFileBytes(target / f.name), f.bytes) << f.name;
        // ZIP's basic time field counts in steps of two seconds and zipfile writes no finer one,
        // so this equality needs kSourceTime to be an even second.
        EXPECT_EQ(MtimeOf(target / f.name), kSourceTime) << f.name;
        const bool stored = maker == Maker::InfoZipStored || maker == Maker::PythonStored;
        if (stored) {
          EXPECT_TRUE(Contains(run.text, " extracting: " + f.name + "\n")) << run.text;
        }
      }
      // Writing a file into a folder changes the folder's own time, so this holds only if folder
      // times are set after their contents are written. In the zipfile archives the folder entries
      // come first, which puts that to the test.
      EXPECT_EQ(MtimeOf(target / "docs"), kSourceTime);
      EXPECT_EQ(MtimeOf(target / "docs/sub"), kSourceTime);
      // Only data.bin is checked for the deflating makers, because Info-ZIP stores a file that
      // deflating would not make smaller, and such a file gets the other verb.
      if (maker == Maker::InfoZipDeflated || maker == Maker::PythonDeflated) {
        EXPECT_TRUE(Contains(run.text, "  inflating: data.bin\n")) << run.text;
      }
      EXPECT_TRUE(Contains(run.text, "   creating: docs/\n")) << run.text;
      // Comparing the position with the text's length makes the totals the very last line, not
      // just one that occurs somewhere. The 5 is three files and two folders.
      EXPECT_EQ(run.text.rfind("Done: 5 extracted, 0 skipped, 0 failed.\n"),
                run.text.size() - std::string("Done: 5 extracted, 0 skipped, 0 failed.\n").size())
          << run.text;
      EXPECT_EQ(run.text.find("Archive:  " + archive.string() + "\n"), 0u) << run.text;
    }
  }
}

// The text does contain "PK", where the last of the 5000 letters meets the "K", but no ZIP record
// follows it. Those two letters alone must not make a file count as an archive.
TEST(UnzipArchive, FileThatIsNoArchiveIsReported) {
  const fs::path dir = FreshDir("noarchive");
  WriteFileBytes(dir / "text.zip", std::string(5000, 'P') + "K not a zip\r\n");
  const fs::path target = FreshDir("target");
  const Extraction run = Extract(dir / "text.zip", target);
  EXPECT_FALSE(run.summary.opened);
  EXPECT_TRUE(Contains(run.text, "Cannot read the archive")) << run.text;
  EXPECT_TRUE(FilesBelow(target).empty());
}

// ---- members that must not be written

TEST(UnzipArchive, NamesOutsideTheTargetAreRefusedAndTheRestExtracted) {
  const fs::path base = FreshDir("hostile");
  const fs::path target = base / "target";
  const fs::path elsewhere = base / "elsewhere";
  fs::create_directories(target);
  fs::create_directories(elsewhere);
  const fs::path zip = base / "hostile.zip";
  // The folder for the absolute name really exists, so a write there would succeed and be noticed
  // if the name were not refused.
  const std::string absName = (elsewhere / "evil4.txt").string();
  // In 'a/../../evil2.txt' the first ".." takes back "a" and only the second leaves the target, so
  // a look at the first level would not catch it. The four backslashes here are two in the Python
  // source and one in the member name. The last member shows that work goes on after a refusal.
  RunPython("import zipfile\n"
            "z = zipfile.ZipFile(" + Quoted(zip) + ", 'w', zipfile.ZIP_DEFLATED)\n"
            "z.writestr('good.txt', 'good')\n"
            "z.writestr('../evil1.txt', 'x')\n"
            "z.writestr('a/../../evil2.txt', 'x')\n"
            "z.writestr('..\\\\evil3.txt', 'x')\n"
            "z.writestr(" + Quoted(absName) + ", 'x')\n"
            "z.writestr('after/ok.txt', 'after')\n"
            "z.close()\n");
  const Extraction run = Extract(zip, target);
  EXPECT_EQ(FilesBelow(target), (std::vector<std::string>{"after/ok.txt", "good.txt"})) << run.text;
  EXPECT_EQ(FilesBelow(elsewhere), std::vector<std::string>{});
  EXPECT_FALSE(fs::exists(base / "evil1.txt"));
  EXPECT_FALSE(fs::exists(base / "evil2.txt"));
  EXPECT_FALSE(fs::exists(base / "evil3.txt"));
  EXPECT_TRUE(Contains(run.text, "  skipping: ../evil1.txt  (\"..\" leads outside the target folder, not written)\n"))
      << run.text;
  EXPECT_TRUE(Contains(run.text, "  skipping: a/../../evil2.txt  (\"..\" leads")) << run.text;
  // The ZIP reader may already turn the backslash into "/".
  EXPECT_TRUE(Contains(run.text, "evil3.txt  (\"..\" leads outside")) << run.text;
  EXPECT_TRUE(Contains(run.text, "  skipping: " + absName + "  (absolute path, not written)\n")) << run.text;
  // Two good files against three climbing names and one absolute one. The folder "after" has no
  // entry of its own and so is not counted.
  EXPECT_TRUE(Contains(run.text, "Done: 2 extracted, 4 skipped, 0 failed.\n")) << run.text;
}

TEST(UnzipArchive, SymbolicLinksDoNotLeadOutOfTheTarget) {
  const fs::path base = FreshDir("links");
  const fs::path target = base / "target";
  const fs::path outside = base / "outside";
  fs::create_directories(target);
  fs::create_directories(outside);
  // A link the user already has in the target folder, pointing elsewhere.
  fs::create_directory_symlink(outside, target / "pre");
  const fs::path zip = base / "links.zip";
  // A link member is an entry whose upper 16 attribute bits hold the Unix mode of a symbolic link,
  // with the link's target as its data; system 3 marks those bits as Unix ones. Order matters:
  // 'up' comes before 'up/evil1.txt' and 'inner' before 'inner/through.txt', so the later member
  // meets whatever the link left behind.
  RunPython("import zipfile\n"
            "z = zipfile.ZipFile(" + Quoted(zip) + ", 'w')\n"
            "def link(name, to):\n"
            "    zi = zipfile.ZipInfo(name)\n"
            "    zi.create_system = 3\n"
            "    zi.external_attr = 0o120777 << 16\n"
            "    z.writestr(zi, to)\n"
            "link('up', '../outside')\n"
            "z.writestr('up/evil1.txt', 'x')\n"
            "link('abs', " + Quoted(outside) + ")\n"
            "z.writestr('docs/readme.txt', 'in')\n"
            "link('docs/deeper', '../../outside')\n"
            "link('docs/latest', 'readme.txt')\n"
            "link('inner', 'docs')\n"
            "z.writestr('inner/through.txt', 't')\n"
            "z.writestr('pre/evil2.txt', 'x')\n"
            "z.writestr('pre/sub/evil3.txt', 'x')\n"
            "z.close()\n");
  const Extraction run = Extract(zip, target);
  EXPECT_TRUE(FilesBelow(outside).empty()) << run.text;
  // The refused links are not made; a member below one goes into a real folder.
  EXPECT_FALSE(fs::is_symlink(target / "up"));
  EXPECT_TRUE(fs::is_directory(target / "up"));
  // symlink_status looks at the link itself. Plain exists() would follow it and would miss a link
  // whose target is not there.
  EXPECT_FALSE(fs::exists(fs::symlink_status(target / "abs")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(target / "docs/deeper")));
  ASSERT_TRUE(fs::is_symlink(target / "docs/latest"));
  EXPECT_EQ(fs::read_symlink(target / "docs/latest"), "readme.txt");
  ASSERT_TRUE(fs::is_symlink(target / "inner"));
  // Written as inner/through.txt but found in docs, which shows that a link staying inside the
  // target is followed and not replaced by a folder.
  EXPECT_EQ(ReadFileBytes(target / "docs/through.txt"), "t");
  const std::string why = "(a symbolic link leads outside the target folder, not written)\n";
  for (const char* name : {"up", "abs", "docs/deeper", "pre/evil2.txt", "pre/sub/evil3.txt"}) {
    EXPECT_TRUE(Contains(run.text, std::string("  skipping: ") + name + "  " + why)) << name << "\n" << run.text;
  }
  EXPECT_TRUE(Contains(run.text, "    linking: docs/latest  -> readme.txt\n")) << run.text;
  // Extracted are up/evil1.txt, docs/readme.txt, docs/latest, inner and inner/through.txt; the
  // five skipped are the names in the loop above.
  EXPECT_TRUE(Contains(run.text, "Done: 5 extracted, 5 skipped, 0 failed.\n")) << run.text;
}

// Inputs unzip_fuzz found (kept in fuzz/regressions/, where the fuzzer
// starts from them): links that the old lexical check let through although
// they lead outside, once the file system follows the links on their way.
// The target holds the user's own link "pre" to a folder outside.
TEST(UnzipArchive, LinksFoundByTheFuzzerDoNotLeadOutside) {
  struct Case {
    const char* archive;
    std::vector<std::string> made;     // links written
    std::vector<std::string> refused;  // links refused as leading outside
  } cases[] = {
      // "pre" leads outside: a link to it would too.
      {"link-through-user-link.zip", {}, {"via"}},
      // "d/up" is the target itself; ".." from there is outside.
      {"link-climbs-through-link.zip", {"d/up"}, {"esc"}},
      // "x" did not exist when "l1" came; made later, it would have turned
      // "x/.." into the target's parent.
      {"link-made-later.zip", {"d/up", "x"}, {"l1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.archive);
    // A fresh base for each archive, so that links made by one case cannot influence how the next
    // one is resolved.
    const fs::path base = FreshDir("fuzzlinks");
    const fs::path target = base / "target";
    const fs::path outside = base / "outside";
    fs::create_directories(target);
    fs::create_directories(outside);
    fs::create_directory_symlink(outside, target / "pre");
    const Extraction run = Extract(fs::path(QLX_UNZIP_REGRESSIONS) / c.archive, target);
    EXPECT_TRUE(FilesBelow(outside).empty()) << run.text;
    for (const std::string& name : c.made) EXPECT_TRUE(fs::is_symlink(target / name)) << name << "\n" << run.text;
    for (const std::string& name : c.refused) {
      EXPECT_FALSE(fs::exists(fs::symlink_status(target / name))) << name;
      EXPECT_TRUE(Contains(run.text, "  skipping: " + name +
                                         "  (a symbolic link leads outside the target folder, not written)\n"))
          << run.text;
    }
    // Resolved first because the scratch folder may itself be reached through a link; the resolved
    // link targets could not be compared with an unresolved path.
    const fs::path realTarget = fs::canonical(target);
    // By default the iterator does not descend into linked folders, so a link such as d/up, which
    // leads back to the target, causes no endless walk.
    for (const auto& e : fs::recursive_directory_iterator(target)) {
      if (!e.is_symlink() || e.path() == target / "pre") continue;
      // The weak form is used because it accepts a path whose last part does not exist, where
      // canonical() would throw.
      const fs::path to = fs::weakly_canonical(e.path());
      EXPECT_EQ(to.string().rfind(realTarget.string(), 0), 0u) << e.path() << " leads to " << to;
    }
  }
}

// Also found by unzip_fuzz: a member name's control characters went into the
// output raw (a CR LF in the name broke its line in two). The file keeps its
// name; the line shows it escaped.
TEST(UnzipArchive, ControlCharactersOfNamesAreEscapedInTheOutput) {
  // Copies the name of the current locale, since a later setlocale call may overwrite the returned
  // text. The destructor puts it back even when an ASSERT leaves the test early.
  struct LocaleGuard {
    std::string saved = std::setlocale(LC_CTYPE, nullptr);
    ~LocaleGuard() { std::setlocale(LC_CTYPE, saved.c_str()); }
  } guard;
  ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
  const fs::path target = FreshDir("controls");
  const Extraction run = Extract(fs::path(QLX_UNZIP_REGRESSIONS) / "name-with-controls.zip", target);
  // The bytes c2 85 are the UTF-8 form of U+0085, a control character beyond ASCII. The literal is
  // split before "b.txt" because "b" is a hex digit and would be read as part of the \x85 escape.
  const std::string name = "a\x1b[2J\r\n\xc2\x85" "b.txt";
  EXPECT_EQ(ReadFileBytes(target / name), "x");
  EXPECT_TRUE(Contains(run.text, " extracting: a\\x1b[2J\\x0d\\x0a\\xc2\\x85" "b.txt\n")) << run.text;
  EXPECT_TRUE(Contains(run.text, "Done: 1 extracted, 0 skipped, 0 failed.\n")) << run.text;
}

TEST(UnzipArchive, DamagedMemberIsNotWrittenAndTheOthersAre) {
  const fs::path base = FreshDir("crc");
  const fs::path zip = base / "crc.zip";
  // This archive is stored, not deflated, so the text stands in it as it is and find() hits
  // b.txt's data. Changing "h" to "J" leaves the recorded CRC as it was, and the two no longer
  // agree.
  RunPython("import zipfile\n"
            "p = " + Quoted(zip) + "\n"
            "z = zipfile.ZipFile(p, 'w')\n"
            "z.writestr('a.txt', 'A' * 100)\n"
            "z.writestr('b.txt', 'hello world' * 10)\n"
            "z.writestr('c.txt', 'C' * 50)\n"
            "z.close()\n"
            "d = bytearray(open(p, 'rb').read())\n"
            "d[d.find(b'hello world')] = ord('J')\n"
            "open(p, 'wb').write(d)\n");
  const fs::path target = base / "target";
  fs::create_directories(target);
  const Extraction run = Extract(zip, target);
  // A wrong CRC shows only once all the data has been read, so b.txt's absence proves that nothing
  // already unpacked was left behind.
  EXPECT_EQ(FilesBelow(target), (std::vector<std::string>{"a.txt", "c.txt"})) << run.text;
  EXPECT_TRUE(Contains(run.text, "  error:  b.txt  (ZIP bad CRC")) << run.text;
  EXPECT_TRUE(Contains(run.text, "Done: 2 extracted, 0 skipped, 1 failed.\n")) << run.text;
}

// ---- the overwrite choice

TEST(UnzipArchive, OverwriteChoiceWithOlderAndNewerFiles) {
  // Both makers are tried because they record time differently: Info-ZIP adds a UTC time, while
  // zipfile writes only the local time in two-second steps.
  struct Case {
    bool infoZip;
    bool alwaysOverwrite;
  } cases[] = {{true, true}, {true, false}, {false, true}, {false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.infoZip ? "zip" : "zipfile") + (c.alwaysOverwrite ? ", always" : ", not newer"));
    const fs::path src = FreshDir("src");
    WriteFileBytes(src / "a.txt", "archive a");
    WriteFileBytes(src / "b.txt", "archive b");
    SetMtime(src / "a.txt", kSourceTime);
    SetMtime(src / "b.txt", kSourceTime);
    const fs::path zip = FreshDir("zip") / "ab.zip";
    if (c.infoZip) {
      RunZip(src, {"-q", zip.string(), "a.txt", "b.txt"});
    } else {
      RunPython("import zipfile, os\n"
                "z = zipfile.ZipFile(" + Quoted(zip) + ", 'w', zipfile.ZIP_DEFLATED)\n"
                "for n in ['a.txt', 'b.txt']: z.write(os.path.join(" + Quoted(src) + ", n), n)\n"
                "z.close()\n");
    }
    const fs::path target = FreshDir("target");
    WriteFileBytes(target / "a.txt", "older a");
    WriteFileBytes(target / "b.txt", "newer b");
    // One file is a day older than its member and the other a day newer, a gap far above the
    // rounding of ZIP times. Without overwriting, only a.txt may change.
    SetMtime(target / "a.txt", kSourceTime - 86400);
    SetMtime(target / "b.txt", kSourceTime + 86400);

    const Extraction run = Extract(zip, target, c.alwaysOverwrite);
    EXPECT_EQ(ReadFileBytes(target / "a.txt"), "archive a");
    EXPECT_EQ(MtimeOf(target / "a.txt"), kSourceTime);
    if (c.alwaysOverwrite) {
      EXPECT_EQ(ReadFileBytes(target / "b.txt"), "archive b");
      EXPECT_EQ(MtimeOf(target / "b.txt"), kSourceTime);
      EXPECT_TRUE(Contains(run.text, "Done: 2 extracted, 0 skipped, 0 failed.\n")) << run.text;
    } else {
      EXPECT_EQ(ReadFileBytes(target / "b.txt"), "newer b");
      EXPECT_EQ(MtimeOf(target / "b.txt"), kSourceTime + 86400);
      EXPECT_TRUE(Contains(run.text, "  skipping: b.txt  (the existing file is newer)\n")) << run.text;
      EXPECT_TRUE(Contains(run.text, "Done: 1 extracted, 1 skipped, 0 failed.\n")) << run.text;
    }
    // Also shows that no helper file is left in the target after a file was replaced or kept.
    EXPECT_EQ(FilesBelow(target), (std::vector<std::string>{"a.txt", "b.txt"}));
  }
}

// ---- the library contract

std::vector<std::string>* gPrinted = nullptr;
// The exact output line, with its LF, at which RecordPrint calls UnzipAbort; empty means no abort.
std::string gAbortAt;

// Needs gPrinted to point to a live vector, as it is used without a check. The abort is raised
// from inside the callback, the way the dialog does it.
int RecordPrint(void* reserved, unsigned long length, const char* text) {
  EXPECT_EQ(reserved, nullptr);
  EXPECT_EQ(length, std::strlen(text));
  gPrinted->push_back(text);
  if (!gAbortAt.empty() && gAbortAt == text) UnzipAbort();
  return 0;
}

// Has to be set to 0 before a run whose calls are to be counted.
int gSounds = 0;
void CountSound() { ++gSounds; }

// The three-digit names sort in number order as long as there are at most 1000 members. No entry
// is made for the folder "m", so the totals equal the number of files.
fs::path MakeLargeArchive(const fs::path& dir, int members) {
  const fs::path zip = dir / "large.zip";
  RunPython("import zipfile\n"
            "z = zipfile.ZipFile(" + Quoted(zip) + ", 'w', zipfile.ZIP_DEFLATED)\n"
            "for i in range(" + std::to_string(members) + "):\n"
            "    z.writestr('m/f%03d.txt' % i, ''.join('%d:%d\\n' % (i, k) for k in range(1500)))\n"
            "z.close()\n");
  return zip;
}

// The same text the Python line in MakeLargeArchive produces, so the two must change together.
// Member 99 starts with "99:0", then "99:1", up to "99:1499", each on its own line.
std::string LargeMember(int i) {
  std::string s;
  for (int k = 0; k < 1500; ++k) s += std::to_string(i) + ":" + std::to_string(k) + "\n";
  return s;
}

TEST(DllProcessZipFiles, UnzipAbortStopsBeforeTheNextMemberIsWritten) {
  const fs::path base = FreshDir("abort");
  const fs::path zip = MakeLargeArchive(base, 300);
  const fs::path target = base / "target";
  fs::create_directories(target);
  // The request has no field for a target, so the process's current folder decides where the files
  // go and must be set before the call.
  ASSERT_TRUE(platform::SetCurrentFolder(target.string()));

  std::vector<std::string> printed;
  gPrinted = &printed;
  gAbortAt = "  inflating: m/f100.txt\n";
  gSounds = 0;
  // Kept in `base`, next to the target and not in it, so that the log does not turn up among the
  // extracted files.
  const fs::path logPath = base / "unzipped.log";
  std::FILE* log = std::fopen(logPath.c_str(), "wb");
  ASSERT_NE(log, nullptr);
  // The request keeps only a pointer to the characters, so this string has to outlive both calls.
  const std::string zipPath = zip.string();
  const char* names[] = {"*", nullptr};
  UnzipRequest request;
  request.print = RecordPrint;
  request.sound = CountSound;
  request.logStream = log;
  request.overwriteAll = 1;
  // Counts the patterns without the closing null.
  request.nameCount = 1;
  request.zipPath = zipPath.c_str();
  request.names = names;
  EXPECT_EQ(DllProcessZipFiles(&request), kUnzipStopped);
  // Closing writes out what is still buffered, so it must come before the log is read. The stream
  // is then taken out of the request, or the second call would write to a closed file.
  std::fclose(log);
  request.logStream = nullptr;
  gPrinted = nullptr;
  // Without this the second call would stop at the same line again.
  gAbortAt.clear();

  std::vector<std::string> expected;
  // Members f000 to f099 are complete. The line for f100 is printed before its data is written, so
  // an abort at that moment leaves f100 out altogether.
  for (int i = 0; i < 100; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "m/f%03d.txt", i);
    expected.push_back(name);
  }
  EXPECT_EQ(FilesBelow(target), expected);
  EXPECT_EQ(ReadFileBytes(target / "m/f099.txt"), LargeMember(99));
  // An ASSERT, because with fewer than three lines size() - 3 would wrap round and index far
  // outside the vector.
  ASSERT_GE(printed.size(), 3u);
  EXPECT_EQ(printed[printed.size() - 3], "  inflating: m/f100.txt\n");
  EXPECT_EQ(printed[printed.size() - 2], "  stopped: m/f100.txt  (not written)\n");
  EXPECT_EQ(printed.back(), "Stopped: 100 extracted, 0 skipped, 0 failed.\n");
  // The sound callback is called for a stopped run too, and just once.
  EXPECT_EQ(gSounds, 1);
  std::string all;
  for (const auto& p : printed) all += p;
  EXPECT_EQ(ReadFileBytes(logPath), all);

  // The next call starts afresh: the abort of the last one does not carry over.
  printed.clear();
  gPrinted = &printed;
  // The first 100 files already exist now and are written again because overwriteAll is still 1,
  // which is why the total is 300 and not 200.
  EXPECT_EQ(DllProcessZipFiles(&request), kUnzipDone);
  gPrinted = nullptr;
  EXPECT_EQ(FilesBelow(target).size(), 300u);
  EXPECT_EQ(ReadFileBytes(target / "m/f299.txt"), LargeMember(299));
  EXPECT_EQ(printed.back(), "Done: 300 extracted, 0 skipped, 0 failed.\n");
}

TEST(DllProcessZipFiles, NameListOverwriteFlagAndUnreadableArchive) {
  const fs::path base = FreshDir("contract");
  const fs::path zip = MakeArchive(Maker::InfoZipDeflated);
  const fs::path target = base / "target";
  fs::create_directories(target);
  ASSERT_TRUE(platform::SetCurrentFolder(target.string()));
  WriteFileBytes(target / "docs/readme.txt", "newer");
  // Ten seconds newer than the member, so with overwriteAll at 0 the file must keep its text.
  SetMtime(target / "docs/readme.txt", kSourceTime + 10);

  std::vector<std::string> printed;
  gPrinted = &printed;
  const std::string zipPath = zip.string();
  // "*" also matches "/", so this one pattern reaches docs/sub/deep.txt as well, while data.bin is
  // left out.
  const char* names[] = {"docs/*", nullptr};
  // Sound and log stay null here, so this run also covers a request without them.
  UnzipRequest request;
  request.print = RecordPrint;
  request.overwriteAll = 0;
  request.nameCount = 1;
  request.zipPath = zipPath.c_str();
  request.names = names;
  EXPECT_EQ(DllProcessZipFiles(&request), kUnzipDone);
  EXPECT_EQ(FilesBelow(target), (std::vector<std::string>{"docs/readme.txt", "docs/sub/deep.txt"}));
  EXPECT_EQ(ReadFileBytes(target / "docs/readme.txt"), "newer");

  const std::string notZip = (base / "plain.txt").string();
  WriteFileBytes(notZip, "just text\n");
  // Only the path changes; the rest of the request is used again, so gPrinted must still be set
  // while this call runs.
  request.zipPath = notZip.c_str();
  EXPECT_EQ(DllProcessZipFiles(&request), kUnzipNotReadable);
  EXPECT_EQ(DllProcessZipFiles(nullptr), kUnzipBadRequest);
  // `printed` is local to the test, so the global must not keep pointing to it.
  gPrinted = nullptr;
}

}  // namespace
}  // namespace qlx
