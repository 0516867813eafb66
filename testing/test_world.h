// A private temporary world for one test process: its own HOME, XDG folders,
// registry folder, Windows folder and temporary folder, so that running the
// suite never reads or changes the real user's files and settings.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace qlx::testing {

// The root of this process's world (created before the first test runs).
const std::filesystem::path& WorldRoot();

// A fresh, empty folder inside the world, unique to the caller.
std::filesystem::path FreshDir(const std::string& hint);

// The reference folder of independently signed files, when present.
// Tests that need it call GTEST_SKIP() with a clear message otherwise.
std::optional<std::filesystem::path> ReferenceDir();

// Windows: the key of the user's real HKCU below which the world's HKCU,
// HKLM and HKCR are ("Software\QLX test worlds\<pid>", each root a subkey
// by its short name), for programs that read the registry from outside the
// test process (reg.exe). Empty on POSIX, where the registry is files.
std::string WorldRegistryKey();

// Windows: sends HKCR, HKCU and HKLM of this process to the subkeys HKCR,
// HKCU and HKLM of WorldRegistryKey() + "\\" + `below` (made when missing);
// "" is the world's own. Nothing on POSIX.
void UseRegistryRoots(const std::string& below);

// Windows: whether the tests run under Wine, whose files on a Linux file
// system keep no creation time of their own and always carry the archive
// attribute. False on POSIX.
bool UnderWine();

// A pipe: fds[0] reads what fds[1] writes (binary on Windows).
bool MakePipe(int fds[2]);

// Points the home, the temporary folder, the registry and the other places
// of the platform layer into the new world `root` (test_world_posix.cpp,
// test_world_win32.cpp).
void PrepareWorld(const std::filesystem::path& root);

// The build folder (for screenshots and other artefacts a person looks at).
std::filesystem::path BuildDir();

// A path as the platform layer takes it (UTF-8), and back; on Windows a
// path's string() is the ANSI code page's, which cannot hold every name.
inline std::string Utf8(const std::filesystem::path& p) {
  const std::u8string s = p.u8string();
  return std::string(s.begin(), s.end());
}
inline std::filesystem::path PathOfUtf8(const std::string& s) {
  return std::filesystem::path(std::u8string(s.begin(), s.end()));
}

// Reads a whole file as bytes.
std::string ReadFileBytes(const std::filesystem::path& p);
// Writes bytes to a file, creating its folders.
void WriteFileBytes(const std::filesystem::path& p, const std::string& bytes);

// Sets an environment variable (a null value unsets it) for the scope and
// puts back what it was.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value);
  ScopedEnv(const char* name, const std::string& value) : ScopedEnv(name, value.c_str()) {}
  // A path's value as a platform call takes it (UTF-8; a path's c_str() is
  // UTF-16 on Windows).
  ScopedEnv(const char* name, const std::filesystem::path& value) : ScopedEnv(name, value.string()) {}
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> previous_;
};

}  // namespace qlx::testing
