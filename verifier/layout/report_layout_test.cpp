// The report view's layout on a recording canvas (100 pixels per inch, so a
// pixel is one logical unit; every character 7 units wide): line cutting and
// tabs, the button layout with its hit rectangles, the banner, the drawing
// order and colours, the scroll extent and the click order.
#include "verifier/layout/report_layout.h"

#include <gtest/gtest.h>

#include <map>

#include "verifier/commands.h"

namespace qlx {
namespace {

struct TextCall {
  int x, y;
  std::string text;
  Rgb colour;
};
struct PictureCall {
  int id;
  LogicalRect dest;
  std::vector<LogicalPoint> fills;
  Rgb fill;
  Rgb backdrop;
};
struct WordCall {
  int x, y;
  std::string word;
  int height;
  Rgb colour;
};

class RecordingCanvas : public ReportCanvas {
 public:
  FontMeasures font{14, 0};  // 1.15 x 14 = 16.1: line height 16
  Rgb window = kWhite;
  std::map<int, PixelSize> pictures;
  std::vector<TextCall> texts;
  std::vector<PictureCall> drawn;
  std::vector<WordCall> words;
  Rgb colour = kBlack;

  int PixelsPerInchX() const override { return 100; }
  int PixelsPerInchY() const override { return 100; }
  FontMeasures BodyFont() override { return font; }
  int TextWidth(std::string_view text) override { return 7 * static_cast<int>(text.size()); }
  void DrawText(int x, int y, std::string_view text) override { texts.push_back({x, y, std::string(text), colour}); }
  void SetTextColour(Rgb c) override { colour = c; }
  Rgb WindowTextColour() override { return Rgb{1, 2, 3}; }
  Rgb WindowColour() override { return window; }
  PixelSize PictureSize(int id) override {
    auto it = pictures.find(id);
    return it != pictures.end() ? it->second : PixelSize{40, 36};
  }
  void DrawPicture(int id, const LogicalRect& dest, const std::vector<LogicalPoint>& fills, Rgb fill,
                   Rgb backdrop) override {
    drawn.push_back({id, dest, fills, fill, backdrop});
  }
  void DrawBannerWord(int x, int y, std::string_view word, int height, Rgb c) override {
    words.push_back({x, y, std::string(word), height, c});
  }
};

// A layout with its own line height, so that each test measures afresh.
struct Fixture {
  LineHeight height;
  ReportLayout layout{height};
  RecordingCanvas canvas;
};

void ExpectRect(const LogicalRect& r, int left, int top, int right, int bottom) {
  EXPECT_EQ(r.left, left);
  EXPECT_EQ(r.top, top);
  EXPECT_EQ(r.right, right);
  EXPECT_EQ(r.bottom, bottom);
}

TEST(LineHeight, MeasuredOnceFromTheFontThenSelected) {
  struct Case {
    int height, leading, expected;
  } cases[] = {{14, 0, 16}, {16, 2, 20}, {20, 0, 23}, {13, 3, 18}, {0, 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.height);
    Fixture f;
    EXPECT_EQ(f.height.value(), 18);  // before the first text
    f.canvas.font = {c.height, c.leading};
    int y = 0;
    f.layout.DrawText(f.canvas, 0, y, "x");
    EXPECT_EQ(f.height.value(), c.expected);
    f.canvas.font = {60, 10};  // another font later changes nothing
    f.layout.DrawText(f.canvas, 0, y, "x");
    EXPECT_EQ(f.height.value(), c.expected);
  }
}

TEST(ReportLayoutText, CutAtEveryKindOfLineEnd) {
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"a\r\nb\n\rc\rd\ne", {"a", "b", "c", "d", "e"}},
      {"\r\n\r\n", {"", ""}},  // two empty lines
      {"one\r\n", {"one"}},
      {"one", {"one"}},
      {"a\n\nb", {"a", "", "b"}},
      {"a\r\r\nb", {"a", "", "b"}},
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    Fixture f;
    int y = -10;
    const TextBlock b = f.layout.DrawText(f.canvas, 15, y, c.text);
    ASSERT_EQ(b.lines, static_cast<int>(c.lines.size()));
    std::vector<std::string> got;
    // Empty lines draw nothing; the drawn ones sit one line height apart.
    for (const TextCall& t : f.canvas.texts) {
      EXPECT_EQ(t.x, 15);
      EXPECT_EQ((-10 - t.y) % 16, 0);
      const std::size_t line = static_cast<std::size_t>((-10 - t.y) / 16);
      ASSERT_LT(line, c.lines.size());
      EXPECT_EQ(t.text, c.lines[line]);
    }
    EXPECT_EQ(b.height, 16 * b.lines);
    EXPECT_EQ(y, -10 - 16 * b.lines);
  }
}

TEST(ReportLayoutText, TabStopsEveryHalfInchFromTheLeftEdge) {
  Fixture f;
  int y = -30;
  // "Valid Period:" is 91 units wide: from x 50 it ends at 141, so "From:"
  // starts at the stop 150, ends at 185, and the date starts at 200.
  TextBlock b = f.layout.DrawText(f.canvas, 50, y, "Valid Period:\tFrom:\tJan");
  ASSERT_EQ(f.canvas.texts.size(), 3u);
  EXPECT_EQ(f.canvas.texts[0].x, 50);
  EXPECT_EQ(f.canvas.texts[1].x, 150);
  EXPECT_EQ(f.canvas.texts[2].x, 200);
  EXPECT_EQ(b.width, 200 + 21 - 50);
  // A tab at a stop moves on to the next one; two tabs from 50 reach 150.
  f.canvas.texts.clear();
  f.layout.DrawText(f.canvas, 50, y, "\t\tTo:\tx");
  ASSERT_EQ(f.canvas.texts.size(), 2u);
  EXPECT_EQ(f.canvas.texts[0].x, 150);
  EXPECT_EQ(f.canvas.texts[1].x, 200);
  // Past the tenth stop (500) the half-inch steps go on.
  f.canvas.texts.clear();
  f.layout.DrawText(f.canvas, 0, y, std::string(73, 'm') + "\tz");  // 511 wide
  EXPECT_EQ(f.canvas.texts.back().x, 550);
}

TEST(ReportLayoutText, ExtentGrowsOverTheTextAndOnlyGrows) {
  Fixture f;
  EXPECT_EQ(f.layout.sizes().totalWidth, 90);
  EXPECT_EQ(f.layout.sizes().totalHeight, 90);
  int y = -10;
  f.layout.DrawText(f.canvas, 15, y, "short");
  EXPECT_EQ(f.layout.sizes().totalWidth, 90);  // 15 + 35 < 90
  EXPECT_EQ(f.layout.sizes().totalHeight, 90);  // 16 + 10 < 90
  y = -100;
  f.layout.DrawText(f.canvas, 15, y, std::string(20, 'w') + "\r\nx\r\ny");
  EXPECT_EQ(f.layout.sizes().totalWidth, 15 + 140);
  EXPECT_EQ(f.layout.sizes().totalHeight, 100 + 48);
  y = -10;
  f.layout.DrawText(f.canvas, 0, y, "z");
  EXPECT_EQ(f.layout.sizes().totalWidth, 155);
  EXPECT_EQ(f.layout.sizes().pageWidth, 100);
  EXPECT_EQ(f.layout.sizes().pageHeight, 8 * 16);
  EXPECT_EQ(f.layout.sizes().lineWidth, 18);
  EXPECT_EQ(f.layout.sizes().lineHeight, 16);
  f.layout.ResetExtent();
  EXPECT_EQ(f.layout.sizes().totalWidth, 90);
  EXPECT_EQ(f.layout.sizes().totalHeight, 90);
}

TEST(ReportLayoutButton, OneLineCaptionIsCentredTenUnitsBelowTheTop) {
  Fixture f;
  ActionButton b{true, "To lookup the signature in the ID Server, click: ", {}, {}};
  const int w = 7 * static_cast<int>(b.caption.size());
  int y = -100;
  f.layout.DrawButton(f.canvas, 50, y, b, 178);
  ASSERT_EQ(f.canvas.texts.size(), 1u);
  EXPECT_EQ(f.canvas.texts[0].y, -110);  // (16 - 36) / 2 = -10
  EXPECT_EQ(f.canvas.texts[0].x, 50);
  ASSERT_EQ(f.canvas.drawn.size(), 1u);
  EXPECT_EQ(f.canvas.drawn[0].id, 178);
  ExpectRect(f.canvas.drawn[0].dest, 50 + w, -100, 50 + w + 40, -136);
  ExpectRect(b.hitRect, 50 + w, -100, 50 + w + 40, -136);
  ExpectRect(b.drawnRect, 50, -100, 50 + w + 40, -136);  // the focus ring: caption and picture
  EXPECT_EQ(y, -100 - 36 - 5);
  EXPECT_EQ(f.layout.sizes().totalWidth, 50 + w + 40);
  EXPECT_EQ(f.layout.sizes().totalHeight, 141);
}

TEST(ReportLayoutButton, CaptionEndingInALineEndIsLaidOutAsMultiLine) {
  Fixture f;
  ActionButton b{true, "If you want to run the file\r\ndispite the above warnings, click:\r\n", {}, {}};
  int y = -200;
  f.layout.DrawButton(f.canvas, 50, y, b, 163);
  ASSERT_EQ(f.canvas.texts.size(), 2u);
  EXPECT_EQ(f.canvas.texts[0].y, -200);  // drawn at the top, not centred
  EXPECT_EQ(f.canvas.texts[1].y, -216);
  // Two lines (32) are lower than the picture (36): its top stays at y.
  const int captionWidth = 7 * static_cast<int>(std::string("dispite the above warnings, click:").size());
  ExpectRect(f.canvas.drawn[0].dest, 50 + captionWidth, -200, 50 + captionWidth + 40, -236);
  ExpectRect(b.hitRect, 50 + captionWidth, -200, 50 + captionWidth + 40, -236);
  ExpectRect(b.drawnRect, 50, -200, 50 + captionWidth + 40, -236);
  EXPECT_EQ(y, -241);

  // The same one-line caption with and without a final line end.
  Fixture g;
  ActionButton plain{true, "Run it:", {}, {}}, ended{true, "Run it:\r\n", {}, {}};
  int y1 = -50, y2 = -50;
  g.layout.DrawButton(g.canvas, 50, y1, plain, 163);
  g.layout.DrawButton(g.canvas, 50, y2, ended, 163);
  EXPECT_EQ(g.canvas.texts[0].y, -60);
  EXPECT_EQ(g.canvas.texts[1].y, -50);
}

TEST(ReportLayoutButton, TallCaptionPutsThePictureBesideItsLastLineAndHitsOverItsHeight) {
  Fixture f;
  ActionButton b{true,
                 "If you want to trust all files signed\r\nby this signature, you may click this\r\nbutton to add it "
                 "to your Trusted List.",
                 {}, {}};
  int y = -40;
  f.layout.DrawButton(f.canvas, 50, y, b, 157);
  const int w = 7 * static_cast<int>(std::string("button to add it to your Trusted List.").size());  // widest line
  // 48 units of caption, 36 of picture: the picture's bottom meets the last line's.
  ExpectRect(f.canvas.drawn[0].dest, 50 + w, -40 - 12, 50 + w + 40, -88);
  ExpectRect(b.hitRect, 50 + w, -40, 50 + w + 40, -88);
  ExpectRect(b.drawnRect, 50, -40, 50 + w + 40, -88);
  EXPECT_EQ(y, -40 - 48 - 5);

  ReportState report;
  report.kind = ReportKind::Plain;
  report.buttons[AddTrustedButton] = b;
  report.flags.canAdd = true;
  const ClickStep add{false, AddTrustedButton};
  for (int scroll : {0, 25}) {
    SCOPED_TRACE(scroll);
    DeviceMapping m{100, 100, 0, scroll};
    const int column = 50 + w + 20;
    EXPECT_TRUE(f.layout.Hits(report, add, m, column, 85 - scroll));   // level with the third line, beside the picture
    EXPECT_TRUE(f.layout.Hits(report, add, m, column, 45 - scroll));   // above the picture, level with the first line
    EXPECT_FALSE(f.layout.Hits(report, add, m, column, 88 - scroll));  // below the caption
    EXPECT_FALSE(f.layout.Hits(report, add, m, 60, 45 - scroll));      // on the caption itself
    EXPECT_FALSE(f.layout.Hits(report, add, m, 50 + w + 40, 60 - scroll));  // right edge is outside
  }
  report.flags.canAdd = false;  // shown but disabled: not clickable
  EXPECT_FALSE(f.layout.Hits(report, add, DeviceMapping{100, 100, 0, 0}, 50 + w + 20, 60));
}

TEST(ReportLayoutButton, ClickBelowThePictureLevelWithALowerLineOfACaptionWithoutLineFeeds) {
  // CR alone cuts lines but does not make the caption multi-line: it is
  // centred like one line, and its lower lines run below the picture.
  Fixture f;
  ActionButton b{true, "one\rtwo\rthree", {}, {}};
  int y = -100;
  f.layout.DrawButton(f.canvas, 50, y, b, 161);
  EXPECT_EQ(f.canvas.texts[0].y, -110);
  EXPECT_EQ(f.canvas.texts[2].y, -142);
  ExpectRect(f.canvas.drawn[0].dest, 85, -100, 125, -136);
  ExpectRect(b.hitRect, 85, -100, 125, -148);
  ExpectRect(b.drawnRect, 50, -100, 125, -158);  // the caption's three lines from -110 down
  ReportState report;
  report.buttons[CheckFileButton] = b;
  report.flags.canCheck = true;
  EXPECT_TRUE(f.layout.Hits(report, ClickStep{false, CheckFileButton}, DeviceMapping{100, 100, 0, 0}, 100, 140));
}

TEST(ReportLayoutButton, PictureSizeConvertsWithTheScreenResolution) {
  struct Canvas96 : RecordingCanvas {
    int PixelsPerInchX() const override { return 96; }
    int PixelsPerInchY() const override { return 96; }
  };
  LineHeight height;
  ReportLayout layout(height);
  Canvas96 canvas;
  ActionButton b{true, "x", {}, {}};
  int y = -10;
  layout.DrawButton(canvas, 0, y, b, 161);
  // 40 x 36 pixels at 96 per inch: 41.7 x 37.5 units, rounded.
  EXPECT_EQ(b.hitRect.right - b.hitRect.left, 42);
  EXPECT_EQ(b.hitRect.top - b.hitRect.bottom, 38);
  EXPECT_EQ(LogicalToDevice(42, 96), 40);
  EXPECT_EQ(LogicalToDevice(-62, 96), -60);
  EXPECT_EQ(DeviceToLogical(36, 96), 38);
}

ReportState EveryButton(ReportKind kind, bool warning) {
  ReportState r;
  r.kind = kind;
  r.headline = "File \"f\" can be TRUSTED.";
  r.body = "Body line 1\r\nBody line 2\r\n";
  for (int i = 0; i < kButtonCount; ++i) {
    r.buttons[i].shown = true;
    r.buttons[i].caption = std::string("Caption ") + ButtonName(static_cast<ButtonId>(i));
    FlagOf(r.flags, static_cast<ButtonId>(i)) = true;
  }
  r.flags.warningColour = warning;
  return r;
}

TEST(ReportLayoutPaint, BannerHeadlineAndBodyPlacedByKind) {
  struct Case {
    ReportKind kind;
    int picture;
    const char* word;
    int wordHeight;
    int bodyX, bodyY;
  } cases[] = {
      {ReportKind::Plain, 0, "", 0, 15, -10},
      {ReportKind::Attention, 136, "Attention!", 25, 50, -30},
      {ReportKind::Warning, 137, "WARNING!", 55, 50, -62},
      {ReportKind::Trusted, 135, "", 0, 50, -30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    Fixture f;
    ReportState r = EveryButton(c.kind, false);
    f.layout.Paint(f.canvas, r, "hint");
    EXPECT_EQ(f.layout.bannerShown(), c.picture != 0);
    if (c.picture) {
      EXPECT_EQ(f.canvas.drawn[0].id, c.picture);
      ExpectRect(f.canvas.drawn[0].dest, 15, 0, 39, -62);
    }
    if (*c.word) {
      ASSERT_EQ(f.canvas.words.size(), 1u);
      EXPECT_EQ(f.canvas.words[0].word, c.word);
      EXPECT_EQ(f.canvas.words[0].height, c.wordHeight);
      EXPECT_EQ(f.canvas.words[0].x, 50);
      EXPECT_EQ(f.canvas.words[0].y, 0);
    } else {
      EXPECT_TRUE(f.canvas.words.empty());
    }
    std::size_t body = 0;
    if (c.kind == ReportKind::Trusted) {
      EXPECT_EQ(f.canvas.texts[0].text, r.headline);
      EXPECT_EQ(f.canvas.texts[0].x, 50);
      EXPECT_EQ(f.canvas.texts[0].y, -5);
      EXPECT_EQ(f.canvas.texts[0].colour, kBlue);
      body = 1;
    }
    EXPECT_EQ(f.canvas.texts[body].text, "Body line 1");
    EXPECT_EQ(f.canvas.texts[body].x, c.bodyX);
    EXPECT_EQ(f.canvas.texts[body].y, c.bodyY);
    EXPECT_EQ(f.canvas.texts[body].colour, (Rgb{1, 2, 3}));
    // The first button starts where the body ended, at the body's x.
    EXPECT_EQ(r.buttons[LookUpButton].hitRect.top, c.bodyY - 32);
    EXPECT_EQ(r.buttons[LookUpButton].hitRect.left, c.bodyX + 7 * 20);
  }
}

TEST(ReportLayoutPaint, ButtonsInTheirOrderAndColours) {
  for (bool warning : {false, true}) {
    SCOPED_TRACE(warning);
    Fixture f;
    f.canvas.window = Rgb{240, 240, 240};  // light: the blue and red as they are
    ReportState r = EveryButton(ReportKind::Plain, warning);
    r.buttons[AbortButton].shown = false;  // hidden: neither drawn nor clickable
    r.flags.canRecover = false;            // disabled: the same
    f.layout.Paint(f.canvas, r, "Hint line");
    std::vector<std::pair<std::string, Rgb>> captions;
    for (const TextCall& t : f.canvas.texts) {
      if (t.text.rfind("Caption ", 0) == 0 || t.text == "Hint line") captions.push_back({t.text, t.colour});
    }
    const Rgb followUp = warning ? kRed : kBlue;
    const std::vector<std::pair<std::string, Rgb>> expected = {
        {"Caption LookUpButton", kBlue},    {"Caption ViewCertificatesButton", kBlue},
        {"Caption DeleteTrustedButton", kBlue}, {"Caption AddTrustedButton", kBlue},
        {"Caption UnzipButton", followUp},  {"Caption OpenOrRunButton", followUp},
        {"Caption CheckFileButton", kBlue}, {"Hint line", kBlue}};
    EXPECT_EQ(captions, expected);
    // Each button sits below the one before it, 5 units apart.
    EXPECT_EQ(r.buttons[ViewCertificatesButton].hitRect.top, r.buttons[LookUpButton].hitRect.bottom - 5);
    EXPECT_EQ(r.buttons[CheckFileButton].hitRect.top, r.buttons[OpenOrRunButton].hitRect.bottom - 5);
    // The pictures lie on the white page.
    for (const PictureCall& p : f.canvas.drawn) EXPECT_EQ(p.backdrop, kWhite);
  }
}

TEST(ReportLayoutPaint, ADarkWindowGetsLegibleCaptionsAndWordsAndNoWhiteUnderThePictures) {
  const Rgb dark{45, 45, 45};
  const Rgb blue = LegibleOn(kBlue, dark), red = LegibleOn(kRed, dark);
  for (ReportKind kind : {ReportKind::Trusted, ReportKind::Warning}) {
    Fixture f;
    f.canvas.window = dark;
    ReportState r = EveryButton(kind, true);
    r.headline = "Headline";
    f.layout.Paint(f.canvas, r, "Hint line");
    for (const TextCall& t : f.canvas.texts) {
      SCOPED_TRACE(t.text);
      if (t.text == "Headline" || t.text == "Hint line" || t.text == "Caption LookUpButton" ||
          t.text == "Caption CheckFileButton") {
        EXPECT_EQ(t.colour, blue);
      } else if (t.text == "Caption UnzipButton" || t.text == "Caption RecoverButton") {
        EXPECT_EQ(t.colour, red);
      }
    }
    for (const WordCall& w : f.canvas.words) EXPECT_EQ(w.colour, red);
    EXPECT_EQ(f.canvas.words.size(), kind == ReportKind::Warning ? 1u : 0u);
    ASSERT_GT(f.canvas.drawn.size(), 1u);
    for (const PictureCall& p : f.canvas.drawn) {
      EXPECT_EQ(p.backdrop, dark);
      EXPECT_TRUE(p.fills.empty());
    }
  }
}

TEST(ReportLayoutPaint, WebPageHintOnlyUnderADrawnCheckButton) {
  Fixture f;
  ReportState r;
  r.kind = ReportKind::Plain;
  r.body = "\r\n\r\n";
  r.buttons[CheckFileButton] = {true, "To check a file, drag and drop it into\r\nthis area, or click this button to find it: ", {}, {}};
  r.flags.canCheck = true;
  f.layout.Paint(f.canvas, r, "hint");
  EXPECT_EQ(f.canvas.texts.back().text, "hint");
  f.canvas.texts.clear();
  r.flags.canCheck = false;  // shown, but its command disabled: not drawn
  f.layout.Paint(f.canvas, r, "hint");
  for (const TextCall& t : f.canvas.texts) EXPECT_NE(t.text, "hint");
}

TEST(ReportLayoutPaint, NothingForAClearedReportAndTheExtentGrowsOnce) {
  Fixture f;
  ReportState cleared;
  EXPECT_FALSE(f.layout.Paint(f.canvas, cleared, "hint"));
  EXPECT_TRUE(f.canvas.texts.empty());
  EXPECT_FALSE(f.layout.bannerShown());

  ReportState r = EveryButton(ReportKind::Warning, true);
  EXPECT_TRUE(f.layout.Paint(f.canvas, r, "hint"));
  const ScrollSizes first = f.layout.sizes();
  EXPECT_FALSE(f.layout.Paint(f.canvas, r, "hint"));  // the same report again
  EXPECT_EQ(f.layout.sizes().totalHeight, first.totalHeight);
  // The last thing drawn is the hint: the height covers it.
  EXPECT_EQ(first.totalHeight, -f.canvas.texts.back().y + 16);
}

TEST(ReportLayoutPaint, BannerCornersTakeAColouredWindowBackground) {
  struct Case {
    Rgb window;
    bool filled;
    Rgb backdrop;
  } cases[] = {{kWhite, false, kWhite},
               {Rgb{212, 208, 200}, true, kWhite},
               {Rgb{255, 255, 254}, true, kWhite},
               // Dark windows, black among them: the picture lies on the window colour.
               {kBlack, false, kBlack},
               {Rgb{45, 45, 45}, false, Rgb{45, 45, 45}}};
  for (const Case& c : cases) {
    Fixture f;
    f.canvas.window = c.window;
    ReportState r;
    r.kind = ReportKind::Trusted;
    f.layout.Paint(f.canvas, r, "");
    ASSERT_FALSE(f.canvas.drawn.empty());
    const PictureCall& p = f.canvas.drawn[0];
    EXPECT_EQ(p.backdrop, c.backdrop);
    if (!c.filled) {
      EXPECT_TRUE(p.fills.empty());
      continue;
    }
    ASSERT_EQ(p.fills.size(), 4u);
    EXPECT_EQ(p.fills[0].x, 16);
    EXPECT_EQ(p.fills[0].y, -1);
    EXPECT_EQ(p.fills[3].x, 38);
    EXPECT_EQ(p.fills[3].y, -61);
    EXPECT_EQ(p.fill, c.window);
  }
}

TEST(ReportLayoutClick, BannerAndButtonsInOrderAgainstTheReportAsItIsThen) {
  Fixture f;
  ReportState r;
  r.kind = ReportKind::Attention;
  r.body = "b";
  r.buttons[AddTrustedButton] = {true, "add", {}, {}};
  r.flags.canAdd = true;
  f.layout.Paint(f.canvas, r, "");
  const DeviceMapping m{100, 100, 0, 0};
  const LogicalRect add = r.buttons[AddTrustedButton].hitRect;
  const int px = add.left + 1, py = -add.top + 1;

  // Add's action rebuilds the report: a recover button now lies under the
  // same point, and since Recover is tested after Add it runs too; a
  // delete button there is not run, as Delete was tested before Add.
  std::vector<std::string> ran;
  DispatchClick(f.layout, [&]() -> const ReportState& { return r; }, m, px, py, [&](const ClickStep& s) {
    ran.push_back(s.banner ? "banner" : ButtonName(s.button));
    if (s.button == AddTrustedButton) {
      r.buttons[RecoverButton] = {true, "recover", add, {}};
      r.flags.canRecover = true;
      r.buttons[DeleteTrustedButton] = {true, "delete", add, {}};
      r.flags.canDelete = true;
    }
  });
  EXPECT_EQ(ran, (std::vector<std::string>{"AddTrustedButton", "RecoverButton"}));

  ran.clear();
  DispatchClick(f.layout, [&]() -> const ReportState& { return r; }, m, 20, 30,
                [&](const ClickStep& s) { ran.push_back(s.banner ? "banner" : ButtonName(s.button)); });
  EXPECT_EQ(ran, (std::vector<std::string>{"banner"}));
  // Scrolled down by 40 pixels, the same window point lies below the banner.
  ran.clear();
  DispatchClick(f.layout, [&]() -> const ReportState& { return r; }, DeviceMapping{100, 100, 0, 40}, 20, 30,
                [&](const ClickStep& s) { ran.push_back(s.banner ? "banner" : ButtonName(s.button)); });
  EXPECT_TRUE(ran.empty());
}

TEST(FloodFillSurface, FillsOnlyTheConnectedRegionOfTheSurfaceColour) {
  // 5 x 3: white corners, a black bar between them, white on the far side.
  const char* rows[] = {"WBWWW", "WBBBW", "BBWWW"};
  std::vector<std::uint8_t> rgb;
  for (const char* row : rows) {
    for (const char* p = row; *p; ++p) {
      const std::uint8_t v = *p == 'W' ? 255 : 0;
      rgb.insert(rgb.end(), {v, v, v});
    }
  }
  const Rgb grey{128, 128, 128};
  FloodFillSurface(rgb, 5, 3, 0, 0, kWhite, grey);
  auto colour = [&](int x, int y) {
    const std::size_t i = (static_cast<std::size_t>(y) * 5 + x) * 3;
    return Rgb{rgb[i], rgb[i + 1], rgb[i + 2]};
  };
  EXPECT_EQ(colour(0, 0), grey);
  EXPECT_EQ(colour(0, 1), grey);
  EXPECT_EQ(colour(2, 0), kWhite);  // not connected to (0, 0)
  EXPECT_EQ(colour(1, 0), kBlack);
  FloodFillSurface(rgb, 5, 3, 1, 0, kWhite, grey);  // not the surface colour: nothing
  EXPECT_EQ(colour(1, 0), kBlack);
  FloodFillSurface(rgb, 5, 3, 9, 9, kWhite, grey);  // outside: nothing
  FloodFillSurface(rgb, 5, 3, 4, 2, kWhite, grey);
  EXPECT_EQ(colour(2, 0), grey);
  EXPECT_EQ(colour(2, 2), grey);
  EXPECT_EQ(colour(0, 2), kBlack);
}

TEST(LayOnBackdrop, ClearPartsTakeTheBackdropOpaqueOnesStay) {
  // Opaque red, clear, half-covered black, a quarter-covered white.
  const std::uint8_t rgba[] = {255, 0, 0, 255, 9, 9, 9, 0, 0, 0, 0, 128, 255, 255, 255, 64};
  const std::vector<std::uint8_t> onWhite = LayOnBackdrop(rgba, 4, kWhite);
  EXPECT_EQ(onWhite, (std::vector<std::uint8_t>{255, 0, 0, 255, 255, 255, 127, 127, 127, 255, 255, 255}));
  const std::vector<std::uint8_t> onDark = LayOnBackdrop(rgba, 4, Rgb{45, 45, 45});
  EXPECT_EQ(onDark, (std::vector<std::uint8_t>{255, 0, 0, 45, 45, 45, 22, 22, 22, 98, 98, 98}));
}

}  // namespace
}  // namespace qlx
