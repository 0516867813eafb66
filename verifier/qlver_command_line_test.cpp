/*
 * Runs a table of argument lists through the parser and compares all three fields of each result,
 * then pins the version text.
 */
#include "verifier/qlver_command_line.h"

#include <gtest/gtest.h>

namespace qlx {
namespace {

using Action = QlverCommandLine::Action;
constexpr std::size_t kNone = std::string::npos;

TEST(QlverCommandLine, OnlyTheExactWordsBeforeTheSeparatorAskForHelpOrVersion) {
  struct Case {
    std::vector<std::string> args;
    Action action;
    std::string file;
    std::size_t separator;
  };
  // The two words end the reading where they stand: with "a.sig" before --version the file is
  // already kept, and of --version and --help the first one decides.
  const Case cases[] = {
      {{}, Action::Window, "", kNone},
      {{"signed.txt"}, Action::Window, "signed.txt", kNone},
      {{"/tmp/a b.sig"}, Action::Window, "/tmp/a b.sig", kNone},
      {{"--help"}, Action::Help, "", kNone},
      {{"--version"}, Action::Version, "", kNone},
      {{"a.sig", "--version"}, Action::Version, "a.sig", kNone},
      {{"--version", "--help"}, Action::Version, "", kNone},
      // Near misses are ignored as every other dash argument is.
      {{"-h"}, Action::Window, "", kNone},
      {{"--Help"}, Action::Window, "", kNone},
      {{"--help=x", "b.sig"}, Action::Window, "b.sig", kNone},
      {{"-x", "file"}, Action::Window, "file", kNone},
      {{""}, Action::Window, "", kNone},
      // After "--" every name is a file, the words too.
      {{"--", "--help"}, Action::Window, "--help", 0},
      {{"--", "-odd name"}, Action::Window, "-odd name", 0},
      {{"-x", "--", "--version", "more"}, Action::Window, "--version", 1},
      {{"--"}, Action::Window, "", 0},
      // The first file wins, as the command line takes one.
      {{"first", "second"}, Action::Window, "first", kNone},
      {{"first", "--", "second"}, Action::Window, "first", 1},
  };
  for (const Case& c : cases) {
    std::string shown;
    // The brackets keep the arguments apart in a failure message and make an empty one visible as
    // [].
    for (const std::string& a : c.args) shown += "[" + a + "]";
    const QlverCommandLine got = ParseQlverCommandLine(c.args);
    EXPECT_EQ(got.action, c.action) << shown;
    EXPECT_EQ(got.file, c.file) << shown;
    EXPECT_EQ(got.separator, c.separator) << shown;
  }
}

TEST(QlverCommandLine, TheVersionSaysTheLicence) {
  // The whole text is compared, so a new version number or licence notice has to be entered here
  // as well.
  EXPECT_EQ(QlverVersionText(), "qlver (Quillseal Verifier) 1.2\nLicensed under the Apache License, Version 2.0.\n");
}

}  // namespace
}  // namespace qlx
