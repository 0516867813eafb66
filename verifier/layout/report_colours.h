// The report's colours on light and dark window backgrounds. The report
// draws its captions and headline in pure blue and its warning captions and
// banner words in pure red; on a light window they stay so, but on a dark
// one they would be barely legible, so there the same hues are lightened
// until they stand out from the window as much as WCAG AA asks of text.
#pragma once

#include "verifier/layout/report_canvas.h"

namespace qlx {

// WCAG 2 relative luminance of an sRGB colour, 0 (black) to 1 (white).
double RelativeLuminance(Rgb c);
// WCAG 2 contrast ratio of two colours, 1 to 21.
double ContrastRatio(Rgb a, Rgb b);

// The contrast ratio that text must reach (WCAG AA, normal text).
inline constexpr double kLegibleContrast = 4.5;

// A background is dark when white text stands out from it more than black.
bool IsDarkBackground(Rgb background);

// `colour` as the report draws it on `background`: unchanged on a light
// background; on a dark one, mixed with white in the least step (of 1/255)
// that reaches kLegibleContrast against the background (white itself when no
// step does). Mixing with white keeps the hue.
Rgb LegibleOn(Rgb colour, Rgb background);

// The colours of one paint: the Part's blue and red as they show on the
// window's colour, and the backdrop the pictures are laid on (the white
// page, or the window's colour when that is dark).
struct ReportColours {
  Rgb caption = kBlue;   // captions, the headline and the web page hint
  Rgb warning = kRed;    // warning captions and the banner words
  Rgb backdrop = kWhite; // under the pictures' clear parts
};
ReportColours ReportColoursOn(Rgb window);

// The keyboard focus ring: a solid line this many pixels wide (at the
// window's scale), in the system's focus colour (its selection highlight)
// where that stands out from the window as much as WCAG asks of a control's
// outline (3:1), otherwise in the window's text colour.
inline constexpr int kFocusRingWidth = 2;
inline constexpr double kOutlineContrast = 3.0;
Rgb FocusRingColour(Rgb highlight, Rgb window, Rgb windowText);

}  // namespace qlx
