#include "setup/zip/ziparchive.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <utime.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/testing/scripted_messagebox.h"
#include "setup/install/setup_fixture.h"
#include "setup/zip/inflate.h"
#include "testing/test_world.h"

namespace qlx {
namespace {

namespace fs = std::filesystem;
using platform::MbAnswer;
using platform::MbButtons;
using platform::MbIcon;
using testing::FreshDir;
using testing::ReadFileBytes;
using testing::ScriptedMessageBoxes;
using testing::WriteFileBytes;

// ---- test data

std::string RandomBytes(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng());
  return s;
}

std::string Text(std::size_t n, unsigned seed) {
  static const char* const words[] = {"install ", "the ", "verifier ", "into ", "folder ", "files, ",
                                      "archive ", "data1 ",   "\r\n",   "setup ", "program. "};
  std::mt19937 rng(seed);
  std::string s;
  while (s.size() < n) s += words[rng() % (sizeof words / sizeof words[0])];
  s.resize(n);
  return s;
}

std::uint16_t DosDate(int year, int month, int day) {
  return static_cast<std::uint16_t>(((year - 1980) << 9) | (month << 5) | day);
}
std::uint16_t DosTime(int hour, int minute, int second) {
  return static_cast<std::uint16_t>((hour << 11) | (minute << 5) | (second / 2));
}

std::time_t LocalTime(int year, int month, int day, int hour, int minute, int second) {
  struct tm tm {};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

std::time_t MTime(const fs::path& p) {
  struct stat st;
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st.st_mtime;
}

// ---- a small ZIP writer, for archives the tools cannot be made to write

std::string RawDeflate(const std::string& data) {
  z_stream z{};
  deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, data.size()) + 16, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

std::uint32_t Crc(const std::string& data) {
  return static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

struct Member {
  Member(std::string n, std::string d, int m = 8, bool desc = false)
      : name(std::move(n)), data(std::move(d)), method(m), descriptor(desc) {}
  std::string name;
  std::string data;
  int method = 8;
  bool descriptor = false;  // flag bit 3: CRC and sizes after the data, zeros in the local header
  std::optional<std::uint32_t> crc;  // default: the data's own
  std::uint16_t date = DosDate(2021, 6, 15);
  std::uint16_t time = DosTime(10, 20, 30);
  std::string localExtra;
  std::string centralExtra;
  unsigned flags = 0;  // general-purpose flags besides bit 3
  std::optional<std::uint32_t> declaredSize;  // default: the data's own size
  std::optional<std::size_t> sameDataAs;      // the directory points at that member's local header
  // Filled by BuildZip: the member's data as stored in the archive.
  std::string payload;
};

void Put16(std::string& s, unsigned v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>((v >> 8) & 0xFF);
}
void Put32(std::string& s, std::uint32_t v) {
  Put16(s, v & 0xFFFF);
  Put16(s, v >> 16);
}

std::string BuildZip(std::vector<Member>& members, const std::string& comment = "") {
  std::string out, central;
  std::vector<std::uint32_t> offsets;
  for (Member& m : members) {
    const std::uint32_t declared = m.declaredSize ? *m.declaredSize : static_cast<std::uint32_t>(m.data.size());
    m.payload = m.method == 8 ? RawDeflate(m.data) : m.data;
    const std::uint32_t crc = m.crc ? *m.crc : Crc(m.data);
    const std::uint32_t offset = static_cast<std::uint32_t>(out.size());
    const unsigned flags = m.flags | (m.descriptor ? 8 : 0);
    Put32(out, 0x04034B50);
    Put16(out, 20);
    Put16(out, flags);
    Put16(out, static_cast<unsigned>(m.method));
    Put16(out, m.time);
    Put16(out, m.date);
    Put32(out, m.descriptor ? 0 : crc);
    Put32(out, m.descriptor ? 0 : static_cast<std::uint32_t>(m.payload.size()));
    Put32(out, m.descriptor ? 0 : declared);
    Put16(out, static_cast<unsigned>(m.name.size()));
    Put16(out, static_cast<unsigned>(m.localExtra.size()));
    out += m.name + m.localExtra + m.payload;
    if (m.descriptor) {
      Put32(out, 0x08074B50);
      Put32(out, crc);
      Put32(out, static_cast<std::uint32_t>(m.payload.size()));
      Put32(out, declared);
    }
    Put32(central, 0x02014B50);
    Put16(central, 20);
    Put16(central, 20);
    Put16(central, flags);
    Put16(central, static_cast<unsigned>(m.method));
    Put16(central, m.time);
    Put16(central, m.date);
    Put32(central, crc);
    Put32(central, static_cast<std::uint32_t>(m.payload.size()));
    Put32(central, declared);
    Put16(central, static_cast<unsigned>(m.name.size()));
    Put16(central, static_cast<unsigned>(m.centralExtra.size()));
    Put16(central, 0);
    Put16(central, 0);
    Put16(central, 0);
    Put32(central, 0);
    offsets.push_back(offset);
    Put32(central, m.sameDataAs ? offsets.at(*m.sameDataAs) : offset);
    central += m.name + m.centralExtra;
  }
  const std::uint32_t centralOffset = static_cast<std::uint32_t>(out.size());
  out += central;
  Put32(out, 0x06054B50);
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, static_cast<unsigned>(members.size() & 0xFFFF));  // a count above 65535 wraps
  Put16(out, static_cast<unsigned>(members.size() & 0xFFFF));
  Put32(out, static_cast<std::uint32_t>(central.size()));
  Put32(out, centralOffset);
  Put16(out, static_cast<unsigned>(comment.size() & 0xFFFF));
  out += comment;
  return out;
}

// ---- what the extraction shows and records

struct RecordingProgress : ExtractProgress {
  void Open(const std::string& c, const std::string& a) override {
    ++opened;
    caption = c;
    archiveText = a;
  }
  void SetCurrent(const std::string& text) override { current.push_back(text); }
  void SetPosition(int position, std::int64_t count) override {
    positions.push_back(position);
    counts.push_back(count);
  }
  void HandleMessages() override { ++handled; }
  void Close() override { ++closed; }

  int opened = 0, closed = 0, handled = 0;
  std::string caption, archiveText;
  std::vector<std::string> current;
  std::vector<int> positions;
  std::vector<std::int64_t> counts;
};

struct Extraction {
  int result = -1;
  std::vector<std::string> log;  // the "File:" paths, in order
  RecordingProgress progress;
  ExtractFailure failure;
};

// Runs ExtractArchive on archive bytes placed in a fresh folder.
struct ZipFixture {
  fs::path source = FreshDir("archive");
  fs::path target = FreshDir("install") / "QLX Verifier";

  void Write(const std::string& bytes) { WriteFileBytes(source / "data1.qlz", bytes); }

  Extraction Extract() {
    Extraction e;
    e.result = ExtractArchive(source.string(), "data1.qlz", target.string(),
                              [&e](const std::string& path) { e.log.push_back(path); }, &e.progress, &e.failure);
    EXPECT_EQ(e.progress.opened, e.progress.closed);
    return e;
  }
  std::string Path(const std::string& name) const { return target.string() + "/" + name; }
};

// Runs a shell command for a tool that makes test archives.
void RunTool(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }

bool HaveTool(const char* name) {
  return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Writes a tree of files with a fixed modification time for Info-ZIP zip.
struct SourceTree {
  fs::path root = FreshDir("tree");
  std::vector<std::pair<std::string, std::string>> files = {
      {"readme.txt", Text(50000, 1)},
      {"bin/data.bin", RandomBytes(100000, 2)},
      {"bin/deep/more/notes.txt", Text(3000, 3)},
      {"empty.txt", ""},
      {"text32768.txt", Text(32768, 4)},
  };
  std::time_t mtime = LocalTime(2021, 6, 15, 10, 20, 30);

  SourceTree() {
    for (const auto& [name, data] : files) {
      WriteFileBytes(root / name, data);
      struct utimbuf times = {mtime, mtime};
      ::utime((root / name).c_str(), &times);
    }
    fs::create_directories(root / "emptydir");
  }
  // Info-ZIP zip of the whole tree, with its folder entries.
  std::string Zip(const std::string& options) {
    const fs::path archive = root.parent_path() / (root.filename().string() + ".zip");
    RunTool("cd '" + root.string() + "' && zip -q -r " + options + " '" + archive.string() + "' .");
    return ReadFileBytes(archive);
  }
};

void ExpectTreeExtracted(const SourceTree& tree, const ZipFixture& f, const Extraction& e) {
  EXPECT_EQ(e.result, 0);
  std::vector<std::string> expectedLog;
  for (const auto& [name, data] : tree.files) {
    expectedLog.push_back(f.Path(name));
    EXPECT_TRUE(ReadFileBytes(f.Path(name)) == data) << name;
    EXPECT_EQ(MTime(f.Path(name)), tree.mtime) << name;
  }
  EXPECT_TRUE(fs::is_directory(f.Path("emptydir")));
  // One line per file, none for the folder entries.
  std::vector<std::string> log = e.log;
  std::sort(log.begin(), log.end());
  std::sort(expectedLog.begin(), expectedLog.end());
  EXPECT_EQ(log, expectedLog);
}

// ---- archives made by the real tools

class InfoZipTest : public ::testing::TestWithParam<const char*> {};

TEST_P(InfoZipTest, ExtractsTreeWithFoldersAndTimes) {
  if (!HaveTool("zip")) GTEST_SKIP() << "Info-ZIP zip is not installed (scripts/deps.sh installs it)";
  SourceTree tree;
  ZipFixture f;
  f.Write(tree.Zip(GetParam()));
  ScriptedMessageBoxes boxes;
  const Extraction e = f.Extract();
  ExpectTreeExtracted(tree, f, e);
  EXPECT_EQ(e.progress.caption, "Installing files to: " + f.target.string() + "/");
  EXPECT_EQ(e.progress.archiveText, "Decompressing: " + f.source.string() + "/data1.qlz");
  EXPECT_EQ(e.progress.current.size(), tree.files.size());
  EXPECT_GE(e.progress.handled, static_cast<int>(tree.files.size()) + 4);  // files and folder entries
  ASSERT_FALSE(e.progress.positions.empty());
  EXPECT_TRUE(std::is_sorted(e.progress.positions.begin(), e.progress.positions.end()));
  EXPECT_LE(e.progress.positions.back(), kProgressRange);
  EXPECT_GT(e.progress.positions.back(), kProgressRange / 2);
}

INSTANTIATE_TEST_SUITE_P(Levels, InfoZipTest, ::testing::Values("-0", "-1", "-9"));

// With 1000 bytes in front (as behind a self-extracting program) every
// offset is off by 1000, and the archive still reads; so does a 20000-byte
// comment behind it.
TEST(ExtractArchiveTest, DataInFrontAndLongComment) {
  if (!HaveTool("zip")) GTEST_SKIP() << "Info-ZIP zip is not installed (scripts/deps.sh installs it)";
  SourceTree tree;
  std::string zip = tree.Zip("-9");
  ASSERT_EQ(zip.substr(zip.size() - 22, 4), std::string("PK\x05\x06", 4));
  zip[zip.size() - 2] = static_cast<char>(20000 & 0xFF);
  zip[zip.size() - 1] = static_cast<char>(20000 >> 8);
  zip += Text(20000, 5);
  ZipFixture f;
  f.Write(RandomBytes(1000, 6) + zip);
  ScriptedMessageBoxes boxes;
  ExpectTreeExtracted(tree, f, f.Extract());
}

// Python's zipfile writing to a pipe puts CRC and sizes after the data
// (flag bit 3); they come from the central directory.
TEST(ExtractArchiveTest, DataDescriptorsFromPythonZipfile) {
  if (!HaveTool("python3")) GTEST_SKIP() << "python3 is not installed";
  ZipFixture f;
  const std::string a = Text(70000, 7), b = RandomBytes(5000, 8);
  WriteFileBytes(f.source / "a.txt", a);
  WriteFileBytes(f.source / "b.bin", b);
  WriteFileBytes(f.source / "make.py",
                 "import sys, zipfile\n"
                 "with zipfile.ZipFile(sys.stdout.buffer, 'w', zipfile.ZIP_DEFLATED) as z:\n"
                 "    z.write(sys.argv[1], 'docs/a.txt')\n"
                 "    z.write(sys.argv[2], 'b.bin', zipfile.ZIP_STORED)\n");
  RunTool("cd '" + f.source.string() + "' && python3 make.py a.txt b.bin | cat > data1.qlz");
  const std::string zip = ReadFileBytes(f.source / "data1.qlz");
  ASSERT_GT(zip.size(), 30u);
  ASSERT_TRUE(zip[6] & 0x08) << "zipfile did not set flag bit 3";
  ScriptedMessageBoxes boxes;
  const Extraction e = f.Extract();
  EXPECT_EQ(e.result, 0);
  EXPECT_TRUE(ReadFileBytes(f.Path("docs/a.txt")) == a);
  EXPECT_TRUE(ReadFileBytes(f.Path("b.bin")) == b);
  EXPECT_EQ(e.log, (std::vector<std::string>{f.Path("docs/a.txt"), f.Path("b.bin")}));
}

// A stored member goes out in pieces of 16384 bytes, each advancing the
// progress count by its size.
TEST(ExtractArchiveTest, StoredMemberInPiecesOf16384) {
  if (!HaveTool("zip")) GTEST_SKIP() << "Info-ZIP zip is not installed (scripts/deps.sh installs it)";
  const fs::path tree = FreshDir("tree40000");
  const std::string data = RandomBytes(40000, 9);
  WriteFileBytes(tree / "forty.bin", data);
  RunTool("cd '" + tree.string() + "' && zip -q -0 ../forty.zip forty.bin");
  ZipFixture f;
  const std::string zip = ReadFileBytes(tree.parent_path() / "forty.zip");
  f.Write(zip);
  ScriptedMessageBoxes boxes;
  const Extraction e = f.Extract();
  EXPECT_EQ(e.result, 0);
  EXPECT_TRUE(ReadFileBytes(f.Path("forty.bin")) == data);
  EXPECT_EQ(e.progress.counts, (std::vector<std::int64_t>{16384, 32768, 40000}));
  const std::int64_t size = static_cast<std::int64_t>(zip.size());
  EXPECT_EQ(e.progress.positions, (std::vector<int>{static_cast<int>(16384 * 128 / size),
                                                    static_cast<int>(32768 * 128 / size),
                                                    static_cast<int>(40000 * 128 / size)}));
}

// ---- archives made here, byte by byte

TEST(ExtractArchiveTest, ZeroEntries) {
  ZipFixture f;
  std::vector<Member> none;
  f.Write(BuildZip(none));
  ScriptedMessageBoxes boxes;
  const Extraction e = f.Extract();
  EXPECT_EQ(e.result, 0);
  EXPECT_TRUE(e.log.empty());
  EXPECT_TRUE(fs::is_directory(f.target));
  EXPECT_TRUE(fs::is_empty(f.target));
  EXPECT_EQ(e.progress.opened, 1);
}

// The end record is looked for in the last 32000 bytes: a comment of up to
// 31978 bytes leaves it there.
TEST(ExtractArchiveTest, CommentLengthLimit) {
  for (const auto& [length, result] : std::vector<std::pair<std::size_t, int>>{
           {0, 0}, {31978, 0}, {31979, 2}, {40000, 2}}) {
    ZipFixture f;
    std::vector<Member> members = {{"a.txt", Text(1000, 10)}};
    f.Write(BuildZip(members, std::string(length, 'c')));
    ScriptedMessageBoxes boxes;
    const Extraction e = f.Extract();
    EXPECT_EQ(e.result, result) << length;
    EXPECT_EQ(fs::exists(f.Path("a.txt")), result == 0) << length;
  }
}

TEST(ExtractArchiveTest, UnreadableArchives) {
  std::vector<Member> one = {{"a.txt", "alpha"}};
  const std::string good = BuildZip(one);
  const std::size_t endAt = good.size() - 22;
  const std::size_t centralAt = endAt - 46 - 5;
  std::string tooBigDirectory = good;
  tooBigDirectory[endAt + 15] = '\x7F';  // directory size far beyond the start of the file
  std::string badCentral = good;
  badCentral[centralAt] = 'X';
  std::string badLocalOffset = good;
  badLocalOffset[centralAt + 42] = 7;
  std::string truncated = good;
  truncated[endAt + 10] = 2;  // two entries announced, one there

  struct Case {
    const char* name;
    std::optional<std::string> bytes;  // nullopt: no archive at all
  };
  const std::vector<Case> cases = {
      {"missing", std::nullopt},
      {"empty file", std::string()},
      {"shorter than an end record", std::string("PK\x05\x06", 4)},
      {"no end record", RandomBytes(5000, 11)},
      {"directory before the start of the file", tooBigDirectory},
      {"bad central signature", badCentral},
      {"bad local header offset", badLocalOffset},
      {"more entries announced than present", truncated},
  };
  for (const Case& c : cases) {
    ZipFixture f;
    if (c.bytes) f.Write(*c.bytes);
    ScriptedMessageBoxes boxes;  // none of these shows a message
    const Extraction e = f.Extract();
    EXPECT_EQ(e.result, 2) << c.name;
  }
}

TEST(ExtractArchiveTest, TargetThatIsNotAFolder) {
  ZipFixture f;
  std::vector<Member> one = {{"a.txt", "alpha"}};
  f.Write(BuildZip(one));
  WriteFileBytes(f.target, "a file where the folder should be");
  ScriptedMessageBoxes boxes;
  EXPECT_EQ(f.Extract().result, 2);
}

TEST(ExtractArchiveTest, DescriptorsMethodsAndExactWindow) {
  ZipFixture f;
  std::vector<Member> members = {
      {"window.txt", Text(32768, 12)},                   // deflated, output exactly one window
      {"stored.bin", RandomBytes(3000, 13), 0},          // stored
      {"sub/dir/late.txt", Text(9000, 14), 8, true},     // deflated with a data descriptor
      {"sub/stored-late.bin", RandomBytes(777, 15), 0, true},
      {"zero.txt", "", 0},
      {"sub/dir/", "", 0},                               // folder entry after its files
      {"extra.txt", "extra field skipped"},
  };
  members.back().localExtra = std::string("UT\x05\x00\x01\x00\x00\x00\x00", 9);
  f.Write(BuildZip(members));
  ScriptedMessageBoxes boxes;
  const Extraction e = f.Extract();
  EXPECT_EQ(e.result, 0);
  std::vector<std::string> expectedLog;
  for (const Member& m : members) {
    if (m.name.back() == '/') continue;
    EXPECT_TRUE(ReadFileBytes(f.Path(m.name)) == m.data) << m.name;
    expectedLog.push_back(f.Path(m.name));
  }
  EXPECT_EQ(e.log, expectedLog);
  EXPECT_EQ(e.progress.current.front(), "Extracting: window.txt");
}

// The count of deflated input runs over the whole archive in steps of
// 2000: two small members reach the first step together.
TEST(ExtractArchiveTest, DeflatedProgressCountsAcrossMembers) {
  ZipFixture f;
  std::vector<Member> members = {{"a.bin", RandomBytes(1500, 16)}, {"b.bin", RandomBytes(1500, 17)}};
  const std::string zip = BuildZip(members);
  ASSERT_LT(members[0].payload.size(), 2000u);
  ASSERT_GE(members[0].payload.size() + members[1].payload.size(), 2000u);
  f.Write(zip);
  ScriptedMessageBoxes boxes;
  const Extraction e = f.Extract();
  EXPECT_EQ(e.result, 0);
  EXPECT_EQ(e.progress.counts, (std::vector<std::int64_t>{2000}));
  EXPECT_EQ(e.progress.positions, (std::vector<int>{static_cast<int>(2000 * 128 / zip.size())}));
}

TEST(ExtractArchiveTest, NameCutTo260Characters) {
  ZipFixture f;
  const std::string name = "d1/" + std::string(150, 'n') + "/" + std::string(146, 'm');
  ASSERT_EQ(name.size(), 300u);
  std::vector<Member> members = {{name, Text(500, 18)}};
  f.Write(BuildZip(members));
  ScriptedMessageBoxes boxes;
  const Extraction e = f.Extract();
  EXPECT_EQ(e.result, 0);
  const std::string cut = name.substr(0, 260);
  EXPECT_TRUE(ReadFileBytes(f.Path(cut)) == members[0].data);
  EXPECT_EQ(e.log, (std::vector<std::string>{f.Path(cut)}));
  EXPECT_EQ(std::distance(fs::directory_iterator(f.target / "d1" / std::string(150, 'n')),
                          fs::directory_iterator()),
            1);
}

// A damaged member: the CRC message names it, the result is 2, the file
// written so far stays and is in the log (for the rollback), and nothing
// after it is touched.
TEST(ExtractArchiveTest, CorruptedMembers) {
  for (int method : {8, 0}) {
    ZipFixture f;
    std::vector<Member> members = {
        {"good.txt", Text(5000, 19)}, {"bad.txt", Text(100000, 20), method}, {"after.txt", "after"}};
    std::string zip = BuildZip(members);
    // Flip a byte in the middle of the damaged member's data.
    const std::size_t badData = 30 + 8 + members[0].payload.size() + 30 + 7;
    zip[badData + members[1].payload.size() / 2] ^= 0x55;
    f.Write(zip);
    ScriptedMessageBoxes boxes;
    boxes.Expect(kCrcErrorTitle, MbAnswer::Ok);
    const Extraction e = f.Extract();
    EXPECT_EQ(e.result, 2);
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].text, "bad.txt");
    EXPECT_EQ(boxes.Shown()[0].icon, MbIcon::Error);
    EXPECT_EQ(e.log, (std::vector<std::string>{f.Path("good.txt"), f.Path("bad.txt")}));
    EXPECT_TRUE(fs::exists(f.Path("bad.txt")));
    EXPECT_FALSE(fs::exists(f.Path("after.txt")));
    if (method == 0) {
      EXPECT_EQ(fs::file_size(f.Path("bad.txt")), 100000u);
    }
  }
}

// A member name that would leave the target folder: nothing of it is
// written, the message names it, the result is 2; what came before was
// logged so that the rollback removes it.
TEST(ExtractArchiveTest, HostileMemberNames) {
  const fs::path outside = FreshDir("outside");
  const std::vector<std::string> names = {
      "../escaped.txt",
      "sub/../../escaped.txt",
      "sub/../..",
      (outside / "escaped.txt").string(),
      "..\\escaped.txt",
      "C:escaped.txt",
  };
  for (const std::string& hostile : names) {
    ZipFixture f;
    std::vector<Member> members = {{"first.txt", "first"}, {hostile, "evil"}, {"last.txt", "last"}};
    f.Write(BuildZip(members));
    ScriptedMessageBoxes boxes;
    boxes.Expect(kUnsafeNameTitle, MbAnswer::Ok);
    const Extraction e = f.Extract();
    EXPECT_EQ(e.result, 2) << hostile;
    ASSERT_EQ(boxes.Shown().size(), 1u) << hostile;
    EXPECT_EQ(boxes.Shown()[0].text, hostile);
    EXPECT_EQ(boxes.Shown()[0].icon, MbIcon::Error);
    EXPECT_EQ(e.log, (std::vector<std::string>{f.Path("first.txt")})) << hostile;
    EXPECT_FALSE(fs::exists(f.target.parent_path() / "escaped.txt")) << hostile;
    EXPECT_FALSE(fs::exists(outside / "escaped.txt")) << hostile;
    EXPECT_FALSE(fs::exists(f.target / "sub")) << hostile;
    EXPECT_FALSE(fs::exists(f.Path("last.txt"))) << hostile;
    // Only the first member is in the target.
    EXPECT_EQ(std::distance(fs::directory_iterator(f.target), fs::directory_iterator()), 1) << hostile;
  }
}

TEST(ExtractArchiveTest, SafeNamesWithDots) {
  for (const char* name : {"a..b.txt", "..hidden", "dir/.../x.txt", "./here.txt"}) {
    EXPECT_FALSE(IsUnsafeMemberName(name)) << name;
  }
}

TEST(ExtractArchiveTest, MemberFolderThatCannotBeCreated) {
  ZipFixture f;
  std::vector<Member> members = {{"a.txt", "a file"}, {"a.txt/b/c.txt", "under a file"}};
  f.Write(BuildZip(members));
  ScriptedMessageBoxes boxes;
  boxes.Expect(kCreateFolderErrorTitle, MbAnswer::Ok);
  const Extraction e = f.Extract();
  EXPECT_EQ(e.result, 53);
  // The level that is a file is named, not the one below it.
  EXPECT_EQ(boxes.Shown().at(0).text, "a.txt");
  EXPECT_EQ(e.log, (std::vector<std::string>{f.Path("a.txt")}));
}

// The member's date and time, as local time, become the last-write time;
// an invalid one sets nothing.
TEST(ExtractArchiveTest, MemberTimes) {
  const std::time_t before = std::time(nullptr);
  struct Case {
    std::uint16_t date, time;
    std::optional<std::time_t> expected;  // nullopt: left as the file was made
  };
  const std::vector<Case> cases = {
      {DosDate(2021, 6, 15), DosTime(10, 20, 30), LocalTime(2021, 6, 15, 10, 20, 30)},
      {DosDate(1999, 12, 31), DosTime(23, 59, 58), LocalTime(1999, 12, 31, 23, 59, 58)},
      {DosDate(2020, 2, 29), DosTime(0, 0, 0), LocalTime(2020, 2, 29, 0, 0, 0)},
      {DosDate(2021, 13, 1), DosTime(1, 0, 0), std::nullopt},
      {DosDate(2021, 2, 29), DosTime(1, 0, 0), std::nullopt},
      {DosDate(2021, 4, 31), DosTime(1, 0, 0), std::nullopt},
      {DosDate(2021, 4, 0), DosTime(1, 0, 0), std::nullopt},
      {DosDate(2021, 4, 1), DosTime(24, 0, 0), std::nullopt},
      {DosDate(2021, 4, 1), static_cast<std::uint16_t>(DosTime(1, 0, 0) | 30), std::nullopt},  // 60 s
  };
  for (const Case& c : cases) {
    ZipFixture f;
    std::vector<Member> members = {{"t.txt", "time"}};
    members[0].date = c.date;
    members[0].time = c.time;
    f.Write(BuildZip(members));
    ScriptedMessageBoxes boxes;
    EXPECT_EQ(f.Extract().result, 0);
    if (c.expected) {
      EXPECT_EQ(MTime(f.Path("t.txt")), *c.expected) << c.date << " " << c.time;
    } else {
      EXPECT_GE(MTime(f.Path("t.txt")), before) << c.date << " " << c.time;
    }
  }
}

// Names that would split an install-log line, replace the log, or that the
// cut to 260 characters turned into a folder's: refused with the message
// (control bytes shown visibly) before anything of the member is written;
// no log line for it, and a victim named in it survives.
TEST(ExtractArchiveTest, NamesThatCouldWriteTheLogAreRefused) {
  const fs::path outside = FreshDir("victim");
  const std::string victim = (outside / "victim").string();
  WriteFileBytes(victim, "keep me");
  struct Case {
    std::string name, shown;
  };
  const std::vector<Case> cases = {
      {"x\nFile:" + victim, "x\\nFile:" + victim},
      {"x\r\nDire:" + outside.string() + "/", "x\\r\\nDire:" + outside.string() + "/"},
      {"sub/y\nHKCU:Software", "sub/y\\nHKCU:Software"},
      {std::string("victim\0.bak", 11), "victim\\x00.bak"},
      {"tab\there", "tab\\there"},
      {"del\x7f", "del\\x7F"},
      {"notes\x01", "notes\\x01"},                                    // the last byte
      {"sub/name\x1f", "sub/name\\x1F"},
      {std::string(259, 'e') + "\x1b", std::string(259, 'e') + "\\x1B"},  // the 260th, the last one read
      {"deinst.lst", "deinst.lst"},
      {"DEINST.LST", "DEINST.LST"},
      {"./Deinst.Lst", "./Deinst.Lst"},
      {"deinst.lst.new", "deinst.lst.new"},
      {"qlver.qlx-old", "qlver.qlx-old"},
      {"help/.qlx-kept/x", "help/.qlx-kept/x"},
      {std::string(259, 'd') + "/tail.txt", std::string(259, 'd') + "/"},
  };
  for (const Case& c : cases) {
    ZipFixture f;
    std::vector<Member> members = {{"first.txt", "first"}, {c.name, "evil"}, {"last.txt", "last"}};
    f.Write(BuildZip(members));
    ScriptedMessageBoxes boxes;
    boxes.Expect(kUnsafeNameTitle, MbAnswer::Ok);
    const Extraction e = f.Extract();
    EXPECT_EQ(e.result, 2) << c.shown;
    ASSERT_EQ(boxes.Shown().size(), 1u) << c.shown;
    EXPECT_EQ(boxes.Shown()[0].text, c.shown);
    EXPECT_EQ(e.log, (std::vector<std::string>{f.Path("first.txt")})) << c.shown;
    EXPECT_EQ(std::distance(fs::directory_iterator(f.target), fs::directory_iterator()), 1) << c.shown;
    EXPECT_EQ(ReadFileBytes(victim), "keep me");
  }
  // The log's name deeper down, and names only like the reserved ones, are fine.
  for (const char* fine : {"help/deinst.lst", "deinst.ls", "old.qlx-older", ".qlx-keptx"}) {
    EXPECT_FALSE(IsReservedMemberName(fine)) << fine;
  }
}

// A symbolic link in the target is never written through: a file link is
// replaced by the member (its target's bytes unchanged), a folder level that
// is a link is refused.
TEST(ExtractArchiveTest, SymbolicLinksInTheTargetAreNotFollowed) {
  const fs::path outside = FreshDir("linked");
  WriteFileBytes(outside / "victim", "the victim's bytes");
  ::chmod((outside / "victim").c_str(), 0644);
  {
    ZipFixture f;
    fs::create_directories(f.target);
    fs::create_symlink(outside / "victim", f.target / "qlcheck");
    std::vector<Member> members = {{"qlcheck", "the program", 0}};
    f.Write(BuildZip(members));
    ScriptedMessageBoxes boxes;
    EXPECT_EQ(f.Extract().result, 0);
    EXPECT_FALSE(fs::is_symlink(f.target / "qlcheck"));
    EXPECT_EQ(ReadFileBytes(f.target / "qlcheck"), "the program");
    EXPECT_EQ(ReadFileBytes(outside / "victim"), "the victim's bytes");
  }
  {
    ZipFixture f;
    fs::create_directories(f.target);
    fs::create_directory_symlink(outside, f.target / "help");
    std::vector<Member> members = {{"help/victim", "overwritten"}, {"help/new.html", "new"}};
    f.Write(BuildZip(members));
    ScriptedMessageBoxes boxes;
    boxes.Expect(kCreateFolderErrorTitle, MbAnswer::Ok);
    EXPECT_EQ(f.Extract().result, 53);
    EXPECT_EQ(boxes.Shown().at(0).text, "help");
    EXPECT_EQ(ReadFileBytes(outside / "victim"), "the victim's bytes");
    EXPECT_FALSE(fs::exists(outside / "new.html"));
  }
}

// An existing file is replaced by a new one (a new inode): a program that
// runs from the old file keeps it.
TEST(ExtractArchiveTest, ExistingFilesAreReplacedNotTruncated) {
  ZipFixture f;
  fs::create_directories(f.target);
  WriteFileBytes(f.target / "qlver", "old program");
  const fs::path held = FreshDir("held") / "hardlink";
  fs::create_hard_link(f.target / "qlver", held);
  std::vector<Member> members = {{"qlver", Text(70000, 30)}};
  f.Write(BuildZip(members));
  ScriptedMessageBoxes boxes;
  EXPECT_EQ(f.Extract().result, 0);
  EXPECT_TRUE(ReadFileBytes(f.target / "qlver") == members[0].data);
  EXPECT_EQ(ReadFileBytes(held), "old program");
}

// A member may not write more than its declared size: the first byte beyond
// it is a data error, and the file holds at most the declared bytes.
TEST(ExtractArchiveTest, MemberLargerThanDeclaredIsADataError) {
  for (int method : {8, 0}) {
    ZipFixture f;
    std::vector<Member> members = {{"bomb.bin", std::string(3 << 20, 'A'), method}, {"after.txt", "after"}};
    members[0].declaredSize = 1024;
    f.Write(BuildZip(members));
    ScriptedMessageBoxes boxes;
    boxes.Expect(kCrcErrorTitle, MbAnswer::Ok);
    const Extraction e = f.Extract();
    EXPECT_EQ(e.result, 2) << method;
    EXPECT_LE(fs::file_size(f.Path("bomb.bin")), 1024u) << method;
    EXPECT_FALSE(fs::exists(f.Path("after.txt"))) << method;
    // Exactly the declared size is fine.
    ZipFixture g;
    std::vector<Member> exact = {{"exact.bin", std::string(5000, 'B'), method}};
    exact[0].declaredSize = 5000;
    g.Write(BuildZip(exact));
    EXPECT_EQ(g.Extract().result, 0) << method;
  }
}

// Members that share data (the directory points two entries at one local
// header, or into another member's data) are refused before anything is
// written.
TEST(ExtractArchiveTest, OverlappingMembersAreRefused) {
  ZipFixture f;
  std::vector<Member> members = {{"one.txt", Text(20000, 31)}, {"two.txt", Text(20000, 31)}};
  members[1].sameDataAs = 0;
  f.Write(BuildZip(members));
  ScriptedMessageBoxes boxes;
  boxes.Expect(kOverlapTitle, MbAnswer::Ok);
  const Extraction e = f.Extract();
  EXPECT_EQ(e.result, 2);
  EXPECT_TRUE(e.log.empty());
  EXPECT_FALSE(fs::exists(f.Path("one.txt")));
  EXPECT_EQ(boxes.Shown().at(0).text, "one.txt\none.txt");  // both entries read its local header
}

// Declared sizes that the target's file system cannot hold: said with the
// figures before anything is written.
TEST(ExtractArchiveTest, NotEnoughSpaceIsToldBeforeWriting) {
  ZipFixture f;
  std::vector<Member> members;
  for (int i = 0; i < 6000; ++i) {
    members.emplace_back("m" + std::to_string(i), "x", 0);
    members.back().declaredSize = 0xFFFFFFFFu;  // 6000 x 4 GiB: more than any disk here
  }
  f.Write(BuildZip(members));
  ScriptedMessageBoxes boxes;
  boxes.Expect(kNoSpaceTitle, MbAnswer::Ok);
  const Extraction e = f.Extract();
  EXPECT_EQ(e.result, kExtractNoSpace);
  EXPECT_TRUE(e.log.empty());
  EXPECT_EQ(boxes.Shown().at(0).text.rfind("Not enough disk space in " + f.target.string() + "/: the files need " +
                                               std::to_string(6000ull * 0x100000000ull) + " bytes, and ",
                                           0),
            0u)
      << boxes.Shown().at(0).text;
}

// A write that fails because the file system is full is said so, not as a
// CRC error. A small file system is mounted for it where that is allowed;
// it is filled up by "another program" once the extraction has begun.
TEST(ExtractArchiveTest, FullFileSystemIsToldAsSuch) {
  const fs::path mountPoint = FreshDir("smallfs");
  if (::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=1m") != 0)
    GTEST_SKIP() << "cannot mount a small file system here";
  struct Unmount {
    fs::path p;
    ~Unmount() { ::umount2(p.c_str(), MNT_DETACH); }
  } unmount{mountPoint};
  ZipFixture f;
  f.target = mountPoint / "QLX Verifier";
  std::vector<Member> members = {{"a.bin", RandomBytes(300000, 40), 8}, {"b.bin", RandomBytes(300000, 41), 0}};
  f.Write(BuildZip(members));
  struct Filler : RecordingProgress {
    fs::path where;
    void HandleMessages() override {
      if (handled++ == 1) {
        std::string block(4096, 'f');
        std::FILE* out = std::fopen(where.c_str(), "w");
        while (out && std::fwrite(block.data(), 1, block.size(), out) == block.size() && std::fflush(out) == 0) {
        }
        if (out) std::fclose(out);
      }
    }
  };
  Filler filler;
  filler.where = mountPoint / "filler";
  ScriptedMessageBoxes boxes;
  boxes.Expect(kNoSpaceTitle, MbAnswer::Ok);
  const int result = ExtractArchive(f.source.string(), "data1.qlz", f.target.string(), ExtractLogFn(), &filler);
  EXPECT_EQ(result, kExtractNoSpace);
  ASSERT_EQ(boxes.Shown().size(), 1u);
  EXPECT_EQ(boxes.Shown()[0].text, "Not enough disk space to write b.bin.");
}

// ---- archives refused before anything is written

void Patch16(std::string& s, std::size_t at, unsigned v) {
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}
void Patch32(std::string& s, std::size_t at, std::uint32_t v) {
  Patch16(s, at, v & 0xFFFF);
  Patch16(s, at + 2, v >> 16);
}
std::uint32_t Get32(const std::string& s, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(s[at])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 3])) << 24;
}

// Two members, the first stored (so that a reader that does not check first
// would write it), the second deflated.
std::vector<Member> TwoMembers() { return {{"first.txt", Text(3000, 40), 0}, {"second.txt", Text(3000, 41)}}; }

// An archive of TwoMembers() (without comment) changed by `edit`, which gets
// the position of the end record and of the central directory.
std::string EditedZip(const std::function<void(std::string&, std::size_t end, std::size_t central)>& edit,
                      std::vector<Member> members = TwoMembers()) {
  std::string zip = BuildZip(members);
  const std::size_t end = zip.size() - 22;
  edit(zip, end, Get32(zip, end + 16));
  return zip;
}

TEST(ExtractArchiveTest, UnsoundArchivesAreRefusedBeforeAnythingIsWritten) {
  std::vector<Member> many;  // 65538 members: the 16-bit count says 2
  for (int i = 0; i < 65538; ++i) many.emplace_back("f" + std::to_string(i), "", 0);
  std::vector<Member> encrypted = TwoMembers();
  encrypted[1].flags = 1;
  std::vector<Member> zip64 = TwoMembers();
  zip64[1].centralExtra = std::string("\x01\x00\x08\x00", 4) + std::string(8, '\0');
  std::vector<Member> shrunk = TwoMembers();
  shrunk[1].method = 1;  // shrunk (as data: the Deflate bytes)

  struct Case {
    const char* what;
    std::string bytes;
    int result;
    const char* box;     // the title of the message naming the member, or none
    std::string member;  // as the failure names it
    std::string reason;  // a part of the failure's reason
  };
  const std::vector<Case> cases = {
      {"count wrapped at 16 bits", BuildZip(many), 2, nullptr, "",
       "its end record counts 2 files, but its central directory holds 65538"},
      {"count lower than the entries", EditedZip([](std::string& z, std::size_t end, std::size_t) {
         Patch16(z, end + 8, 1);
         Patch16(z, end + 10, 1);
       }),
       2, nullptr, "", "counts 1 files, but its central directory holds 2"},
      {"count higher than the entries", EditedZip([](std::string& z, std::size_t end, std::size_t) {
         Patch16(z, end + 8, 3);
         Patch16(z, end + 10, 3);
       }),
       2, nullptr, "", "counts 3 files, but its central directory holds 2"},
      {"counts of the disk and of all differ",
       EditedZip([](std::string& z, std::size_t end, std::size_t) { Patch16(z, end + 8, 1); }), 2, nullptr, "",
       "counts 2 files in all but 1 on its only disk"},
      {"directory size too small", EditedZip([](std::string& z, std::size_t end, std::size_t) {
         Patch32(z, end + 12, Get32(z, end + 12) - 1);
       }),
       2, nullptr, "", "its central directory is damaged after 0 of the 2 files"},
      {"directory size too large", EditedZip([](std::string& z, std::size_t end, std::size_t) {
         Patch32(z, end + 12, Get32(z, end + 12) + 46);
       }),
       2, nullptr, "", "its central directory is not where its end record places it"},
      {"directory offset too large", EditedZip([](std::string& z, std::size_t end, std::size_t) {
         Patch32(z, end + 16, Get32(z, end + 16) + 1);
       }),
       2, nullptr, "", "its central directory is not where its end record places it"},
      {"directory offset too small", EditedZip([](std::string& z, std::size_t end, std::size_t) {
         Patch32(z, end + 16, Get32(z, end + 16) - 1);
       }),
       2, nullptr, "first.txt", "its local header is missing"},
      {"data running into the directory", EditedZip([](std::string& z, std::size_t, std::size_t central) {
         Patch32(z, central + 46 + 9 + 20, 1 << 20);  // the second entry's compressed size
         const std::size_t second = Get32(z, central + 46 + 9 + 42);
         Patch32(z, second + 18, 1 << 20);
       }),
       2, nullptr, "second.txt", "its data run past the start of the central directory"},
      {"methods of the two headers differ", EditedZip([](std::string& z, std::size_t, std::size_t central) {
         Patch16(z, central + 10, 8);  // the stored first member, said deflated in the directory
       }),
       2, nullptr, "first.txt", "different methods"},
      {"Zip64 locator", EditedZip([](std::string& z, std::size_t end, std::size_t) {
         std::string locator = std::string("PK\x06\x07", 4) + std::string(16, '\0');
         z.insert(end, locator);
         Patch32(z, end + 20 + 12, Get32(z, end + 20 + 12) + 20);
       }),
       3, nullptr, "", "it needs Zip64"},
      {"Zip64 count", EditedZip([](std::string& z, std::size_t end, std::size_t) {
         Patch16(z, end + 8, 0xFFFF);
         Patch16(z, end + 10, 0xFFFF);
       }),
       3, nullptr, "", "it needs Zip64"},
      {"Zip64 field of a member", BuildZip(zip64), 3, kUnsupportedArchiveTitle, "second.txt", "it needs Zip64"},
      {"several disks", EditedZip([](std::string& z, std::size_t end, std::size_t) { Patch16(z, end + 4, 1); }), 3,
       nullptr, "", "it spans several disks"},
      {"encrypted member", BuildZip(encrypted), 3, kEncryptedTitle, "second.txt", "it is encrypted"},
      {"encrypted in its local header only", EditedZip([](std::string& z, std::size_t, std::size_t) {
         Patch16(z, 6, 1);
       }),
       3, kEncryptedTitle, "first.txt", "it is encrypted"},
      {"method 1 (shrunk)", BuildZip(shrunk), 1, kUnknownMethodTitle, "second.txt", "compressed by method 1;"},
      {"method 12 (bzip2) in the directory", EditedZip([](std::string& z, std::size_t, std::size_t central) {
         Patch16(z, central + 10, 12);
       }),
       1, kUnknownMethodTitle, "first.txt", "compressed by method 12;"},
      {"method 99 (AES) in both headers", EditedZip([](std::string& z, std::size_t, std::size_t central) {
         Patch16(z, central + 10, 99);
         Patch16(z, 8, 99);
       }),
       1, kUnknownMethodTitle, "first.txt", "compressed by method 99;"},
  };
  for (const Case& c : cases) {
    ZipFixture f;
    f.Write(c.bytes);
    ScriptedMessageBoxes boxes;
    if (c.box != nullptr) boxes.Expect(c.box, MbAnswer::Ok);
    const Extraction e = f.Extract();
    EXPECT_EQ(e.result, c.result) << c.what;
    if (c.box != nullptr && !boxes.Shown().empty()) {
      EXPECT_EQ(boxes.Shown()[0].text, c.member) << c.what;
    }
    EXPECT_EQ(e.failure.member, c.member) << c.what;
    EXPECT_NE(e.failure.reason.find(c.reason), std::string::npos) << c.what << ": " << e.failure.reason;
    // Nothing at all: not even the target folder.
    EXPECT_TRUE(e.log.empty()) << c.what;
    EXPECT_FALSE(fs::exists(f.target)) << c.what;
    EXPECT_EQ(e.progress.opened, 0) << c.what;
    // The same verdict without an extraction.
    std::vector<ArchiveEntry> entries;
    ExtractFailure failure;
    EXPECT_EQ(InspectArchive(f.source.string(), "data1.qlz", &entries, &failure), c.result) << c.what;
    EXPECT_EQ(FailureText(failure), FailureText(e.failure)) << c.what;
  }
}

TEST(ExtractArchiveTest, InspectListsTheMembersOfASoundArchive) {
  ZipFixture f;
  std::vector<Member> members = {{"a.txt", "alpha", 0}, {"sub/", "", 0}, {"sub/b.txt", Text(500, 42)}};
  f.Write(std::string(1000, 'x') + BuildZip(members));  // data in front, as a self-extracting archive has
  std::vector<ArchiveEntry> entries;
  ExtractFailure failure;
  ASSERT_EQ(InspectArchive(f.source.string(), "data1.qlz", &entries, &failure), 0) << FailureText(failure);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].name, "a.txt");
  EXPECT_FALSE(entries[0].folder);
  EXPECT_EQ(entries[1].name, "sub/");
  EXPECT_TRUE(entries[1].folder);
  EXPECT_EQ(entries[2].name, "sub/b.txt");
  EXPECT_FALSE(fs::exists(f.target));
}

// The decoder reads a member's data up to its declared compressed size and
// no further: a stream that has not ended there is a damaged archive. Each
// member of the chain declares a few bytes of its own, but its stream runs
// on through the local headers and data of all that follow.
TEST(ExtractArchiveTest, StreamsStopAtTheirDeclaredEnd) {
  namespace fx = setup::testing;
  const std::string tail = Text(200000, 43);
  struct Case {
    const char* what;
    std::vector<fx::Member> members;
    std::string damaged;  // the member that is told
  };
  std::vector<Case> cases = {
      {"overlap chain", fx::OverlapChain(20, tail), "chain0"},
      {"short declared compressed size", {fx::ShortDeclaredMember("short.txt", tail)}, "short.txt"},
  };
  for (Case& c : cases) {
    c.members.insert(c.members.begin(), fx::Member("first.txt", "before"));
    const std::string zip = fx::StoredZip(c.members);

    // The archive is what it claims: read on to the end of its stream, the
    // told member gives exactly its declared size and CRC-32.
    const fx::Member& told = c.members[1];
    struct FromArchive : InflateSource {
      std::string bytes;
      std::size_t at = 0;
      long Read(unsigned char* b, std::size_t n) override {
        n = std::min(n, bytes.size() - at);
        std::memcpy(b, bytes.data() + at, n);
        at += n;
        return static_cast<long>(n);
      }
    } source;
    source.bytes = zip.substr(fx::LocalHeader(c.members[0]).size() + c.members[0].data.size() +
                              fx::LocalHeader(told).size());
    struct Collect : InflateSink {
      std::string out;
      bool Write(const unsigned char* d, std::size_t n) override {
        out.append(reinterpret_cast<const char*>(d), n);
        return true;
      }
    } sink;
    ASSERT_EQ(Inflate(source, sink), InflateStatus::Ok) << c.what;
    EXPECT_EQ(sink.out.size(), *told.size) << c.what;
    EXPECT_EQ(Crc(sink.out), *told.crc) << c.what;

    ZipFixture f;
    f.Write(zip);
    ScriptedMessageBoxes boxes;
    boxes.Expect(kDamagedArchiveTitle, MbAnswer::Ok);
    const Extraction e = f.Extract();
    EXPECT_EQ(e.result, 2) << c.what;
    ASSERT_EQ(boxes.Shown().size(), 1u) << c.what;  // no CRC message besides
    EXPECT_EQ(boxes.Shown()[0].text, c.damaged + "\nits compressed data end before their last block.") << c.what;
    EXPECT_EQ(e.failure.member, c.damaged) << c.what;
    EXPECT_EQ(e.log, (std::vector<std::string>{f.Path("first.txt"), f.Path(c.damaged)})) << c.what;
    std::uintmax_t written = 0;
    for (const auto& entry : fs::recursive_directory_iterator(f.target))
      if (entry.is_regular_file()) written += entry.file_size();
    EXPECT_LT(written, tail.size()) << c.what;
  }
}

// A member that cannot be written names itself and the reason; what was
// written before it is in the log, for the rollback.
TEST(ExtractArchiveTest, FailingMembersNameTheReason) {
  struct Case {
    const char* what;
    std::vector<Member> members;
    std::function<void(const fs::path& target)> prepare;
    int result;
    const char* box;  // the message shown, or none
    std::string member;
    std::string reason;
  };
  const std::string longLevel(256, 'n');
  const std::vector<Case> cases = {
      {"a name too long for the file system", {{"sub/" + longLevel, "x", 0}}, nullptr, 2, nullptr,
       "sub/" + longLevel, "it cannot be created: the name is too long for the file system"},
      {"a folder level too long for the file system", {{longLevel + "/x", "x", 0}}, nullptr, 53,
       kCreateFolderErrorTitle, longLevel + "/x", "the name is too long for the file system"},
      {"a file where a folder must go", {{"help", "a file", 0}, {"help/index.html", "x", 0}}, nullptr, 53,
       kCreateFolderErrorTitle, "help/index.html", "its folder help cannot be created: a file is where a folder must go"},
      {"a file of the user's where a folder must go", {{"help/index.html", "x", 0}},
       [](const fs::path& t) { WriteFileBytes(t / "help", "the user's"); }, 53, kCreateFolderErrorTitle,
       "help/index.html", "a file is where a folder must go"},
      {"a folder where the file must go", {{"help", "a file", 0}},
       [](const fs::path& t) { fs::create_directories(t / "help" / "inside"); }, 2, nullptr, "help",
       "a folder is where the file must go"},
      {"an empty name", {{"", "x", 0}}, nullptr, 2, kUnsafeNameTitle, "", "a member's name is empty"},
      {"the name \".\"", {{".", "x", 0}}, nullptr, 2, kUnsafeNameTitle, ".", "the name is \".\""},
      {"a name ending in \".\"", {{"sub/.", "x", 0}}, nullptr, 2, kUnsafeNameTitle, "sub/.", "the name ends in \".\""},
      {"a name leading outside", {{"../x", "x", 0}}, nullptr, 2, kUnsafeNameTitle, "../x",
       "the name leads outside the installation folder"},
  };
  for (Case c : cases) {
    ZipFixture f;
    c.members.insert(c.members.begin(), Member("first.txt", "before", 0));
    f.Write(BuildZip(c.members));
    fs::create_directories(f.target);
    if (c.prepare) c.prepare(f.target);
    ScriptedMessageBoxes boxes;
    if (c.box != nullptr) boxes.Expect(c.box, MbAnswer::Ok);
    const Extraction e = f.Extract();
    EXPECT_EQ(e.result, c.result) << c.what;
    EXPECT_EQ(e.failure.member, c.member) << c.what;
    EXPECT_NE(e.failure.reason.find(c.reason), std::string::npos) << c.what << ": " << e.failure.reason;
    EXPECT_EQ(e.log.front(), f.Path("first.txt")) << c.what;
  }
}

TEST(CreateFolderLevelsTest, LevelsUpToLength) {
  const fs::path base = FreshDir("levels");
  const std::string b = base.string();
  EXPECT_EQ(CreateFolderLevels(b + "/x/y/file"), 0);
  EXPECT_TRUE(fs::is_directory(base / "x" / "y"));
  EXPECT_FALSE(fs::exists(base / "x" / "y" / "file"));
  EXPECT_EQ(CreateFolderLevels(b + "/x/y/z/"), 0);  // existing levels are fine
  EXPECT_TRUE(fs::is_directory(base / "x" / "y" / "z"));
  const std::string p = b + "/p/q/r/";
  EXPECT_EQ(CreateFolderLevels(p, b.size() + 4), 0);  // the length ends just before the "/" after q
  EXPECT_TRUE(fs::is_directory(base / "p"));
  EXPECT_FALSE(fs::exists(base / "p" / "q"));

  WriteFileBytes(base / "f", "a file");
  ScriptedMessageBoxes boxes;
  boxes.Expect(kCreateFolderErrorTitle, MbAnswer::Ok);
  EXPECT_EQ(CreateFolderLevels(b + "/f/g/h"), 53);
  EXPECT_EQ(boxes.Shown().at(0).text, b + "/f/g");
}

}  // namespace
}  // namespace qlx
