// What the report's layout needs of a drawing surface. The layout works in
// the view's logical units (0.01 inch, origin at the document's top left, y
// growing upward, so every line lies at a negative y); an implementation
// converts them to its drawing surface's pixels with PixelsPerInch(). The
// window implements it with a wxDC; the layout's tests with a recorder.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "verifier/report.h"

namespace qlx {

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

inline constexpr Rgb kBlue{0, 0, 255};
inline constexpr Rgb kRed{255, 0, 0};
inline constexpr Rgb kWhite{255, 255, 255};
inline constexpr Rgb kBlack{0, 0, 0};

struct LogicalPoint {
  int x = 0, y = 0;
};

struct PixelSize {
  int width = 0, height = 0;
};

// The body font's measures in logical units.
struct FontMeasures {
  int height = 0;           // character cell height
  int externalLeading = 0;  // extra space the font asks for between lines
};

class ReportCanvas {
 public:
  virtual ~ReportCanvas() = default;

  // Pixels of the drawing surface per inch across and down: the toolkit's
  // logical pixels, in which text is measured (on a 2x screen each is drawn
  // as 2 x 2 screen pixels, and the pixels per inch are half the screen's).
  virtual int PixelsPerInchX() const = 0;
  virtual int PixelsPerInchY() const = 0;

  // The font used for the body, captions and headline.
  virtual FontMeasures BodyFont() = 0;
  // Width of one line without tabs or line ends, in logical units.
  virtual int TextWidth(std::string_view text) = 0;
  // Draws one line without tabs or line ends with its top left at (x, y),
  // on a transparent background, in the current text colour.
  virtual void DrawText(int x, int y, std::string_view text) = 0;
  virtual void SetTextColour(Rgb colour) = 0;

  // The system's window-text and window colours.
  virtual Rgb WindowTextColour() = 0;
  virtual Rgb WindowColour() = 0;

  // A picture's size in the surface's pixels (0 x 0 when it cannot be loaded).
  virtual PixelSize PictureSize(int resourceId) = 0;
  // Draws the picture stretched into `dest` (logical units) as a plain copy
  // of the picture laid on `backdrop` (its clear parts take that colour);
  // then every point of `whiteFills` (logical, inside `dest`) starts a
  // surface fill of pure white with `fillColour`.
  virtual void DrawPicture(int resourceId, const LogicalRect& dest, const std::vector<LogicalPoint>& whiteFills,
                           Rgb fillColour, Rgb backdrop) = 0;
  // Draws a banner word in `colour` with its top left at (x, y) in an
  // underlined, normal-weight Swiss font whose character height is
  // `characterHeight` logical units; the text colour and font are as before
  // afterwards.
  virtual void DrawBannerWord(int x, int y, std::string_view word, int characterHeight, Rgb colour) = 0;
};

// Fills the 4-connected region of `surface`-coloured pixels around (x, y) of
// an RGB image (3 bytes a pixel, rows top to bottom) with `fill`, as a
// surface flood fill does. Nothing happens when (x, y) lies outside the image
// or is not of the surface colour.
void FloodFillSurface(std::vector<std::uint8_t>& rgb, int width, int height, int x, int y, Rgb surface, Rgb fill);

// An RGBA image (4 bytes a pixel, straight alpha) laid on `backdrop`: the
// RGB image (3 bytes a pixel) that shows, each channel rounded.
std::vector<std::uint8_t> LayOnBackdrop(const std::uint8_t* rgba, std::size_t pixels, Rgb backdrop);

}  // namespace qlx
