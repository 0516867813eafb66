// The uninstaller's command line as text after the program's name, the way
// Windows hands it over: the log's path whole, in quotes or not.
#include <gtest/gtest.h>

#include <string>

#include "uninstall/uninstall.h"

namespace qlx {
namespace {

TEST(UninstallCommandTail, TheRestIsTheLogPathQuotedOrNot) {
  struct Case {
    std::string tail;
    bool help, unattended, removeSettings;
    std::string logPath;
  };
  const Case cases[] = {
      {"", false, false, false, ""},
      // The uninstall entry's form: blanks, repeated ones too, stay.
      {"C:\\Program Files\\Corvanta\\QLX Verifier\\deinst.lst", false, false, false,
       "C:\\Program Files\\Corvanta\\QLX Verifier\\deinst.lst"},
      {"C:\\a  b\\deinst.lst", false, false, false, "C:\\a  b\\deinst.lst"},
      {"C:\\a\tb\\deinst.lst", false, false, false, "C:\\a\tb\\deinst.lst"},
      // The shortcut's form: one pair of quotes around the whole path.
      {"\"C:\\Program Files\\QLX\\deinst.lst\"", false, false, false, "C:\\Program Files\\QLX\\deinst.lst"},
      {"\"C:\\a  b\\deinst.lst\"", false, false, false, "C:\\a  b\\deinst.lst"},
      // Quotes that do not enclose the whole text are part of it.
      {"\"a\" \"b\"", false, false, false, "\"a\" \"b\""},
      {"\"a", false, false, false, "\"a"},
      {"\"", false, false, false, "\""},
      {"\"\"", false, false, false, ""},
      {"--unattended", false, true, false, ""},
      {"--unattended C:\\a b\\deinst.lst", false, true, false, "C:\\a b\\deinst.lst"},
      {"--unattended\t \"C:\\a b\\deinst.lst\"", false, true, false, "C:\\a b\\deinst.lst"},
      {"--unattended --remove-settings \"C:\\a b\\deinst.lst\"", false, true, true, "C:\\a b\\deinst.lst"},
      // Only whole words are options.
      {"--unattendedX", false, false, false, "--unattendedX"},
      {"--unattended --remove-settingsX", false, true, false, "--remove-settingsX"},
      {"--remove-settings x", false, false, false, "--remove-settings x"},
      {"x --unattended", false, false, false, "x --unattended"},
      {"--help", true, false, false, ""},
      {"--help x", false, false, false, "--help x"},
      {"--unattended --help", false, true, false, "--help"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tail);
    const UninstallArguments a = ParseUninstallCommandTail(c.tail);
    EXPECT_EQ(a.help, c.help);
    EXPECT_EQ(a.unattended, c.unattended);
    EXPECT_EQ(a.removeSettings, c.removeSettings);
    EXPECT_EQ(a.logPath, c.logPath);
  }
}

}  // namespace
}  // namespace qlx
