/*
 * Paints a report from top to bottom through a ReportCanvas and answers which part of it a click
 * falls on. Paint picks the colours, draws the banner and headline, then lets a running y sink
 * past the body and each active button. On the way it records the hit rectangles, the banner flag
 * and the extent, and Hits later reads the first two, so a paint must come before a click can be
 * resolved. The scaling helpers turn units into pixels, and the two image functions at the end
 * work on plain byte buffers without any layout state.
 */
#include "verifier/layout/report_layout.h"

#include <algorithm>
#include <cstdlib>

#include "signing/text_scan.h"

namespace qlx {

int LineHeight::Measure(ReportCanvas& canvas) {
  if (!measured_) {
    // A font that reports no height still yields 1 below, so successive lines keep moving down.
    const FontMeasures f = canvas.BodyFont();
    // 1.15 x n in whole units; integer arithmetic keeps 1.15 x 20 at 23.
    value_ = std::max(1, 115 * (f.height + f.externalLeading) / 100);
    measured_ = true;
  }
  return value_;
}

LineHeight& ProgramLineHeight() {
  static LineHeight height;
  return height;
}

int PictureOfButton(ButtonId id) {
  switch (id) {
    case ViewCertificatesButton: return 138;
    case LookUpButton: return 178;
    case AddTrustedButton: return 157;
    case DeleteTrustedButton: return 139;
    case AbortButton: return 165;
    case CheckFileButton: return 161;
    case UnzipButton: return 164;
    case OpenOrRunButton: return 163;
    case RecoverButton: return 162;
    case kButtonCount: break;
  }
  return 0;
}

int BannerPicture(ReportKind kind) {
  switch (kind) {
    case ReportKind::Trusted: return 135;
    case ReportKind::Attention: return 136;
    case ReportKind::Warning: return 137;
    default: return 0;
  }
}

namespace {

// MulDiv's rounding: half away from zero.
int ScaleRounded(long long value, long long mul, long long div) {
  // A resolution of zero gives 0 instead of a division by zero. At 96 pixels per inch, 15 units
  // become (1440 + 50) / 100 = 14 pixels, and -62 become -60.
  if (div <= 0) return 0;
  const long long p = value * mul;
  return static_cast<int>(p >= 0 ? (p + div / 2) / div : -((-p + div / 2) / div));
}

}  // namespace

int LogicalToDevice(int logical, int pixelsPerInch) { return ScaleRounded(logical, pixelsPerInch, 100); }
int DeviceToLogical(int pixels, int pixelsPerInch) { return ScaleRounded(pixels, 100, pixelsPerInch); }

WindowRect DeviceMapping::ToWindow(const LogicalRect& r) const {
  WindowRect w{ToWindowX(r.left), ToWindowY(r.top), ToWindowX(r.right), ToWindowY(r.bottom)};
  // ToWindowY flips the sign of y, so kBannerRect at 96 pixels per inch, unscrolled, is 14, 0, 37,
  // 60. The swaps put the edges in the ascending order that Contains needs, whichever way round
  // the logical ones were.
  if (w.left > w.right) std::swap(w.left, w.right);
  if (w.top > w.bottom) std::swap(w.top, w.bottom);
  return w;
}

void ReportLayout::ResetExtent() {
  sizes_.totalWidth = kInitialExtent;
  sizes_.totalHeight = kInitialExtent;
}

// The extent never shrinks here; only ResetExtent lowers it. Growth is also collected in grew_,
// which Paint clears first and returns last.
bool ReportLayout::Grow(int width, int height) {
  bool grew = false;
  if (width > sizes_.totalWidth) {
    sizes_.totalWidth = width;
    grew = true;
  }
  if (height > sizes_.totalHeight) {
    sizes_.totalHeight = height;
    grew = true;
  }
  grew_ = grew_ || grew;
  return grew;
}

// Stops count from the document's x = 0, not from the start of the line. A piece drawn at x = 15
// and 40 wide ends at 55, so the next starts at 100; one ending exactly on a stop moves on to the
// following stop. A trailing tab counts in the returned width.
int ReportLayout::DrawTabbedLine(ReportCanvas& canvas, int x, int y, std::string_view line) {
  int cur = x;
  std::size_t start = 0;
  while (true) {
    const std::size_t tab = line.find('\t', start);
    const std::string_view piece = line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start);
    if (!piece.empty()) {
      canvas.DrawText(cur, y, piece);
      cur += canvas.TextWidth(piece);
    }
    if (tab == std::string_view::npos) break;
    // The next stop to the right; past the last one the half-inch steps go on.
    int stop = kTabStopStep;
    while (stop <= cur) stop += kTabStopStep;
    cur = stop;
    start = tab + 1;
  }
  return cur - x;
}

TextBlock ReportLayout::DrawText(ReportCanvas& canvas, int x, int& y, std::string_view text) {
  const int height = lineHeight_.Measure(canvas);
  sizes_.pageHeight = 8 * height;
  sizes_.lineHeight = height;
  TextBlock block;
  std::size_t pos = 0;
  // Each line is placed from the y passed in, which stays unchanged until all lines are drawn.
  auto drawLine = [&](std::string_view line) {
    block.width = std::max(block.width, DrawTabbedLine(canvas, x, y - block.lines * height, line));
    ++block.lines;
  };
  // Empty text draws nothing and leaves y alone, and a final line end adds no blank line after it.
  while (pos < text.size()) {
    const std::ptrdiff_t rest = static_cast<std::ptrdiff_t>(text.size() - pos);
    const std::ptrdiff_t next = FindLineEnd(text.data() + pos, rest);
    if (next < 0) {
      drawLine(text.substr(pos));
      pos = text.size();
      break;
    }
    // The line stops at the first CR or LF of the stretch that FindLineEnd consumed.
    const std::string_view stretch = text.substr(pos, static_cast<std::size_t>(next));
    drawLine(stretch.substr(0, stretch.find_first_of("\r\n")));
    pos += static_cast<std::size_t>(next);
  }
  block.height = block.lines * height;
  // With y negative, block.height - y is the depth of the text's bottom: 46 units of text from y =
  // -30 reach 76. This has to run before y moves.
  Grow(x + block.width, block.height - y);
  y -= block.height;
  return block;
}

void ReportLayout::DrawButton(ReportCanvas& canvas, int x, int& y, ActionButton& button, int pictureId,
                              Rgb backdrop) {
  // A picture that cannot be loaded measures 0 x 0, so the caption is still drawn but the hit
  // rectangle has no width and takes no click.
  const PixelSize px = canvas.PictureSize(pictureId);
  const int w = DeviceToLogical(px.width, canvas.PixelsPerInchX());
  const int h = DeviceToLogical(px.height, canvas.PixelsPerInchY());
  const int line = lineHeight_.Measure(canvas);
  TextBlock caption;
  int pictureTop = y;
  int captionTop = y;
  if (button.caption.find('\n') == std::string::npos) {
    // One line, centred on the picture (the division truncates toward zero).
    captionTop = y + (line - h) / 2;
    // DrawText advances the y it is given, so a copy protects the button's own y. With a line of
    // 23 and a picture of 32, the caption starts 4 units below y.
    int captionY = captionTop;
    caption = DrawText(canvas, x, captionY, button.caption);
  } else {
    int captionY = y;
    caption = DrawText(canvas, x, captionY, button.caption);
    // The picture's bottom lines up with the caption's last line.
    pictureTop = std::min(y, y - caption.height + h);
  }
  const int left = x + caption.width;
  canvas.DrawPicture(pictureId, LogicalRect{left, pictureTop, left + w, pictureTop - h}, {}, kWhite, backdrop);
  const int tall = std::max(h, caption.height);
  // Clicks count over the picture's columns for the whole height of the button, including blank
  // space above a lowered picture, but not over the caption. drawnRect covers both, and rises
  // above y when a one-line caption is taller than its picture.
  button.hitRect = LogicalRect{left, y, left + w, y - tall};
  button.drawnRect = LogicalRect{x, std::max(pictureTop, captionTop), left + w,
                                 std::min(pictureTop - h, captionTop - caption.height)};
  y = y - tall - 5;
  Grow(left + w, -y);
}

void ReportLayout::DrawBanner(ReportCanvas& canvas, ReportKind kind, const ReportColours& colours) {
  const Rgb window = canvas.WindowColour();
  // The four starting points lie one unit inside the corners of kBannerRect, so they change with
  // it.
  std::vector<LogicalPoint> fills;
  // On the white page the picture's white corners take a light window
  // colour other than white; on a dark window the picture lies on the
  // window colour itself, so there is no white to fill.
  if (!(window == kWhite) && colours.backdrop == kWhite) fills = {{16, -1}, {38, -1}, {16, -61}, {38, -61}};
  canvas.DrawPicture(BannerPicture(kind), kBannerRect, fills, window, colours.backdrop);
  bannerShown_ = true;
  if (kind == ReportKind::Attention) canvas.DrawBannerWord(50, 0, "Attention!", 25, colours.warning);
  if (kind == ReportKind::Warning) canvas.DrawBannerWord(50, 0, "WARNING!", 55, colours.warning);
}

bool ReportLayout::Paint(ReportCanvas& canvas, ReportState& report, const std::string& webPageHint) {
  // Both flags are cleared before the early return, so after an empty report the old banner can no
  // longer be hit.
  grew_ = false;
  bannerShown_ = false;
  if (report.kind == ReportKind::None) return false;
  const Rgb text = canvas.WindowTextColour();
  colours_ = ReportColoursOn(canvas.WindowColour());
  const ReportColours& colours = colours_;
  canvas.SetTextColour(text);
  int x = 15, y = -10;
  switch (report.kind) {
    case ReportKind::Plain:
      break;
    case ReportKind::Attention:
      DrawBanner(canvas, report.kind, colours);
      x = 50, y = -30;
      break;
    case ReportKind::Warning:
      DrawBanner(canvas, report.kind, colours);
      x = 50, y = -62;
      break;
    case ReportKind::Trusted: {
      DrawBanner(canvas, report.kind, colours);
      canvas.SetTextColour(colours.caption);
      // The headline moves its own hy, so the body starts at -30 however tall the headline is.
      int hy = -5;
      DrawText(canvas, 50, hy, report.headline);
      canvas.SetTextColour(text);
      x = 50, y = -30;
      break;
    }
    case ReportKind::None:
      break;
  }
  // This leaves y at the bottom of the body, and each button drawn below moves it further down.
  DrawText(canvas, x, y, report.body);

  canvas.SetTextColour(colours.caption);
  bool checkDrawn = false;
  for (ButtonId id : kButtonDrawOrder) {
    // The colour changes come before the ButtonActive test, so they take effect for the buttons
    // that follow in kButtonDrawOrder even when this one is not drawn.
    if (id == UnzipButton && report.flags.warningColour) canvas.SetTextColour(colours.warning);
    if (id == CheckFileButton) canvas.SetTextColour(colours.caption);
    if (!ButtonActive(report, id)) continue;
    DrawButton(canvas, x, y, report.buttons[id], PictureOfButton(id), colours.backdrop);
    if (id == CheckFileButton) checkDrawn = true;
  }
  if (checkDrawn) DrawText(canvas, x, y, webPageHint);
  return grew_;
}

bool ReportLayout::Hits(const ReportState& report, const ClickStep& step, const DeviceMapping& mapping, int px,
                        int py) const {
  // Hit rectangles date from the last paint, whereas ButtonActive looks at the report as it is
  // now, so a button that has since become inactive is not hit.
  if (step.banner) return bannerShown_ && mapping.ToWindow(kBannerRect).Contains(px, py);
  if (step.button < 0 || step.button >= kButtonCount || !ButtonActive(report, step.button)) return false;
  return mapping.ToWindow(report.buttons[step.button].hitRect).Contains(px, py);
}

void FloodFillSurface(std::vector<std::uint8_t>& rgb, int width, int height, int x, int y, Rgb surface, Rgb fill) {
  // With equal colours a filled pixel would still match the surface, and the loop below would
  // never end.
  if (x < 0 || y < 0 || x >= width || y >= height || surface == fill) return;
  if (rgb.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3) return;
  auto at = [&](int px, int py) { return (static_cast<std::size_t>(py) * static_cast<std::size_t>(width) + px) * 3; };
  auto is = [&](int px, int py) {
    const std::size_t i = at(px, py);
    return rgb[i] == surface.r && rgb[i + 1] == surface.g && rgb[i + 2] == surface.b;
  };
  if (!is(x, y)) return;
  // An explicit stack replaces recursion, so a large region cannot exhaust the call stack.
  std::vector<std::pair<int, int>> todo{{x, y}};
  while (!todo.empty()) {
    const auto [cx, cy] = todo.back();
    todo.pop_back();
    // Neighbours are pushed unchecked, so the bounds are tested before the pixel is read. A pixel
    // pushed twice already has the fill colour the second time and is skipped.
    if (cx < 0 || cy < 0 || cx >= width || cy >= height || !is(cx, cy)) continue;
    const std::size_t i = at(cx, cy);
    rgb[i] = fill.r, rgb[i + 1] = fill.g, rgb[i + 2] = fill.b;
    todo.push_back({cx + 1, cy});
    todo.push_back({cx - 1, cy});
    todo.push_back({cx, cy + 1});
    todo.push_back({cx, cy - 1});
  }
}

std::vector<std::uint8_t> LayOnBackdrop(const std::uint8_t* rgba, std::size_t pixels, Rgb backdrop) {
  std::vector<std::uint8_t> rgb(pixels * 3);
  const std::uint8_t under[3] = {backdrop.r, backdrop.g, backdrop.b};
  for (std::size_t i = 0; i < pixels; ++i) {
    // Alpha 255 gives the picture's channel and 0 the backdrop's. Black at alpha 128 on white
    // gives (255 * 127 + 127) / 255 = 127; adding 127 rounds to the nearest value. The caller must
    // supply four bytes for every pixel.
    const unsigned a = rgba[i * 4 + 3];
    for (int c = 0; c < 3; ++c) {
      rgb[i * 3 + c] = static_cast<std::uint8_t>((rgba[i * 4 + c] * a + under[c] * (255 - a) + 127) / 255);
    }
  }
  return rgb;
}

}  // namespace qlx
