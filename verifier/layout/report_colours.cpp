/*
 * Derives the report's colours from the window's: luminance gives contrast, contrast decides
 * whether a background is dark, and on a dark one it also ends the search for a light enough mix.
 * No state is kept, so results follow from the arguments alone.
 */
#include "verifier/layout/report_colours.h"

#include <algorithm>
#include <cmath>

namespace qlx {
namespace {

double Linear(std::uint8_t channel) {
  const double c = channel / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

std::uint8_t TowardWhite(std::uint8_t channel, int step) {
  return static_cast<std::uint8_t>(channel + ((255 - channel) * step + 127) / 255);
}

}  // namespace

double RelativeLuminance(Rgb c) { return 0.2126 * Linear(c.r) + 0.7152 * Linear(c.g) + 0.0722 * Linear(c.b); }

double ContrastRatio(Rgb a, Rgb b) {
  const double la = RelativeLuminance(a), lb = RelativeLuminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

bool IsDarkBackground(Rgb background) { return ContrastRatio(background, kWhite) > ContrastRatio(background, kBlack); }

Rgb LegibleOn(Rgb colour, Rgb background) {
  if (!IsDarkBackground(background)) return colour;
  // White's and black's contrasts with a background multiply to 21, so on a dark one white exceeds
  // 4.58 and a step reaches 4.5. Step 0 keeps a colour that already does.
  for (int step = 0; step <= 255; ++step) {
    const Rgb mixed{TowardWhite(colour.r, step), TowardWhite(colour.g, step), TowardWhite(colour.b, step)};
    if (ContrastRatio(mixed, background) >= kLegibleContrast) return mixed;
  }
  return kWhite;
}

ReportColours ReportColoursOn(Rgb window) {
  ReportColours c;
  c.caption = LegibleOn(kBlue, window);
  c.warning = LegibleOn(kRed, window);
  c.backdrop = IsDarkBackground(window) ? window : kWhite;
  return c;
}

Rgb FocusRingColour(Rgb highlight, Rgb window, Rgb windowText) {
  return ContrastRatio(highlight, window) >= kOutlineContrast ? highlight : windowText;
}

}  // namespace qlx
