/*
 * Checks a registry kept as one text file per root, and the Profile settings class that stores its
 * entries in it. Most cases open a ScopedRegistryFolder first, so the calls that follow work on
 * files in that folder, and then compare results, LastError or the bytes of the root's file. Some
 * cases write or replace that file directly to play a person or another program, and one runs two
 * real processes against the same folder. Below a root, CreateKey has to come before the Registry
 * setters, because they refuse a missing key.
 */
#include "platform/registry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <spawn.h>
#include <sys/wait.h>

#include "platform/testing/read_only_registry.h"
#include "platform/testing/registry_folder.h"
#include "testing/test_world.h"

// POSIX leaves it to the program to declare this. It is passed to posix_spawn so that the writer
// processes inherit variables such as QLX_REGISTRY_DIR.
extern char** environ;

namespace qlx::platform {
namespace {

namespace fs = std::filesystem;
using qlx::testing::ReadFileBytes;
using qlx::testing::ScopedRegistryFolder;
using qlx::testing::WriteFileBytes;

// Keeps the order of ListValues, so comparing the result checks the sorting as well as the names.
std::vector<std::string> Names(const std::vector<RegValue>& values) {
  std::vector<std::string> n;
  for (const RegValue& v : values) n.push_back(v.name);
  return n;
}

// Matches on the file name alone, so a folder with such a name further up the path does not count.
// The directory order is unspecified, so callers check that there is exactly one match before
// using element 0.
std::vector<fs::path> DamagedFiles(const fs::path& dir) {
  std::vector<fs::path> found;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().find(".damaged-") != std::string::npos) found.push_back(e.path());
  return found;
}

TEST(Registry, KeysCompareIgnoringCaseAndKeepTheirCase) {
  ScopedRegistryFolder reg;
  ASSERT_TRUE(Registry::CreateKey(RootKey::HKCU, "Software\\Corvanta\\QLX Verifier\\QLVER"));
  EXPECT_TRUE(Registry::KeyExists(RootKey::HKCU, "software\\CORVANTA\\qlx verifier\\qlver"));
  EXPECT_TRUE(Registry::KeyExists(RootKey::HKCU, "\\Software\\Corvanta\\"));  // empty levels ignored
  // The empty path names the root itself.
  EXPECT_TRUE(Registry::KeyExists(RootKey::HKCU, ""));
  EXPECT_FALSE(Registry::KeyExists(RootKey::HKCU, "Software\\Other"));
  EXPECT_FALSE(Registry::KeyExists(RootKey::HKLM, "Software"));  // roots are separate
  // A second creation in other letter case is the same key, spelled as first made.
  ASSERT_TRUE(Registry::CreateKey(RootKey::HKCU, "SOFTWARE\\corvanta\\qlx verifier\\qlver\\Sub"));
  // A single entry shows that the creation in other letter case reused the existing levels and
  // added only Sub below them.
  EXPECT_EQ(Registry::ListSubkeys(RootKey::HKCU, "software\\corvanta\\qlx verifier"),
            std::vector<std::string>{"QLVER"});
  EXPECT_EQ(Registry::ListSubkeys(RootKey::HKCU, "Software\\Corvanta\\QLX Verifier\\qlver"),
            std::vector<std::string>{"Sub"});
  ASSERT_TRUE(Registry::CreateKey(RootKey::HKCU, "Software\\b"));
  ASSERT_TRUE(Registry::CreateKey(RootKey::HKCU, "Software\\A"));
  // Sorting ignores case: by plain byte values "Corvanta" would come before "b", since 'C' is 0x43
  // and 'b' is 0x62.
  EXPECT_EQ(Registry::ListSubkeys(RootKey::HKCU, "Software"),
            (std::vector<std::string>{"A", "b", "Corvanta"}));
  // A missing key lists as empty, just like a key without subkeys; only KeyExists tells the two
  // apart.
  EXPECT_EQ(Registry::ListSubkeys(RootKey::HKCU, "Software\\Missing"), std::vector<std::string>{});
  // A key's path takes up one bracketed line in the file, so a name with a line break in it is
  // refused.
  EXPECT_FALSE(Registry::CreateKey(RootKey::HKCU, "Software\\bad\nname"));
}

TEST(Registry, ValuesOfEveryKind) {
  ScopedRegistryFolder reg;
  const std::string key = "Software\\Test";
  EXPECT_FALSE(Registry::SetString(RootKey::HKCU, key, "x", "y"));  // key missing
  EXPECT_NE(Registry::LastError().find("not found"), std::string::npos);
  ASSERT_TRUE(Registry::CreateKey(RootKey::HKCU, key));
  // The empty name is the key's default value, which the file spells as @.
  ASSERT_TRUE(Registry::SetString(RootKey::HKCU, key, "", "default"));
  ASSERT_TRUE(Registry::SetString(RootKey::HKCU, key, "HomeDir", "/opt/qlx/"));
  // The last argument makes this an ExpandString. Only the kind is recorded: GetString below
  // returns the text with %SystemRoot% still in it.
  ASSERT_TRUE(Registry::SetString(RootKey::HKCU, key, "Path", "%SystemRoot%\\x", true));
  // This number is above the largest signed 32-bit integer, so it shows that the full unsigned
  // range survives.
  ASSERT_TRUE(Registry::SetDword(RootKey::HKCU, key, "RecoverChkRun", 0xfffffffeu));

  EXPECT_EQ(Registry::GetString(RootKey::HKCU, key, ""), "default");
  EXPECT_EQ(Registry::GetString(RootKey::HKCU, "SOFTWARE\\test", "homedir"), "/opt/qlx/");
  EXPECT_EQ(Registry::GetString(RootKey::HKCU, key, "Path"), "%SystemRoot%\\x");
  EXPECT_EQ(Registry::GetValue(RootKey::HKCU, key, "Path")->type, ValueType::ExpandString);
  EXPECT_EQ(Registry::GetDword(RootKey::HKCU, key, "recoverchkrun"), 0xfffffffeu);
  // A value of the other kind does not answer.
  EXPECT_EQ(Registry::GetDword(RootKey::HKCU, key, "HomeDir"), std::nullopt);
  EXPECT_EQ(Registry::GetString(RootKey::HKCU, key, "RecoverChkRun"), std::nullopt);
  EXPECT_EQ(Registry::GetString(RootKey::HKCU, key, "Nothing"), std::nullopt);
  EXPECT_EQ(Registry::GetString(RootKey::HKCU, "Software\\None", "HomeDir"), std::nullopt);

  // Overwriting in other letter case keeps the name as first written; the kind may change.
  ASSERT_TRUE(Registry::SetDword(RootKey::HKCU, key, "HOMEDIR", 7));
  EXPECT_EQ(Registry::GetDword(RootKey::HKCU, key, "HomeDir"), 7u);
  // Still four names, so the write to HOMEDIR replaced the string instead of adding a second value
  // beside it.
  EXPECT_EQ(Names(Registry::ListValues(RootKey::HKCU, key)),
            (std::vector<std::string>{"", "HomeDir", "Path", "RecoverChkRun"}));

  EXPECT_TRUE(Registry::DeleteValue(RootKey::HKCU, key, "path"));
  // False here means that there was nothing to delete, as the first call already removed the
  // value.
  EXPECT_FALSE(Registry::DeleteValue(RootKey::HKCU, key, "path"));
  EXPECT_TRUE(Registry::DeleteValue(RootKey::HKCU, key, ""));
  EXPECT_EQ(Names(Registry::ListValues(RootKey::HKCU, key)),
            (std::vector<std::string>{"HomeDir", "RecoverChkRun"}));

  // Values may sit on a root itself.
  ASSERT_TRUE(Registry::SetString(RootKey::HKCC, "", "top", "level"));
  EXPECT_EQ(Registry::GetString(RootKey::HKCC, "", "top"), "level");

  // Through the RegKey handle.
  const RegKey k{RootKey::HKCU, key};
  ASSERT_TRUE(k.SetString("via", "handle"));
  EXPECT_EQ(k.GetString("VIA"), "handle");
}

// DeleteKey does not recurse: a tree has to be taken down from its deepest key upwards, while a
// key's own values never block it.
TEST(Registry, DeletingAKeyWithSubkeysFails) {
  ScopedRegistryFolder reg;
  ASSERT_TRUE(Registry::CreateKey(RootKey::HKCR, "*\\shell\\checksig\\command"));
  ASSERT_TRUE(Registry::SetString(RootKey::HKCR, "*\\shell\\checksig", "", "&Verify Signature"));
  EXPECT_FALSE(Registry::DeleteKey(RootKey::HKCR, "*\\shell\\checksig"));
  EXPECT_NE(Registry::LastError().find("subkeys"), std::string::npos);
  // The refused deletion must leave the whole tree in place, not a part of it.
  EXPECT_TRUE(Registry::KeyExists(RootKey::HKCR, "*\\shell\\checksig\\command"));
  EXPECT_TRUE(Registry::DeleteKey(RootKey::HKCR, "*\\SHELL\\CheckSig\\Command"));
  EXPECT_TRUE(Registry::DeleteKey(RootKey::HKCR, "*\\shell\\checksig"));  // its values go with it
  EXPECT_FALSE(Registry::KeyExists(RootKey::HKCR, "*\\shell\\checksig"));
  // Removing the last subkey does not remove the parent.
  EXPECT_TRUE(Registry::KeyExists(RootKey::HKCR, "*\\shell"));
  EXPECT_FALSE(Registry::DeleteKey(RootKey::HKCR, "*\\shell\\checksig"));
  EXPECT_FALSE(Registry::DeleteKey(RootKey::HKCR, "nothing\\here"));
  EXPECT_FALSE(Registry::DeleteKey(RootKey::HKCR, ""));  // a root cannot go
  // A key made again under an old name starts without values; the default text set before the
  // deletion must not come back.
  ASSERT_TRUE(Registry::CreateKey(RootKey::HKCR, "*\\shell\\checksig"));
  EXPECT_EQ(Registry::GetString(RootKey::HKCR, "*\\shell\\checksig", ""), std::nullopt);
}

TEST(Registry, FileIsReadableTextAndEscapesRoundTrip) {
  ScopedRegistryFolder reg;
  ASSERT_TRUE(Registry::CreateKey(RootKey::HKCU, "Software\\Corvanta\\QLX Verifier\\qlver\\QLX Verifier"));
  const std::string k = "Software\\Corvanta\\QLX Verifier\\qlver\\QLX Verifier";
  ASSERT_TRUE(Registry::SetString(RootKey::HKCU, k, "HomeDir", "/home/ann/qlx/"));
  ASSERT_TRUE(Registry::SetDword(RootKey::HKCU, k, "RecoverChkRun", 1));
  ASSERT_TRUE(Registry::SetString(RootKey::HKCU, k, "", "C:\\x", true));
  // The zero byte is added as a separate string because building a std::string from a literal
  // stops at the first zero. The blanks after \x01 and \x7f end those hex escapes. The last two
  // bytes are one UTF-8 letter.
  const std::string odd = std::string("quote\" back\\ nl\n cr\r tab\t one\x01 del\x7f nul") +
                          std::string(1, '\0') + " \xc3\xa9";
  ASSERT_TRUE(Registry::SetString(RootKey::HKCU, k, "odd \"name\"", odd));

  const fs::path file = reg.path() / "HKEY_CURRENT_USER.txt";
  EXPECT_EQ(Registry::HiveFile(RootKey::HKCU), file.string());
  const std::string text = ReadFileBytes(file);
  // Drops the file's first line, so the test does not depend on its wording. Without any line
  // break find gives npos, npos + 1 wraps to 0, and the whole text is compared.
  const std::string body = text.substr(text.find('\n') + 1);
  // Every level gets its own key line after a blank line, parents first. Values are sorted
  // ignoring case with the default first, which puts "odd" before "RecoverChkRun" although it was
  // set later. Control bytes without a short escape become \x and two capital hex digits, while
  // UTF-8 bytes are written as they are.
  EXPECT_EQ(body,
            "\n[Software]\n"
            "\n[Software\\Corvanta]\n"
            "\n[Software\\Corvanta\\QLX Verifier]\n"
            "\n[Software\\Corvanta\\QLX Verifier\\qlver]\n"
            "\n[Software\\Corvanta\\QLX Verifier\\qlver\\QLX Verifier]\n"
            "@=expand_sz:\"C:\\\\x\"\n"
            "\"HomeDir\"=sz:\"/home/ann/qlx/\"\n"
            "\"odd \\\"name\\\"\"=sz:\"quote\\\" back\\\\ nl\\n cr\\r tab\\t one\\x01 del\\x7F nul\\x00 \xc3\xa9\"\n"
            "\"RecoverChkRun\"=dword:00000001\n");

  // Another process's view: a fresh folder with a copy of the file.
  ScopedRegistryFolder other("copy");
  WriteFileBytes(other.path() / "HKEY_CURRENT_USER.txt", text);
  // Both sides are compared by length, so the text after the zero byte has to come back too.
  EXPECT_EQ(Registry::GetString(RootKey::HKCU, k, "odd \"name\""), odd);
  EXPECT_EQ(Registry::GetValue(RootKey::HKCU, k, "")->type, ValueType::ExpandString);
  EXPECT_EQ(Registry::GetDword(RootKey::HKCU, k, "RecoverChkRun"), 1u);
}

// The fuzz target's oracle over its seeds: what is read is written back in a
// form that reads again to the very same text.
TEST(Registry, ReadWriteReadIsStable) {
  const std::filesystem::path seeds = QLX_REGISTRY_SEEDS;
  // Counted so that an empty seed folder fails the test instead of passing with nothing checked.
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(seeds)) {
    ++files;
    const std::string text = qlx::testing::ReadFileBytes(e.path());
    std::string once, twice, why;
    // The first result is not compared with the seed, since a seed may be spelled loosely. For
    // example, dword:1 is written as dword:00000001, and only that form has to reproduce itself in
    // the second pass.
    ASSERT_TRUE(detail::ParseRegistryText(text, &once, &why)) << e.path() << ": " << why;
    ASSERT_TRUE(detail::ParseRegistryText(once, &twice, &why)) << e.path() << ": " << why;
    EXPECT_EQ(twice, once) << e.path();
  }
  EXPECT_GT(files, 0) << seeds;
  // Names that differ in case are one key and one value: the last spelling
  // of the value's name stays, the first of the key's.
  std::string out, why;
  // This differs from Registry::SetDword, which keeps a value's first spelling when it overwrites.
  // Here the later line supplies both the name x and the number 2.
  ASSERT_TRUE(detail::ParseRegistryText("[A]\n\"X\"=dword:1\n[a]\n\"x\"=dword:2\n", &out, &why)) << why;
  EXPECT_EQ(out, "\n[A]\n\"x\"=dword:00000002\n");
  EXPECT_FALSE(detail::ParseRegistryText("\"v\"=sz:\"before any key\"\n", &out, &why));
  // Lines are counted from 1, and a failed parse gives its reason through the last argument.
  EXPECT_EQ(why, "line 1: a value before the first key line");
}

// Covers what the parser has to tolerate from a person: mixed CRLF and LF endings, blanks around a
// line, both comment signs, short hex numbers, a parent listed after its child and a last line
// without a line break.
TEST(Registry, ReadsAHandWrittenFile) {
  ScopedRegistryFolder reg;
  WriteFileBytes(reg.path() / "HKEY_LOCAL_MACHINE.txt",
                 "; written by hand\r\n"
                 "  [Software\\microsoft\\windows\\CurrentVersion\\Uninstall\\QLX Verifier]  \r\n"
                 "\r\n"
                 "# another comment\n"
                 "\"DisplayName\"=sz:\"Quillseal Verifier\"\r\n"
                 "\t\"Count\"=dword:FF\n"
                 "[Software\\microsoft]\n"
                 "@=sz:\"\"");
  EXPECT_EQ(Registry::GetString(RootKey::HKLM, "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\QLX Verifier",
                                "displayname"),
            "Quillseal Verifier");
  // The digits are hexadecimal even without a prefix: FF is 15 * 16 + 15 = 255.
  EXPECT_EQ(Registry::GetDword(RootKey::HKLM, "Software\\microsoft\\windows\\CurrentVersion\\Uninstall\\QLX Verifier",
                               "Count"),
            255u);
  // An empty string is a real value and differs from std::nullopt, which stands for no value.
  EXPECT_EQ(Registry::GetString(RootKey::HKLM, "Software\\microsoft", ""), "");
  // Parents named only through a deeper key line exist too.
  EXPECT_EQ(Registry::ListSubkeys(RootKey::HKLM, "Software\\microsoft\\windows"),
            std::vector<std::string>{"CurrentVersion"});
}

TEST(Registry, SeesChangesMadeByOthers) {
  ScopedRegistryFolder reg;
  ASSERT_TRUE(Registry::CreateKey(RootKey::HKCU, "K"));
  ASSERT_TRUE(Registry::SetString(RootKey::HKCU, "K", "v", "1"));
  // Reading once before the file changes matters: if the registry held on to this content, the
  // later reads would still give "1".
  EXPECT_EQ(Registry::GetString(RootKey::HKCU, "K", "v"), "1");
  const fs::path file = reg.path() / "HKEY_CURRENT_USER.txt";
  // Replaced by rename, as a writer does it...
  WriteFileBytes(reg.path() / "new.txt", "[K]\n\"v\"=sz:\"2\"\n");
  fs::rename(reg.path() / "new.txt", file);
  EXPECT_EQ(Registry::GetString(RootKey::HKCU, "K", "v"), "2");
  // ...edited in place by a person, same length...
  WriteFileBytes(file, "[K]\n\"v\"=sz:\"3\"\n");
  // The new text has as many bytes as the old, so the file size alone cannot reveal the change.
  EXPECT_EQ(Registry::GetString(RootKey::HKCU, "K", "v"), "3");
  // ...and a change then starts from what is there now.
  ASSERT_TRUE(Registry::SetString(RootKey::HKCU, "K", "w", "4"));
  // Had the write of w started from older content, it would have put back "1" or "2" here.
  EXPECT_EQ(Registry::GetString(RootKey::HKCU, "K", "v"), "3");
  fs::remove(file);
  // A root whose file is gone reads as empty, not as an error or as its last known content.
  EXPECT_FALSE(Registry::KeyExists(RootKey::HKCU, "K"));
}

TEST(Registry, DamagedFileIsMovedAsideNeverOverwritten) {
  // Each text breaks one rule: no key line, a value before any key, an unknown escape, nine hex
  // digits where 32 bits hold eight, an open quote, an unknown kind, an empty level inside a path
  // and a missing bracket.
  const char* damaged[] = {
      "this is not a registry\n",
      "\"v\"=sz:\"value before any key\"\n",
      "[K]\n\"v\"=sz:\"bad escape \\q\"\n",
      "[K]\n\"v\"=dword:123456789\n",
      "[K]\n\"v\"=sz:\"unterminated\n",
      "[K]\n\"v\"=binary:00\n",
      "[K\\\\L]\n",
      "[K\n",
  };
  for (const char* text : damaged) {
    // A new folder for each text keeps the count of damaged copies at one per round.
    ScopedRegistryFolder reg("damaged");
    const fs::path file = reg.path() / "HKEY_CURRENT_USER.txt";
    WriteFileBytes(file, text);
    ::testing::internal::CaptureStderr();
    // A plain read is enough to trigger the move. The answer is false even where [K] itself is
    // well formed, because one bad line discards the whole file.
    EXPECT_FALSE(Registry::KeyExists(RootKey::HKCU, "K")) << text;
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(file.string()), std::string::npos) << err;
    EXPECT_NE(err.find("moved aside"), std::string::npos) << err;
    const auto aside = DamagedFiles(reg.path());
    // Has to stop the test on failure, since the next line uses element 0.
    ASSERT_EQ(aside.size(), 1u) << text;
    EXPECT_EQ(ReadFileBytes(aside[0]), text);
    EXPECT_FALSE(fs::exists(file));
    // The root starts empty and works; the damaged copy stays as it was.
    ASSERT_TRUE(Registry::CreateKey(RootKey::HKCU, "New"));
    ASSERT_TRUE(Registry::SetString(RootKey::HKCU, "New", "a", "b"));
    EXPECT_EQ(Registry::GetString(RootKey::HKCU, "New", "a"), "b");
    EXPECT_EQ(ReadFileBytes(aside[0]), text);
    // Later writes produce a good file, so no second copy may appear.
    EXPECT_EQ(DamagedFiles(reg.path()).size(), 1u);
  }
}

TEST(Registry, DamageFoundByAWriterIsMovedAsideToo) {
  ScopedRegistryFolder reg;
  ASSERT_TRUE(Registry::CreateKey(RootKey::HKCU, "Old"));
  const fs::path file = reg.path() / "HKEY_CURRENT_USER.txt";
  // The file is spoiled after the first creation, and the next call on this root is a change, so
  // the damage is met on the writing path and not by a read.
  WriteFileBytes(file, "[Old]\ngarbage\n");
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(Registry::CreateKey(RootKey::HKCU, "Fresh"));
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("line 2"), std::string::npos) << err;
  ASSERT_EQ(DamagedFiles(reg.path()).size(), 1u);
  EXPECT_EQ(ReadFileBytes(DamagedFiles(reg.path())[0]), "[Old]\ngarbage\n");
  // Old had a valid key line, but nothing is salvaged from a damaged file: Fresh is added to an
  // empty root.
  EXPECT_FALSE(Registry::KeyExists(RootKey::HKCU, "Old"));
  EXPECT_TRUE(Registry::KeyExists(RootKey::HKCU, "Fresh"));
}

TEST(Registry, AnUnreadableFileIsNotReplaced) {
  ScopedRegistryFolder reg;
  // A folder where the file should be cannot be read (and stands for a file
  // without read permission, which the superuser could read anyway).
  fs::create_directory(reg.path() / "HKEY_CLASSES_ROOT.txt");
  // Unreadable must not be treated like missing. A missing file means an empty root, and writing
  // from that would replace content that could not be read.
  EXPECT_FALSE(Registry::CreateKey(RootKey::HKCR, "x"));
  EXPECT_NE(Registry::LastError().find("cannot read"), std::string::npos) << Registry::LastError();
  EXPECT_TRUE(fs::is_directory(reg.path() / "HKEY_CLASSES_ROOT.txt"));
  // A read has no error result here; the key simply counts as absent.
  EXPECT_FALSE(Registry::KeyExists(RootKey::HKCR, "x"));
  EXPECT_TRUE(Registry::CreateKey(RootKey::HKCU, "x"));  // other roots are not affected
}

TEST(Registry, ReadOnlyRootsRefuseChanges) {
  ScopedRegistryFolder reg;
  ASSERT_TRUE(Registry::CreateKey(RootKey::HKCR, "*\\shell"));
  {
    // Inside qlx the plain name testing finds the project's own namespace, which is why
    // GoogleTest's is written ::testing elsewhere. The roots refuse changes only until this inner
    // block ends.
    testing::ScopedReadOnlyRoots readOnly({RootKey::HKCR, RootKey::HKLM});
    EXPECT_FALSE(Registry::CreateKey(RootKey::HKCR, "*\\shell\\checksig"));
    EXPECT_FALSE(Registry::SetString(RootKey::HKCR, "*\\shell", "", "x"));
    EXPECT_FALSE(Registry::DeleteKey(RootKey::HKCR, "*\\shell"));
    EXPECT_FALSE(Registry::CreateKey(RootKey::HKLM, "Software"));
    EXPECT_TRUE(Registry::CreateKey(RootKey::HKCU, "Software"));
    EXPECT_TRUE(Registry::KeyExists(RootKey::HKCR, "*\\shell"));  // reading still works
  }
  // The refused creation must leave no trace, neither in the file nor in what later reads see.
  EXPECT_FALSE(Registry::KeyExists(RootKey::HKCR, "*\\shell\\checksig"));
  EXPECT_TRUE(Registry::CreateKey(RootKey::HKCR, "*\\shell\\checksig"));
}

TEST(Registry, DefaultFolderIsUnderXdgConfigHome) {
  const char* saved = std::getenv("QLX_REGISTRY_DIR");
  // Copied at once, because the pointer from getenv may no longer be valid after the environment
  // changes.
  const std::string keep = saved ? saved : "";
  unsetenv("QLX_REGISTRY_DIR");
  // XDG_CONFIG_HOME has to be set when this runs, since a std::string cannot be built from a null
  // pointer.
  EXPECT_EQ(Registry::Folder(), std::string(std::getenv("XDG_CONFIG_HOME")) + "/quillseal/registry/");
  EXPECT_EQ(Registry::HiveFile(RootKey::HKDD),
            std::string(std::getenv("XDG_CONFIG_HOME")) + "/quillseal/registry/HKEY_DYN_DATA.txt");
  setenv("QLX_REGISTRY_DIR", keep.c_str(), 1);
}

// Long and short root names are both accepted in any letter case, and HKU also answers to HKUS.
// RootName gives the long form, which is also the file name without .txt.
TEST(Registry, RootNames) {
  EXPECT_EQ(ParseRootName("hkey_classes_root"), RootKey::HKCR);
  EXPECT_EQ(ParseRootName("HKCU"), RootKey::HKCU);
  EXPECT_EQ(ParseRootName("hkus"), RootKey::HKU);
  EXPECT_EQ(ParseRootName("HKU"), RootKey::HKU);
  EXPECT_EQ(ParseRootName("HKEY_DYN_DATA"), RootKey::HKDD);
  EXPECT_EQ(ParseRootName("HKXX"), std::nullopt);
  EXPECT_STREQ(RootName(RootKey::HKCC), "HKEY_CURRENT_CONFIG");
}

// Two real processes write 1000 values each into one key at the same time.
TEST(Registry, TwoProcessesLoseNothing) {
  ScopedRegistryFolder reg;
  // Both writers are given this path, but the file appears only after both have been spawned, so
  // neither gets a head start from being launched first.
  const std::string go = (reg.path() / "go").string();
  const std::string key = "Software\\Race";
  std::vector<pid_t> pids;
  for (const char* prefix : {"first", "second"}) {
    std::vector<std::string> args = {QLX_REGISTRY_WRITER, prefix, "1000", key, go};
    // posix_spawn wants pointers to modifiable text, ended by a null pointer. They point into
    // args, so args must stay unchanged until the call returns; after that the child has its own
    // copy.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn returns the error number itself, so 0 means success.
    ASSERT_EQ(posix_spawn(&pid, QLX_REGISTRY_WRITER, nullptr, nullptr, argv.data(), environ), 0);
    pids.push_back(pid);
  }
  WriteFileBytes(go, "");
  for (pid_t pid : pids) {
    int status = 0;
    // Waiting for both children before reading ensures that every write has finished. An exit by
    // signal counts as a failure too.
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  const std::vector<RegValue> values = Registry::ListValues(RootKey::HKCU, key);
  // If one process saved over a change the other had just made, fewer than 2 * 1000 names would
  // remain.
  EXPECT_EQ(values.size(), 2000u);
  // The count alone would miss wrong contents, so each value is looked up: first-17 has to hold
  // "17".
  for (const char* prefix : {"first", "second"})
    for (int i = 0; i < 1000; ++i)
      ASSERT_EQ(Registry::GetString(RootKey::HKCU, key, prefix + std::string("-") + std::to_string(i)),
                std::to_string(i))
          << prefix << i;
  // No temporary file was left behind.
  for (const auto& e : fs::directory_iterator(reg.path()))
    EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos) << e.path();
}

TEST(Profile, StringsAndIntegersUnderTheApplicationKey) {
  ScopedRegistryFolder reg;
  Profile p("Corvanta\\QLX Verifier", "qlver");
  // The path is Software, then the two constructor arguments, then the section as the last level.
  EXPECT_EQ(p.SectionKeyPath("QLX Verifier"), "Software\\Corvanta\\QLX Verifier\\qlver\\QLX Verifier");
  EXPECT_EQ(p.GetProfileString("QLX Verifier", "TestDir", "/home/x/QLXtest/"), "/home/x/QLXtest/");
  EXPECT_EQ(p.GetProfileInt("QLX Verifier", "RecoverChkRun", 1), 1);
  // No CreateKey comes first: unlike Registry::SetString, a profile write makes the section's key
  // itself.
  ASSERT_TRUE(p.WriteProfileString("QLX Verifier", "TestDir", "/data/t/"));
  ASSERT_TRUE(p.WriteProfileInt("QLX Verifier", "RecoverChkRun", 0));
  ASSERT_TRUE(p.WriteProfileInt("Recent File List", "Neg", -5));
  ASSERT_TRUE(p.WriteProfileString("Recent File List", "File1", "/a/b.txt"));
  EXPECT_EQ(p.GetProfileString("QLX Verifier", "testdir"), "/data/t/");
  // A stored 0 is a real value, so the default of 1 must not take its place.
  EXPECT_EQ(p.GetProfileInt("QLX Verifier", "RecoverChkRun", 1), 0);
  EXPECT_EQ(p.GetProfileInt("Recent File List", "Neg", 0), -5);
  // A string is not an integer, nor the other way round.
  EXPECT_EQ(p.GetProfileInt("QLX Verifier", "TestDir", 9), 9);
  // An entry of the other kind is treated like a missing one and gives the caller's default.
  EXPECT_EQ(p.GetProfileString("QLX Verifier", "RecoverChkRun", "d"), "d");
  // Reads the entry back without Profile, which shows that it is an ordinary value under HKCU.
  EXPECT_EQ(Registry::GetString(RootKey::HKCU, "Software\\Corvanta\\QLX Verifier\\QLVER\\Recent File List", "File1"),
            "/a/b.txt");
  EXPECT_TRUE(p.DeleteProfileEntry("Recent File List", "File1"));
  // Neg is still stored in the section, so this also shows that a section can be deleted along
  // with its entries.
  EXPECT_TRUE(p.DeleteProfileSection("Recent File List"));
  EXPECT_FALSE(Registry::KeyExists(RootKey::HKCU, p.SectionKeyPath("Recent File List")));
  EXPECT_EQ(p.AppKeyPath(), "Software\\Corvanta\\QLX Verifier\\qlver");
}

}  // namespace
}  // namespace qlx::platform
