// The main window's remembered placement: what the settings keep and give
// back, through the start-up's own settings code, and where a remembered or
// wanted rectangle lands on the screens there are now.
#include "verifier/window_placement.h"

#include <gtest/gtest.h>

#include "platform/testing/registry_folder.h"
#include "testing/test_world.h"
#include "verifier/app_folders.h"
#include "platform/files.h"

namespace qlx {
namespace {

TEST(WindowPlacement, TheStartUpsSettingsKeepItAcrossRuns) {
  testing::ScopedRegistryFolder registry;
  const std::string home = testing::FreshDir("home").string();
  const char* oldHome = std::getenv("HOME");
  const std::string savedHome = oldHome ? oldHome : "";
  platform::SetEnvironmentValue("HOME", home.c_str());
  const std::string program = testing::FreshDir("install").string() + "/qlver";

  {
    qlx::AppStartup first;
    first.FindFolders(program, true);
    first.FindOutputFoldersAndSettings(true);
    // Nothing remembered yet: no rectangle, bars shown, not maximised.
    EXPECT_EQ(first.settings.window, WindowPlacement{});
    first.settings.window = WindowPlacement{ScreenRect{-40, 30, 900, 700}, true, false, true};
    first.WriteSettings();
  }
  qlx::AppStartup second;
  second.FindFolders(program, true);
  second.FindOutputFoldersAndSettings(true);
  EXPECT_EQ(second.settings.window, (WindowPlacement{ScreenRect{-40, 30, 900, 700}, true, false, true}));

  // A rectangle only counts when all of it is there and it is not tiny.
  const platform::Profile profile = VerifierProfile();
  struct Case {
    const char* entry;
    int value;  // written over the good rectangle; 0 with entry "" deletes WindowTop
  } cases[] = {{"WindowWidth", 199}, {"WindowHeight", 149}, {"WindowWidth", -900}, {"", 0}};
  for (const Case& c : cases) {
    WriteWindowPlacement(profile, kSettingsSection, second.settings.window);
    if (*c.entry) profile.WriteProfileInt(kSettingsSection, c.entry, c.value);
    else profile.DeleteProfileEntry(kSettingsSection, "WindowTop");
    const WindowPlacement read = ReadWindowPlacement(profile, kSettingsSection);
    EXPECT_FALSE(read.rect) << c.entry << "=" << c.value;
    EXPECT_TRUE(read.maximized);
    EXPECT_FALSE(read.toolbarShown);
  }
  platform::SetEnvironmentValue("HOME", savedHome.c_str());
}

TEST(WindowPlacement, ARectangleOffEveryScreenIsCentredAndAnyIsMadeToFit) {
  // Two screens side by side; the primary's work area lies below a 30-pixel panel.
  const std::vector<ScreenRect> screens{{0, 30, 1920, 1050}, {1920, 0, 1280, 1024}};
  const ScreenRect wanted{0, 0, 800, 640};
  struct Case {
    const char* what;
    std::optional<ScreenRect> remembered;
    ScreenRect expected;
  } cases[] = {
      {"nothing remembered: the wanted size centred on the primary", std::nullopt, {560, 235, 800, 640}},
      {"on the primary: kept", ScreenRect{100, 200, 700, 500}, {100, 200, 700, 500}},
      {"on the second screen: kept", ScreenRect{2000, 100, 700, 500}, {2000, 100, 700, 500}},
      {"mostly off the right edge of the second: pulled in", ScreenRect{3130, 10, 700, 500}, {2500, 10, 700, 500}},
      {"title bar above every screen: centred", ScreenRect{100, -100, 700, 500}, {610, 305, 700, 500}},
      {"right of every screen: centred", ScreenRect{3300, 100, 700, 500}, {610, 305, 700, 500}},
      {"a screen that is gone (far below): centred", ScreenRect{100, 2000, 700, 500}, {610, 305, 700, 500}},
      {"larger than its screen: shrunk to it", ScreenRect{10, 40, 2500, 1400}, {0, 30, 1920, 1050}},
      {"only 40 pixels of the title bar on a screen: centred", ScreenRect{-660, 100, 700, 500}, {610, 305, 700, 500}},
  };
  for (const Case& c : cases) EXPECT_EQ(PlaceWindow(c.remembered, wanted, screens), c.expected) << c.what;
  // A wanted size larger than the primary screen fills it.
  EXPECT_EQ(PlaceWindow(std::nullopt, {0, 0, 4000, 3000}, screens), (ScreenRect{0, 30, 1920, 1050}));
  // No screens known: whatever there is, unchanged.
  EXPECT_EQ(PlaceWindow(ScreenRect{5, 6, 700, 500}, wanted, {}), (ScreenRect{5, 6, 700, 500}));
  EXPECT_EQ(PlaceWindow(std::nullopt, wanted, {}), wanted);
}

}  // namespace
}  // namespace qlx
