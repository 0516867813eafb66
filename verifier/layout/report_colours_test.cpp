// The report's colours against the window's: WCAG luminance and contrast,
// which backgrounds count as dark, and the lightened blue and red there.
#include "verifier/layout/report_colours.h"

#include <gtest/gtest.h>

namespace qlx {
namespace {

TEST(ReportColours, LuminanceAndContrastAsWcagDefinesThem) {
  struct Case {
    Rgb a, b;
    double luminanceA, ratio;
  } cases[] = {
      {kWhite, kBlack, 1.0, 21.0},
      {kBlue, kWhite, 0.0722, 8.592},  // the captions on the white page
      {kRed, kWhite, 0.2126, 3.998},
      {Rgb{128, 128, 128}, kBlack, 0.2159, 5.317},
      {Rgb{45, 45, 45}, kBlue, 0.0262, 1.603},  // the captions on a dark theme's window
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(RelativeLuminance(c.a), c.luminanceA, 5e-4);
    EXPECT_NEAR(ContrastRatio(c.a, c.b), c.ratio, 5e-3);
    EXPECT_DOUBLE_EQ(ContrastRatio(c.a, c.b), ContrastRatio(c.b, c.a));
  }
}

TEST(ReportColours, KeptOnLightWindowsLightenedOnDarkOnes) {
  struct Case {
    Rgb window, colour, expected;
  } cases[] = {
      // Light windows keep the colours as they are, even red's 4.0 : 1 on white.
      {kWhite, kBlue, kBlue},
      {kWhite, kRed, kRed},
      {Rgb{212, 208, 200}, kBlue, kBlue},
      {Rgb{118, 118, 118}, kBlue, kBlue},  // just light: black stands out more than white
      // Dark windows: the least lightening that reaches 4.5 : 1.
      {Rgb{45, 45, 45}, kBlue, Rgb{134, 134, 255}},  // Adwaita's dark window
      {Rgb{45, 45, 45}, kRed, Rgb{255, 90, 90}},
      {Rgb{117, 117, 117}, kBlue, Rgb{253, 253, 255}},  // just dark: nearly white
      {kBlack, kBlue, Rgb{94, 94, 255}},
      {kBlack, kRed, kRed},  // 5.3 : 1 already
      {Rgb{20, 30, 80}, kBlue, Rgb{121, 121, 255}},  // a dark blue window
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.window.r) << "," << int(c.window.g) << "," << int(c.window.b) << " / "
                                    << int(c.colour.r) << "," << int(c.colour.g) << "," << int(c.colour.b));
    const Rgb got = LegibleOn(c.colour, c.window);
    EXPECT_EQ(got, c.expected) << int(got.r) << "," << int(got.g) << "," << int(got.b);
    if (IsDarkBackground(c.window)) {
      EXPECT_GE(ContrastRatio(got, c.window), kLegibleContrast);
    } else {
      EXPECT_GT(ContrastRatio(c.window, kBlack), ContrastRatio(c.window, kWhite));
    }
  }
}

TEST(ReportColours, ThePaintsColoursAndBackdrop) {
  const ReportColours light = ReportColoursOn(Rgb{240, 240, 240});
  EXPECT_EQ(light.caption, kBlue);
  EXPECT_EQ(light.warning, kRed);
  EXPECT_EQ(light.backdrop, kWhite);  // the pictures on their white page
  const Rgb dark{45, 45, 45};
  const ReportColours d = ReportColoursOn(dark);
  EXPECT_EQ(d.caption, (Rgb{134, 134, 255}));
  EXPECT_EQ(d.warning, (Rgb{255, 90, 90}));
  EXPECT_EQ(d.backdrop, dark);  // no white boxes
}

TEST(ReportColours, TheFocusRingIsTheHighlightWhereItStandsOutElseTheTextColour) {
  struct Case {
    const char* what;
    Rgb highlight, window, text, expected;
  } cases[] = {
      {"light theme, blue highlight", {53, 132, 228}, kWhite, kBlack, {53, 132, 228}},
      {"dark theme, blue highlight", {53, 132, 228}, {36, 36, 36}, {238, 238, 236}, {53, 132, 228}},
      {"dark theme, dark blue highlight", {21, 83, 158}, {45, 45, 45}, {238, 238, 236}, {238, 238, 236}},
      {"highlight like the window", {250, 250, 250}, kWhite, kBlack, kBlack},
      {"yellow highlight on white", {255, 255, 0}, kWhite, kBlack, kBlack},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Rgb ring = FocusRingColour(c.highlight, c.window, c.text);
    EXPECT_EQ(ring, c.expected);
  }
}

}  // namespace
}  // namespace qlx
