// How qlver draws on any screen and theme, with the real program's test copy
// on the tests' private X server: the same layout in logical pixels on a 2x
// screen (GDK_SCALE=2), its pictures drawn from their 2x copies there, the
// captions of a dark theme legible and its pictures' dark-theme copies
// shown, the toolbar's greying after a drop and the progress bar over its
// pane. What the window used comes from the test
// copy's state file; what it drew, from screenshots. The pictures of the
// light and dark themes at 1x and 2x are kept in <build>/screenshots/
// (drawing-*.png) for a person to look at.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "testing/qlver_driver.h"
#include "testing/run_program.h"
#include "testing/signedfile/signed_file_writer.h"
#include "testing/test_world.h"
#include "verifier/app_folders.h"
#include "verifier/commands.h"
#include "verifier/layout/report_canvas.h"
#include "verifier/layout/report_colours.h"
#include "verifier/main_frame_model.h"
#include "verifier/window_placement.h"

namespace qlx {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::Qlver;
using testing::XSession;
using State = testing::QlverState;

// An RGB picture read with ImageMagick.
struct Image {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
  Rgb At(int x, int y) const {
    const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + x) * 3;
    return Rgb{rgb[i], rgb[i + 1], rgb[i + 2]};
  }
  bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
};

// A PNG file's pixels; with `backdrop`, its RGBA pixels laid on it the way
// the view lays them.
Image ReadPng(XSession& x, const fs::path& file, const Rgb* backdrop = nullptr) {
  Image image;
  const std::string size = x.Run({"identify", "-format", "%w %h", file.string()});
  if (std::sscanf(size.c_str(), "%d %d", &image.width, &image.height) != 2) return {};
  const std::size_t pixels = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
  if (backdrop) {
    const std::string rgba = x.Run({"convert", file.string(), "-depth", "8", "rgba:-"});
    if (rgba.size() != pixels * 4) return {};
    image.rgb = LayOnBackdrop(reinterpret_cast<const std::uint8_t*>(rgba.data()), pixels, *backdrop);
  } else {
    const std::string rgb = x.Run({"convert", file.string(), "-alpha", "off", "-depth", "8", "rgb:-"});
    if (rgb.size() != pixels * 3) return {};
    image.rgb.assign(rgb.begin(), rgb.end());
  }
  return image;
}

// Each pixel of `image` as a square of 2 x 2 pixels.
Image Doubled(const Image& image) {
  Image big;
  big.width = image.width * 2;
  big.height = image.height * 2;
  for (int y = 0; y < big.height; ++y) {
    for (int x = 0; x < big.width; ++x) {
      const Rgb c = image.At(x / 2, y / 2);
      big.rgb.insert(big.rgb.end(), {c.r, c.g, c.b});
    }
  }
  return big;
}

// The share of `picture`'s pixels that `screen` shows (each channel within 2)
// with the picture's top left at (x, y), at the best place within `slack`
// pixels of it.
double BestMatch(const Image& screen, const Image& picture, int x, int y, int slack) {
  double best = 0;
  for (int dy = -slack; dy <= slack; ++dy) {
    for (int dx = -slack; dx <= slack; ++dx) {
      int same = 0;
      for (int py = 0; py < picture.height; ++py) {
        for (int px = 0; px < picture.width; ++px) {
          const int sx = x + dx + px, sy = y + dy + py;
          if (!screen.Inside(sx, sy)) continue;
          const Rgb a = screen.At(sx, sy), b = picture.At(px, py);
          same += std::abs(a.r - b.r) <= 2 && std::abs(a.g - b.g) <= 2 && std::abs(a.b - b.b) <= 2;
        }
      }
      best = std::max(best, static_cast<double>(same) / (picture.width * picture.height));
    }
  }
  return best;
}

// How many pixels of the screen rectangle [left, right) x [top, bottom) are
// exactly `colour`.
int CountColour(const Image& screen, int left, int top, int right, int bottom, Rgb colour) {
  int n = 0;
  for (int y = top; y < bottom; ++y) {
    for (int x = left; x < right; ++x) n += screen.Inside(x, y) && screen.At(x, y) == colour;
  }
  return n;
}

// The darkest channel value in a screen rectangle.
int Darkest(const Image& screen, int left, int top, int right, int bottom) {
  int dark = 255;
  for (int y = top; y < bottom; ++y) {
    for (int x = left; x < right; ++x) {
      if (!screen.Inside(x, y)) continue;
      const Rgb c = screen.At(x, y);
      dark = std::min({dark, int(c.r), int(c.g), int(c.b)});
    }
  }
  return dark;
}

Rgb ParseRgb(const std::string& s) {
  int r = -1, g = -1, b = -1;
  std::sscanf(s.c_str(), "%d,%d,%d", &r, &g, &b);
  return Rgb{static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b)};
}

testing::Rect ParseRect(const std::string& s) {
  testing::Rect r;
  std::sscanf(s.c_str(), "%d,%d,%d,%d", &r.left, &r.top, &r.right, &r.bottom);
  return r;
}

// The colours line of the view's state: window, caption, warning, backdrop.
std::vector<Rgb> Colours(const State& s) {
  std::vector<Rgb> out;
  std::string rest = s.Raw("colours");
  for (std::size_t at; (at = rest.find(';')) != std::string::npos; rest = rest.substr(at + 1)) {
    out.push_back(ParseRgb(rest.substr(0, at)));
  }
  out.push_back(ParseRgb(rest));
  return out;
}

CommandFlags FlagsOf(const State& s) {
  CommandFlags f;
  const std::pair<const char*, bool CommandFlags::*> names[] = {
      {"canUnzip", &CommandFlags::canUnzip},       {"canCheck", &CommandFlags::canCheck},
      {"canAdd", &CommandFlags::canAdd},           {"canDelete", &CommandFlags::canDelete},
      {"canList", &CommandFlags::canList},         {"canViewCertificates", &CommandFlags::canViewCertificates},
      {"canRecover", &CommandFlags::canRecover},   {"canOpenOrRun", &CommandFlags::canOpenOrRun},
      {"canAbort", &CommandFlags::canAbort},       {"canLookUp", &CommandFlags::canLookUp},
      {"warningColour", &CommandFlags::warningColour}};
  const std::string on = "," + s.Raw("flags") + ",";
  for (const auto& [name, member] : names) f.*member = on.find(std::string(",") + name + ",") != std::string::npos;
  return f;
}

struct Tool {
  int command = 0;
  bool enabled = false;
  testing::Rect rect;
};

std::vector<Tool> Tools(const State& s) {
  std::vector<Tool> tools;
  for (const std::string& line : s.All("tool")) {
    Tool t;
    int enabled = 0;
    std::sscanf(line.c_str(), "%d,%d,%d,%d,%d,%d", &t.command, &enabled, &t.rect.left, &t.rect.top, &t.rect.right,
                &t.rect.bottom);
    t.enabled = enabled != 0;
    tools.push_back(t);
  }
  return tools;
}

// The picture file of a report button, without ".png".
std::string PictureOf(const std::string& button) {
  const std::map<std::string, std::string> files = {{"CheckFileButton", "bitmap161_check_signed"},
                                                    {"LookUpButton", "bitmap178_lookup"},
                                                    {"RecoverButton", "bitmap162_recover"},
                                                    {"AddTrustedButton", "bitmap157_add_signer_dark"}};
  return files.at(button);
}

fs::path PictureFile(const char* name) { return fs::path(testing::BuiltProgram("qlver_testcopy")).parent_path() / "res" / name; }

class Drawing : public testing::WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    if (IsSkipped()) return;
    if (testing::FindOnPath("convert").empty() || testing::FindOnPath("import").empty()) {
      GTEST_SKIP() << "ImageMagick is not installed";
    }
  }
  fs::path Reference(const std::string& name) {
    const auto dir = testing::ReferenceDir();
    return dir ? fs::weakly_canonical(*dir / name) : fs::path();
  }
  // The whole screen as it is now; kept in <build>/screenshots/ when `keep`.
  Image Screen(const std::string& name, bool keep = false) {
    const fs::path file = (keep ? testing::ScreenshotDir() : testing::FreshDir("screen")) / (name + ".png");
    EXPECT_TRUE(x_->Screenshot("root", file));
    return ReadPng(*x_, file);
  }
};

// One run's view as the test copy told it, and the window's size on the X
// screen in screen pixels.
struct ScaledRun {
  State view;
  int screenWidth = 0, screenHeight = 0;
  Image screen;
};

TEST_F(Drawing, TheSameLayoutInLogicalPixelsAt1xAnd2xWithThePicturesDrawnSharp) {
  const fs::path file = Reference("report.txt.sig");
  if (file.empty()) GTEST_SKIP() << "reference folder absent (QLX_REFERENCE_DIR)";
  // The opening report's button lies near the top, on the screen at 2x too;
  // the Attention report has five buttons and the banner.
  for (const bool opening : {true, false}) {
    SCOPED_TRACE(opening ? "opening report" : "Attention report");
    std::map<int, ScaledRun> runs;
    for (const int scale : {1, 2}) {
      SCOPED_TRACE(scale);
      Qlver q(*x_, testing::FreshDir("scale" + std::to_string(scale)));
      // One remembered size that fits the test screen at both scales (the
      // first size is fitted to the screen, which is half as large at 2x).
      q.WithRegistry([] {
        WriteWindowPlacement(VerifierProfile(), kSettingsSection,
                             WindowPlacement{ScreenRect{0, 0, 480, 360}, false, true, true});
      });
      q.Start(opening ? std::vector<std::string>{} : std::vector<std::string>{file.string()},
              {{"GDK_SCALE", std::to_string(scale)}});
      ScaledRun& run = runs[scale];
      run.view = opening ? q.WaitView([](const State& s) { return !s.Buttons().empty(); })
                         : q.WaitForKind("Attention", "File \"" + file.string());
      const std::string geometry = x_->Xdotool({"getwindowgeometry", q.Window()});
      const std::size_t at = geometry.find("Geometry: ");
      ASSERT_NE(at, std::string::npos) << geometry;
      std::sscanf(geometry.c_str() + at, "Geometry: %dx%d", &run.screenWidth, &run.screenHeight);
      q.Screenshot(std::string("drawing-light-") + std::to_string(scale) + "x" + (opening ? "-opening" : ""));
      run.screen = Screen("light" + std::to_string(scale));
      EXPECT_EQ(std::stod(run.view.Raw("scale")), scale);
      q.Signal(SIGTERM);
      EXPECT_EQ(q.WaitExit(), 0);
    }
    const State& one = runs[1].view;
    const State& two = runs[2].view;
    // The same logical resolution, line height and button rectangles.
    EXPECT_EQ(one.Raw("ppi"), two.Raw("ppi"));
    EXPECT_EQ(one.Raw("lineHeight"), two.Raw("lineHeight"));
    EXPECT_EQ(one.Raw("frameSize"), two.Raw("frameSize"));
    const std::vector<testing::ViewButton> b1 = one.Buttons(), b2 = two.Buttons();
    ASSERT_EQ(b1.size(), opening ? 1u : 5u);
    ASSERT_EQ(b1.size(), b2.size());
    for (std::size_t i = 0; i < b1.size(); ++i) {
      SCOPED_TRACE(b1[i].name);
      EXPECT_EQ(b1[i].name, b2[i].name);
      EXPECT_EQ(b1[i].rect.left, b2[i].rect.left);
      EXPECT_EQ(b1[i].rect.top, b2[i].rect.top);
      EXPECT_EQ(b1[i].rect.right, b2[i].rect.right);
      EXPECT_EQ(b1[i].rect.bottom, b2[i].rect.bottom);
    }
    // On the screen the window is twice as large at 2x.
    int w = 0, h = 0;
    std::sscanf(one.Raw("frameSize").c_str(), "%d,%d", &w, &h);
    EXPECT_EQ(runs[1].screenWidth, w);
    EXPECT_EQ(runs[1].screenHeight, h);
    EXPECT_EQ(runs[2].screenWidth, 2 * w);
    EXPECT_EQ(runs[2].screenHeight, 2 * h);
    if (!opening) continue;

    // The Check button's picture, where the view drew it: pixel for pixel
    // its own picture at 1x and its 2x copy at 2x, not the 1x picture made
    // larger.
    const Image small = ReadPng(*x_, PictureFile("bitmap161_check_signed.png"), &kWhite);
    const Image large = ReadPng(*x_, PictureFile("bitmap161_check_signed_2x.png"), &kWhite);
    ASSERT_EQ(small.width, 40);
    ASSERT_EQ(large.width, 80);
    const testing::ViewButton b = b1[0];
    const double at1x = BestMatch(runs[1].screen, small, one.OriginX() + b.rect.left, one.OriginY() + b.rect.top, 4);
    const double at2x =
        BestMatch(runs[2].screen, large, 2 * (two.OriginX() + b.rect.left), 2 * (two.OriginY() + b.rect.top), 6);
    const double blownUp = BestMatch(runs[2].screen, Doubled(small), 2 * (two.OriginX() + b.rect.left),
                                     2 * (two.OriginY() + b.rect.top), 6);
    EXPECT_GE(at1x, 0.99);
    EXPECT_GE(at2x, 0.99);
    EXPECT_LT(blownUp, 0.9) << "the 1x picture made larger shows at 2x";
  }
}

TEST_F(Drawing, ADarkThemesCaptionsAndWordsMeetTheContrastRatioAndThePicturesHaveNoWhiteBoxes) {
  const fs::path file = Reference("report.txt.sig");
  if (file.empty()) GTEST_SKIP() << "reference folder absent (QLX_REFERENCE_DIR)";
  struct Case {
    int scale;
    bool opening;
  } cases[] = {{1, false}, {2, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale);
    Qlver q(*x_, testing::FreshDir("dark"));
    q.Start(c.opening ? std::vector<std::string>{} : std::vector<std::string>{file.string()},
            {{"GDK_SCALE", std::to_string(c.scale)}, {"GTK_THEME", "Adwaita:dark"}});
    const State s = c.opening ? q.WaitView([](const State& st) { return !st.Buttons().empty(); })
                              : q.WaitForKind("Attention", "File \"" + file.string());
    const std::vector<Rgb> colours = Colours(s);
    ASSERT_EQ(colours.size(), 4u) << s.Raw("colours");
    const Rgb window = colours[0], caption = colours[1], warning = colours[2], backdrop = colours[3];
    ASSERT_TRUE(IsDarkBackground(window)) << s.Raw("colours");
    EXPECT_GE(ContrastRatio(caption, window), kLegibleContrast);
    EXPECT_GE(ContrastRatio(warning, window), kLegibleContrast);
    EXPECT_EQ(backdrop, window);
    // Lightened, not another hue: blue stays blue, red stays red.
    EXPECT_EQ(caption.b, 255);
    EXPECT_EQ(caption.r, caption.g);
    EXPECT_EQ(warning.r, 255);
    EXPECT_EQ(warning.g, warning.b);

    const int k = c.scale;
    const int ox = k * s.OriginX(), oy = k * s.OriginY();
    Image screen;
    auto captionPixels = [&](const std::string& name, Rgb colour) {
      const std::optional<testing::ViewButton> b = s.FindButton(name);
      if (!b) return -1;
      return CountColour(screen, ox, oy + k * b->rect.top, ox + k * b->rect.left, oy + k * b->rect.bottom, colour);
    };
    // The captions are drawn in those colours; the pictures lie on the
    // window's colour, not in white boxes (their corners show the window).
    // At 1x the window is made taller, to show the Attention report's red
    // captions, and looked at once it has been drawn so.
    if (c.opening) {
      screen = Screen("dark");
    } else {
      x_->Xdotool({"windowsize", q.Window(), "720", "740"});
      EXPECT_TRUE(testing::Eventually([&] {
        screen = Screen("dark");
        return captionPixels("RecoverButton", warning) >= 20;
      }, 10s));
    }
    q.Screenshot("drawing-dark-" + std::to_string(c.scale) + "x");
    const std::vector<std::pair<std::string, Rgb>> drawn =
        c.opening ? std::vector<std::pair<std::string, Rgb>>{{"CheckFileButton", caption}}
                  : std::vector<std::pair<std::string, Rgb>>{
                        {"LookUpButton", caption}, {"RecoverButton", warning}, {"AddTrustedButton", caption}};
    for (const auto& [name, colour] : drawn) {
      SCOPED_TRACE(name);
      EXPECT_GE(captionPixels(name, colour), 20);
      const testing::ViewButton b = *s.FindButton(name);
      const std::string picture = PictureOf(name) + (k == 2 ? "_2x.png" : ".png");
      const Image onWindow = ReadPng(*x_, PictureFile(picture.c_str()), &window);
      ASSERT_GT(onWindow.width, 0) << picture;
      // The picture's bottom is the button's (a caption of several lines
      // ends level with it).
      EXPECT_GE(BestMatch(screen, onWindow, ox + k * b.rect.left, oy + k * b.rect.bottom - onWindow.height, 4 * k), 0.99)
          << picture;
    }
    if (!c.opening) {
      // "Attention!" beside the traffic light, in the lightened red.
      EXPECT_GE(CountColour(screen, ox + 48, oy, ox + 200, oy + 30, warning), 20);
      // The traffic light is its dark-theme copy (stretched to 24 x 62
      // logical units): its grey housing stands out from the window by 3:1
      // beside and between the lamps, where the light copy's would not.
      int housing = 0;
      for (int y = oy + 4; y < oy + 56; ++y) {
        for (int x = ox + 10; x < ox + 45; ++x) {
          const Rgb p = screen.At(x, y);
          const bool grey = std::abs(p.r - p.g) < 16 && std::abs(p.g - p.b) < 16 && p.r >= 110;
          housing += grey && ContrastRatio(p, window) >= 3.0;
        }
      }
      EXPECT_GE(housing, 150) << housing << " pixels of the housing";
    }
    q.Signal(SIGTERM);
    EXPECT_EQ(q.WaitExit(), 0);
  }
}

TEST_F(Drawing, TheToolbarsGreyingFollowsTheCommandsAfterADrop) {
  const fs::path first = Reference("report.txt.sig"), dropped = Reference("expired.txt.sig");
  if (first.empty()) GTEST_SKIP() << "reference folder absent (QLX_REFERENCE_DIR)";
  Qlver q(*x_, testing::FreshDir("toolbar"));
  q.Start({first.string()});
  State s = q.WaitForKind("Attention", "File \"" + first.string());
  auto expectTools = [&](const State& st, const char* when) {
    SCOPED_TRACE(when);
    const CommandFlags flags = FlagsOf(st);
    // The tools' state follows the flags at once, without waiting for idle time.
    const std::vector<Tool> tools = Tools(st);
    ASSERT_EQ(tools.size(), 9u);
    for (std::size_t i = 0; i < tools.size(); ++i) {
      EXPECT_EQ(tools[i].command, kToolbarCommands[i]);
      EXPECT_EQ(tools[i].enabled, CommandEnabled(flags, tools[i].command)) << "tool " << i;
    }
    // And so it is drawn: an enabled tool's picture has its dark outline, a
    // greyed one is faded throughout.
    const Image screen = Screen("toolbar");
    for (std::size_t i = 0; i < tools.size(); ++i) {
      const testing::Rect& r = tools[i].rect;
      const int darkest = Darkest(screen, r.left + 2, r.top + 2, r.right - 2, r.bottom - 2);
      EXPECT_EQ(darkest < 90, tools[i].enabled) << "tool " << i << " darkest " << darkest;
    }
  };
  expectTools(s, "Attention report");

  testing::ChildProcess source;
  const fs::path sourceOut = testing::FreshDir("dragsource") / "out.txt";
  ASSERT_TRUE(source.Start({testing::BuiltProgram("qlx_drag_source"), dropped.string()}, x_->Environment(),
                           sourceOut.string(), ""));
  ASSERT_FALSE(x_->WaitForWindow("^qlx drag source$", 20s).empty());
  x_->Drag(900, 700, s.OriginX() + 300, s.OriginY() + 200);
  s = q.WaitForKind("Warning", "File \"" + dropped.string());
  EXPECT_EQ(source.Wait(10s), 0);
  expectTools(s, "after the drop");
  q.Screenshot("drawing-toolbar-after-drop");
  q.Signal(SIGTERM);
  EXPECT_EQ(q.WaitExit(), 0);
}

// A signed file whose check lasts until the abort question is open (which
// holds the check where it is): 2 GiB of zeros (a hole on disk) and a short
// text.
std::string VeryLongFile() {
  static std::string path;
  if (path.empty()) {
    const fs::path file = testing::FreshDir("verylong") / "very-long-check.bin";
    testing::SignedFileParts parts;
    parts.typeLetter = 'A';
    parts.name = "very-long-check.bin";
    parts.original = "the end of a long file\r\n";
    if (testing::WriteZeroPrefixedSignedFile(file.string(), std::int64_t{2} << 30, parts) > 0) path = file.string();
  }
  return path;
}

TEST_F(Drawing, TheProgressBarCoversItsPaneAtFullHeightWithoutThePanesText) {
  const std::string file = VeryLongFile();
  ASSERT_FALSE(file.empty());
  Qlver q(*x_, testing::FreshDir("progress"));
  q.Start({file});
  const fs::path progress = q.state().string() + ".progress";
  ASSERT_TRUE(testing::Eventually([&] { return testing::ReadStateFile(progress).Has("bar"); }, 30s));
  const testing::StateFile p = testing::ReadStateFile(progress);
  const testing::Rect pane = ParseRect(p.Raw("pane")), bar = ParseRect(p.Raw("bar"));
  const int width = pane.right - pane.left, eighth = width / 8;
  EXPECT_GT(width, 100);
  EXPECT_EQ(bar.left, pane.left + eighth);
  EXPECT_EQ(bar.right, pane.right - eighth);
  EXPECT_EQ(bar.top, pane.top);
  EXPECT_EQ(bar.bottom, pane.bottom);
  EXPECT_EQ(p.Get("paneText"), "");

  // A close asks the abort question; while its box is open the check waits
  // inside it, the bar on the screen.
  q.ExitFromMenu();
  const std::string box = x_->WaitForWindow("^Abort Operation[?]$", 20s);
  ASSERT_FALSE(box.empty()) << q.Stderr();
  EXPECT_EQ(testing::ReadQlverState(q.state()).Get("flags"), "canAbort");  // the checking report
  int sx = 0, sy = 0;
  std::sscanf(p.Raw("statusOrigin").c_str(), "%d,%d", &sx, &sy);
  const Image screen = Screen("drawing-progress-and-abort-question", true);
  // The bar's frame on the pane's top and bottom rows, its inside between
  // them, and nothing of "For Help, press F1" beside it.
  const int middle = sx + (bar.left + bar.right) / 2;
  const Rgb inside = screen.At(middle, sy + (bar.top + bar.bottom) / 2);
  const Rgb frame = screen.At(middle, sy + bar.top);
  EXPECT_NE(frame, inside);
  EXPECT_EQ(screen.At(middle, sy + bar.bottom - 1), frame);
  EXPECT_EQ(screen.At(middle, sy + bar.top + 1), inside);
  EXPECT_EQ(screen.At(middle, sy + bar.bottom - 2), inside);
  const Rgb paneColour = screen.At(sx + pane.left + 1, sy + pane.top + 1);
  EXPECT_EQ(CountColour(screen, sx + pane.left, sy + pane.top, sx + bar.left, sy + pane.bottom, paneColour),
            eighth * (pane.bottom - pane.top))
      << "something drawn beside the bar";
  // Yes: the check stops and the window closes after the aborted report.
  x_->Keys(box, {"alt+y"});
  EXPECT_EQ(q.WaitExit(), 0) << q.Stderr();
}

}  // namespace
}  // namespace qlx
