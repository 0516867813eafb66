// How the verifier's window draws on any screen and theme, in the test
// process: the report laid out in 0.01-inch units at the screen's
// resolution at each scale this system has (GTK: 100 and 200 %, GDK_SCALE;
// Windows: 100, 150 and 200 %, the user's LogPixels), its pictures drawn
// from their 2x copies on large scales and not made larger from the 1x
// ones; the captions of a dark theme legible and its pictures' dark-theme
// copies shown, the toolbar's greying after a drop and the progress bar
// over its pane. What the window used is read from it; what it drew, from
// screenshots. The toolkit reads the scale and the theme once, when it
// starts: a run at another scale or theme is this test program again, in a
// child process that runs the same case. The report's pictures at each
// scale (drawing-light-*.png) and the dark theme's are kept in
// <build>/screenshots/ for a person to look at.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <wx/image.h>
#include <wx/settings.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>

#include "platform/gui/wx_messagebox.h"
#include "platform/messagebox.h"
#include "testing/run_program.h"
#include "testing/signedfile/signed_file_writer.h"
#include "testing/test_world.h"
#include "verifier/app_folders.h"
#include "verifier/commands.h"
#include "verifier/gui/main_frame.h"
#include "verifier/gui/msg_view.h"
#include "verifier/gui/qlver_app.h"
#include "verifier/gui/testing/qlver_window.h"
#include "verifier/gui/testing/screen_scale.h"
#include "verifier/layout/report_canvas.h"
#include "verifier/layout/report_colours.h"
#include "verifier/main_frame_model.h"
#include "verifier/window_placement.h"

namespace qlx {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ViewState;

// An RGB picture.
struct Image {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
  Rgb At(int x, int y) const {
    const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + x) * 3;
    return Rgb{rgb[i], rgb[i + 1], rgb[i + 2]};
  }
  bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
};

Image FromWxImage(const wxImage& picture, const Rgb* backdrop) {
  Image image;
  if (!picture.IsOk()) return image;
  image.width = picture.GetWidth();
  image.height = picture.GetHeight();
  const std::size_t pixels = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
  const unsigned char* data = picture.GetData();
  if (backdrop && picture.HasAlpha()) {
    std::vector<std::uint8_t> rgba(pixels * 4);
    for (std::size_t i = 0; i < pixels; ++i) {
      std::copy(data + i * 3, data + i * 3 + 3, rgba.begin() + static_cast<std::ptrdiff_t>(i * 4));
      rgba[i * 4 + 3] = picture.GetAlpha()[i];
    }
    image.rgb = LayOnBackdrop(rgba.data(), pixels, *backdrop);
  } else {
    image.rgb.assign(data, data + pixels * 3);
  }
  return image;
}

// A PNG file's pixels (the toolkit running); with `backdrop`, its RGBA
// pixels laid on it the way the view lays them.
Image ReadPng(const fs::path& file, const Rgb* backdrop = nullptr) {
  if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
  wxImage picture;
  if (!picture.LoadFile(wxString::FromUTF8(testing::Utf8(file)), wxBITMAP_TYPE_PNG)) return {};
  return FromWxImage(picture, backdrop);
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

Rgb FromWx(const wxColour& c) { return Rgb{c.Red(), c.Green(), c.Blue()}; }

testing::Rect RectOf(const wxRect& r) { return testing::Rect{r.GetLeft(), r.GetTop(), r.GetRight() + 1, r.GetBottom() + 1}; }

struct Tool {
  int command = 0;
  bool enabled = false;
  testing::Rect rect;  // on the screen
};

// The toolbar's tools, left to right. The toolkit tells no tool
// rectangles; the tools are of one width and fill the toolbar's best width
// from its left edge.
std::vector<Tool> Tools(CMainFrame& frame) {
  std::vector<Tool> tools;
  wxToolBar* bar = frame.GetToolBar();
  const int count = bar ? static_cast<int>(bar->GetToolsCount()) : 0;
  for (int i = 0; i < count; ++i) {
    const int id = bar->GetToolByPos(i)->GetId();
    const wxRect r = bar->GetScreenRect();
    const int width = bar->GetBestSize().x;
    const wxRect slot(r.x + i * width / count, r.y, (i + 1) * width / count - i * width / count, r.height);
    tools.push_back(Tool{CommandOfWindowId(id), bar->GetToolEnabled(id), RectOf(slot)});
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

fs::path PictureFile(const std::string& name) { return testing::BuildDir() / "bin" / "res" / name; }

// A valid signature not in the Trusted List: the Attention report with five
// buttons and the banner.
fs::path AttentionFile() {
  const fs::path file = fs::weakly_canonical(testing::FreshDir("files")) / "report.txt.sig";
  testing::SignedFileParts parts;
  parts.name = "report.txt";
  testing::WriteFileBytes(file, testing::MakeSignedFile(parts).bytes);
  return file;
}


class Drawing : public testing::QlverWindowTest {
 protected:
  void SetUp() override {
    QlverWindowTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    if (!x_->CanTakeScreenshots()) GTEST_SKIP() << "no screenshots here (ImageMagick is not installed)";
  }
  // The whole screen as it is now; kept in <build>/screenshots/ when `keep`.
  Image Screen(const std::string& name, bool keep = false) {
    const fs::path file = (keep ? testing::ScreenshotDir() : testing::FreshDir("screen")) / (name + ".png");
    EXPECT_TRUE(x_->Screenshot("root", file));
    return ReadPng(file);
  }
};

std::string Join(const std::vector<int>& v) {
  std::string s;
  for (int i : v) s += (s.empty() ? "" : ",") + std::to_string(i);
  return s;
}

std::vector<int> Ints(const std::string& s) {
  std::vector<int> v;
  std::istringstream in(s);
  for (std::string item; std::getline(in, item, ',');) v.push_back(std::atoi(item.c_str()));
  return v;
}

// What a child run at `percent` writes: the resolution, the sizes and the
// button rectangles it used, and how well the Check button's picture on the
// screen matches its own copy for the scale ("own": the 1x picture at 100 %,
// its 2x copy at 200 %, the 2x copy made smaller at 150 %) and the 1x
// picture made larger ("enlarged").
TEST_F(Drawing, TheReportIsLaidOutInHundredthsOfAnInchAtEachScaleWithItsPicturesSharp) {
  if (const std::string out = ChildOut(); !out.empty()) {
    const int percent = std::atoi(std::getenv("QLX_DRAWING_PERCENT"));
    const bool opening = std::getenv("QLX_DRAWING_OPENING") != nullptr;
    // One remembered size that fits the test screen at every scale (the
    // first size is fitted to the screen).
    const double perDip = testing::WindowPixelsPerDip(percent);
    WriteWindowPlacement(VerifierProfile(), kSettingsSection,
                         WindowPlacement{ScreenRect{0, 0, static_cast<int>(std::lround(480 * perDip)),
                                                    static_cast<int>(std::lround(360 * perDip))},
                                         false, true, true});
    const fs::path file = AttentionFile();
    ASSERT_TRUE(RunQlver(opening ? std::vector<std::string>{} : std::vector<std::string>{file.string()}, [&] {
      const ViewState view = opening ? WaitView([](const ViewState& s) { return !s.buttons.empty(); })
                                     : WaitForKind("Attention", "File \"" + file.string());
      int screenWidth = 0, screenHeight = 0;
      ASSERT_TRUE(x_->WindowSize(Window(), &screenWidth, &screenHeight));
      Screenshot("drawing-light-" + std::to_string(percent) + (opening ? "-opening" : ""));
      const fs::path screenFile = fs::path(out).parent_path() / "screen.png";
      ASSERT_TRUE(x_->Screenshot("root", screenFile));
      std::string s;
      double content = 1;
      Gui([&] {
        const wxSize ppi = ScreenPpi();
        content = TheView().window()->GetContentScaleFactor();
        s += "ppi=" + Join({ppi.x, ppi.y}) + "\n";
        s += "content=" + std::to_string(std::lround(content * 100)) + "\n";
        s += "lineHeight=" + std::to_string(TheView().layout().lineHeight()) + "\n";
        s += "frameSize=" + Join({TheFrame().GetSize().x, TheFrame().GetSize().y}) + "\n";
        // The buttons' hit rectangles in the report's own units.
        const ReportState& r = TheView().report();
        int i = 0;
        for (ButtonId id : kButtonDrawOrder) {
          if (!ButtonActive(r, id)) continue;
          const LogicalRect& h = r.buttons[id].hitRect;
          s += "units" + std::to_string(i++) + "=" + Join({h.left, h.top, h.right, h.bottom}) + "\n";
        }
        return 0;
      });
      s += "screenSize=" + Join({screenWidth, screenHeight}) + "\n";
      for (const testing::ViewButton& b : view.buttons) {
        s += "button" + std::to_string(&b - view.buttons.data()) + "=" + b.name + "," +
             Join({b.rect.left, b.rect.top, b.rect.right, b.rect.bottom}) + "\n";
      }
      s += "buttons=" + std::to_string(view.buttons.size()) + "\n";
      if (opening) {
        // The Check button's picture where the view drew it, in the
        // screen's pixels.
        const testing::ViewButton& b = view.buttons.at(0);
        auto onScreen = [&](int v) { return static_cast<int>(std::lround(content * v)); };
        const int x = onScreen(view.originX + b.rect.left), y = onScreen(view.originY + b.rect.top);
        const Image screen = ReadPng(screenFile);
        wxImage one, two;
        Gui([&] {
          one.LoadFile(wxString::FromUTF8(testing::Utf8(PictureFile("bitmap161_check_signed.png"))), wxBITMAP_TYPE_PNG);
          two.LoadFile(wxString::FromUTF8(testing::Utf8(PictureFile("bitmap161_check_signed_2x.png"))),
                       wxBITMAP_TYPE_PNG);
          return 0;
        });
        ASSERT_EQ(one.GetWidth(), 40);
        ASSERT_EQ(two.GetWidth(), 80);
        // 40 x 36 pixels of 1/96 inch in the screen's pixels: as wide as the
        // button's hit rectangle, as high give or take the rounding of its
        // edges to pixels; the best of those heights.
        const int w = onScreen(b.rect.right - b.rect.left);
        const int slack = 4 * (percent + 99) / 100;
        double own = 0, enlarged = 0;
        for (int h = static_cast<int>(std::lround(36 * percent / 100.0)) - 1, last = h + 2; h <= last; ++h) {
          const wxImage copy = percent == 100   ? one
                               : percent == 200 ? two
                                                : two.Scale(w, h, wxIMAGE_QUALITY_BOX_AVERAGE);
          own = std::max(own, BestMatch(screen, FromWxImage(copy, &kWhite), x, y, slack));
          enlarged = std::max(enlarged, BestMatch(screen, FromWxImage(one.Scale(w, h, wxIMAGE_QUALITY_NEAREST), &kWhite),
                                                  x, y, slack));
        }
        s += "pictureWidth=" + std::to_string(w) + "\n";
        s += "own=" + std::to_string(own) + "\nenlarged=" + std::to_string(enlarged) + "\n";
      }
      testing::WriteFileBytes(out, s);
    }));
    return;
  }
  // The opening report's button lies near the top, on the screen at every
  // scale; the Attention report has five buttons and the banner.
  for (const bool opening : {true, false}) {
    SCOPED_TRACE(opening ? "opening report" : "Attention report");
    std::map<int, std::map<std::string, std::string>> runs;
    for (const int percent : testing::ScreenScalesToTest()) {
      testing::ScreenScaleRun scale(percent);
      ASSERT_TRUE(scale.ok()) << scale.why();
      std::map<std::string, std::string> env = scale.environment();
      env["QLX_DRAWING_PERCENT"] = std::to_string(percent);
      if (opening) env["QLX_DRAWING_OPENING"] = "1";
      runs[percent] = RunChild(env);
      ASSERT_FALSE(runs[percent].empty()) << percent << " %";
    }
    auto& base = runs[100];
    ASSERT_EQ(base["buttons"], opening ? "1" : "5");
    for (auto& [percent, run] : runs) {
      SCOPED_TRACE(std::to_string(percent) + " %");
      const double k = percent / 100.0;
      const double content = std::atoi(run["content"].c_str()) / 100.0;
      EXPECT_NEAR(content * testing::WindowPixelsPerDip(percent), k, 0.01);
      // 0.01 inch at the screen's resolution: an inch is 96 k of the
      // screen's pixels.
      const std::vector<int> ppi = Ints(run["ppi"]);
      ASSERT_EQ(ppi.size(), 2u);
      EXPECT_EQ(std::lround(ppi[0] * content), std::lround(96 * k));
      EXPECT_EQ(std::lround(ppi[1] * content), std::lround(96 * k));
      // On the screen the window is k times as large: drawn by the program
      // in the screen's pixels, not a small window made larger.
      const std::vector<int> size = Ints(run["frameSize"]), screen = Ints(run["screenSize"]),
                             baseScreen = Ints(base["screenSize"]);
      ASSERT_EQ(size.size(), 2u);
      ASSERT_EQ(screen.size(), 2u);
      ASSERT_EQ(baseScreen.size(), 2u);
      EXPECT_EQ(screen[0], std::lround(size[0] * content));
      EXPECT_EQ(screen[1], std::lround(size[1] * content));
      EXPECT_NEAR(screen[0], k * baseScreen[0], 1);
      EXPECT_NEAR(screen[1], k * baseScreen[1], 1);
      // The same layout in 0.01 inch: the buttons and the line height
      // follow the font, whose pixel sizes need not grow exactly k times
      // (Wine's at 200 % is some 8 % taller for its size, with a pixel of
      // leading): as far as it does not, the same to the unit. Each
      // picture is 42 units wide (40 pixels of 1/96 inch) at every scale.
      const int lineHeight = std::atoi(run["lineHeight"].c_str()), baseLineHeight = std::atoi(base["lineHeight"].c_str());
      ASSERT_GT(baseLineHeight, 0);
      const double fontGrowth = std::abs(static_cast<double>(lineHeight) / baseLineHeight - 1);
      EXPECT_LE(fontGrowth, 0.15) << lineHeight << " against " << baseLineHeight << " at 100 %";
      const bool exact = percent % 100 == 0 && lineHeight == baseLineHeight;
      auto slack = [&](int at100) { return exact ? 0.0 : 2 + std::abs(at100) * std::max(0.03, fontGrowth); };
      ASSERT_EQ(run["buttons"], base["buttons"]);
      for (int i = 0; i < std::atoi(base["buttons"].c_str()); ++i) {
        SCOPED_TRACE("button " + std::to_string(i));
        const std::vector<int> units = Ints(run["units" + std::to_string(i)]),
                               baseUnits = Ints(base["units" + std::to_string(i)]);
        ASSERT_EQ(units.size(), 4u);
        ASSERT_EQ(baseUnits.size(), 4u);
        EXPECT_EQ(units[2] - units[0], 42);
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(units[j], baseUnits[j], slack(baseUnits[j])) << "side " << j;
        // On the screen k times the rectangle at 100 %.
        const std::string key = "button" + std::to_string(i);
        const std::string button = run[key], baseButton = base[key];
        EXPECT_EQ(button.substr(0, button.find(',')), baseButton.substr(0, baseButton.find(',')));
        const std::vector<int> r = Ints(button.substr(button.find(',') + 1)),
                               b = Ints(baseButton.substr(baseButton.find(',') + 1));
        ASSERT_EQ(r.size(), 4u);
        ASSERT_EQ(b.size(), 4u);
        for (int j = 0; j < 4; ++j) {
          EXPECT_NEAR(content * r[j], k * b[j], 2 * k + k * slack(b[j])) << "side " << j;
        }
      }
      if (!opening) continue;
      // The Check button's picture, where the view drew it: pixel for pixel
      // its own picture at 100 %, its 2x copy at 200 % and that made smaller
      // at 150 %, not the 1x picture made larger.
      EXPECT_NEAR(std::atoi(run["pictureWidth"].c_str()), 40 * k, 1);
      EXPECT_GE(std::atof(run["own"].c_str()), 0.99);
      if (percent > 100) {
        EXPECT_LT(std::atof(run["enlarged"].c_str()), 0.9) << "the 1x picture made larger shows";
      }
    }
  }
}

TEST_F(Drawing, ADarkThemesCaptionsAndWordsMeetTheContrastRatioAndThePicturesHaveNoWhiteBoxes) {
  if (const std::string out = ChildOut(); !out.empty()) {
    // A child run: the whole case at the scale and in the theme it was
    // started with.
    const int k = std::atoi(std::getenv("GDK_SCALE"));
    const bool opening = std::getenv("QLX_DRAWING_OPENING") != nullptr;
    const fs::path file = AttentionFile();
    ASSERT_TRUE(RunQlver(opening ? std::vector<std::string>{} : std::vector<std::string>{file.string()}, [&] {
      const ViewState s = opening ? WaitView([](const ViewState& st) { return !st.buttons.empty(); })
                                  : WaitForKind("Attention", "File \"" + file.string());
      Rgb window, caption, warning, backdrop;
      Gui([&] {
        window = FromWx(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW));
        const ReportColours& c = TheView().layout().colours();
        caption = c.caption;
        warning = c.warning;
        backdrop = c.backdrop;
        return 0;
      });
      ASSERT_TRUE(IsDarkBackground(window));
      EXPECT_GE(ContrastRatio(caption, window), kLegibleContrast);
      EXPECT_GE(ContrastRatio(warning, window), kLegibleContrast);
      EXPECT_EQ(backdrop, window);
      // Lightened, not another hue: blue stays blue, red stays red.
      EXPECT_EQ(caption.b, 255);
      EXPECT_EQ(caption.r, caption.g);
      EXPECT_EQ(warning.r, 255);
      EXPECT_EQ(warning.g, warning.b);

      const int ox = k * s.originX, oy = k * s.originY;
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
      if (opening) {
        screen = Screen("dark");
      } else {
        x_->Xdotool({"windowsize", Window(), "720", "740"});
        const auto until = std::chrono::steady_clock::now() + 10s;
        do {
          Gui([this] {
            TheFrame().Update();
            return 0;
          });
          screen = Screen("dark");
        } while (captionPixels("RecoverButton", warning) < 20 && std::chrono::steady_clock::now() < until);
      }
      Screenshot("drawing-dark-" + std::to_string(k) + "x");
      const std::vector<std::pair<std::string, Rgb>> drawn =
          opening ? std::vector<std::pair<std::string, Rgb>>{{"CheckFileButton", caption}}
                  : std::vector<std::pair<std::string, Rgb>>{
                        {"LookUpButton", caption}, {"RecoverButton", warning}, {"AddTrustedButton", caption}};
      for (const auto& [name, colour] : drawn) {
        SCOPED_TRACE(name);
        EXPECT_GE(captionPixels(name, colour), 20);
        const testing::ViewButton b = *s.FindButton(name);
        const std::string picture = PictureOf(name) + (k == 2 ? "_2x.png" : ".png");
        const Image onWindow = ReadPng(PictureFile(picture), &window);
        ASSERT_GT(onWindow.width, 0) << picture;
        // The picture's bottom is the button's (a caption of several lines
        // ends level with it).
        EXPECT_GE(BestMatch(screen, onWindow, ox + k * b.rect.left, oy + k * b.rect.bottom - onWindow.height, 4 * k),
                  0.99)
            << picture;
      }
      if (!opening) {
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
    }));
    testing::WriteFileBytes(out, "done=1\n");
    return;
  }
  struct Case {
    int scale;
    bool opening;
  } cases[] = {{1, false}, {2, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale);
    std::map<std::string, std::string> env{{"GDK_SCALE", std::to_string(c.scale)}, {"GTK_THEME", "Adwaita:dark"}};
    if (c.opening) env["QLX_DRAWING_OPENING"] = "1";
    EXPECT_EQ(RunChild(env)["done"], "1");
  }
}

TEST_F(Drawing, TheToolbarsGreyingFollowsTheCommandsAfterADrop) {
  const fs::path first = AttentionFile();
  const fs::path dropped = testing::WriteReportFiles(testing::FreshDir("more")) / "expired.txt.sig";
  ASSERT_TRUE(RunQlver({first.string()}, [&] {
    ViewState s = WaitForKind("Attention", "File \"" + first.string());
    auto expectTools = [&](const char* when) {
      SCOPED_TRACE(when);
      // The tools' state follows the flags at once, without waiting for idle time.
      CommandFlags flags;
      const std::vector<Tool> tools = Gui([&] {
        flags = TheView().report().flags;
        return Tools(TheFrame());
      });
      ASSERT_EQ(tools.size(), 9u);
      for (std::size_t i = 0; i < tools.size(); ++i) {
        EXPECT_EQ(tools[i].command, kToolbarCommands[i]);
        EXPECT_EQ(tools[i].enabled, CommandEnabled(flags, tools[i].command)) << "tool " << i;
      }
      // And so it is drawn: an enabled tool's picture has its dark outline, a
      // greyed one is faded throughout.
      Gui([this] {
        TheFrame().Update();
        return 0;
      });
      const Image screen = Screen("toolbar");
      for (std::size_t i = 0; i < tools.size(); ++i) {
        const testing::Rect& r = tools[i].rect;
        const int darkest = Darkest(screen, r.left + 2, r.top + 2, r.right - 2, r.bottom - 2);
        EXPECT_EQ(darkest < 90, tools[i].enabled) << "tool " << i << " darkest " << darkest;
      }
    };
    expectTools("Attention report");

    testing::ChildProcess source;
    const fs::path sourceOut = testing::FreshDir("dragsource") / "out.txt";
    ASSERT_TRUE(source.Start({testing::BuiltProgram("qlx_drag_source"), dropped.string()}, x_->Environment(),
                             sourceOut.string(), ""));
    ASSERT_FALSE(x_->WaitForWindow("^qlx drag source$", 20s).empty());
    x_->Drag(900, 700, s.originX + 300, s.originY + 200);
    s = WaitForKind("Warning", "File \"" + dropped.string());
    EXPECT_EQ(source.Wait(10s), 0);
    expectTools("after the drop");
    Screenshot("drawing-toolbar-after-drop");
  }));
}

// A signed file whose check lasts until the abort question is open (which
// holds the check where it is): 2 GiB of zeros (a hole on disk) and a short
// text.
std::string VeryLongFile() {
  static std::string path;
  if (path.empty()) {
    const fs::path file = fs::weakly_canonical(testing::FreshDir("verylong")) / "very-long-check.bin";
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
  // The toolkit's own abort question, as the program shows it.
  platform::InstallWxMessageBox();
  ASSERT_TRUE(RunQlver({file}, [&] {
    struct Bar {
      bool shown = false;
      testing::Rect pane, bar;
      int sx = 0, sy = 0;
      std::string paneText;
    } p;
    ASSERT_TRUE(WaitUntil([&] {
      CMainFrame& f = TheFrame();
      wxRect pane;
      wxStatusBar* status = f.GetStatusBar();
      if (!f.progressShown() || !status || !status->GetFieldRect(0, pane)) return false;
      const wxPoint origin = status->ClientToScreen(wxPoint(0, 0));
      p = Bar{true, RectOf(pane), RectOf(f.progressRect()), origin.x, origin.y, status->GetStatusText(0).utf8_string()};
      return true;
    }));
    const testing::Rect pane = p.pane, bar = p.bar;
    const int width = pane.right - pane.left, eighth = width / 8;
    EXPECT_GT(width, 100);
    EXPECT_EQ(bar.left, pane.left + eighth);
    EXPECT_EQ(bar.right, pane.right - eighth);
    EXPECT_EQ(bar.top, pane.top);
    EXPECT_EQ(bar.bottom, pane.bottom);
    EXPECT_EQ(p.paneText, "");

    // A close asks the abort question; while its box is open the check waits
    // inside it, the bar on the screen.
    Keys({"alt+f", "x"});
    const std::string box = x_->WaitForWindow("^Abort Operation[?]$", 20s);
    ASSERT_FALSE(box.empty());
    EXPECT_EQ(View().flags, "canAbort");  // the checking report
    const Image screen = Screen("drawing-progress-and-abort-question", true);
    // The bar's frame on the pane's top and bottom rows, its inside between
    // them, and nothing of "For Help, press F1" beside it.
    const int sx = p.sx, sy = p.sy;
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
    EXPECT_TRUE(WaitForEnd(120s));
    EXPECT_EQ(Log().back(), "Plain Operation aborted while checking file:");
  }));
  platform::SetMessageBoxImpl(nullptr);
}

}  // namespace
}  // namespace qlx
