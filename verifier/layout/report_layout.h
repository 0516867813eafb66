// The layout of the report view: where the banner, the headline, the body and
// the action buttons go, in logical units (0.01 inch, y upward), the scroll
// extent that they cover, and which button a click hits. It draws through a
// ReportCanvas and knows nothing of the window toolkit.
#pragma once

#include <string>
#include <string_view>

#include "verifier/layout/report_canvas.h"
#include "verifier/layout/report_colours.h"
#include "verifier/report.h"

namespace qlx {

// The one line height of the program: 18 until the first text is drawn, then
// measured from the font selected at that moment and never again.
class LineHeight {
 public:
  int value() const { return value_; }
  bool measured() const { return measured_; }
  // Measures on the first call: the integer part of 1.15 x (character height
  // + external leading).
  int Measure(ReportCanvas& canvas);

 private:
  int value_ = 18;
  bool measured_ = false;
};

// The program's line height, shared by every layout of the view.
LineHeight& ProgramLineHeight();

inline constexpr int kInitialExtent = 90;
inline constexpr int kTabStopStep = 50;  // tab stops every half inch from x = 0
inline constexpr int kTabStopCount = 10;
inline constexpr LogicalRect kBannerRect{15, 0, 39, -62};
inline constexpr int kBannerHelpContext = 0x20102;

// The bitmap resource of each button's picture and of each banner.
int PictureOfButton(ButtonId id);
int BannerPicture(ReportKind kind);  // 0 for kinds without a banner

// Scroll sizes in logical units.
struct ScrollSizes {
  int totalWidth = kInitialExtent, totalHeight = kInitialExtent;
  int pageWidth = 100, pageHeight = 0;  // page: 100 across, 8 lines down
  int lineWidth = 18, lineHeight = 0;   // line: 18 across, 1 line down
};

// Logical units to device pixels and back (0.01 inch = ppi / 100 pixels),
// rounded to the nearest pixel or unit.
int LogicalToDevice(int logical, int pixelsPerInch);
int DeviceToLogical(int pixels, int pixelsPerInch);

// A rectangle in window pixels (y downward): left and top inside, right and
// bottom outside.
struct WindowRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

// Logical coordinates to window pixels with the current scroll position
// (the pixel offset of the window's top left inside the document).
struct DeviceMapping {
  int ppiX = 96, ppiY = 96;
  int scrollX = 0, scrollY = 0;
  WindowRect ToWindow(const LogicalRect& r) const;
  int ToWindowX(int x) const { return LogicalToDevice(x, ppiX) - scrollX; }
  int ToWindowY(int y) const { return LogicalToDevice(-y, ppiY) - scrollY; }
};

// What a click tests, in this order: the banner, then the buttons.
struct ClickStep {
  bool banner = false;
  ButtonId button = kButtonCount;
};
inline constexpr ClickStep kClickOrder[] = {
    {true, kButtonCount},           {false, ViewCertificatesButton}, {false, DeleteTrustedButton},
    {false, AddTrustedButton},      {false, LookUpButton},           {false, AbortButton},
    {false, CheckFileButton},       {false, UnzipButton},            {false, OpenOrRunButton},
    {false, RecoverButton},
};

// The result of drawing a text: its widest line and its height.
struct TextBlock {
  int width = 0, height = 0, lines = 0;
};

class ReportLayout {
 public:
  explicit ReportLayout(LineHeight& lineHeight = ProgramLineHeight()) : lineHeight_(lineHeight) {}

  // Back to 90 x 90 (a report was cleared).
  void ResetExtent();
  const ScrollSizes& sizes() const { return sizes_; }
  bool bannerShown() const { return bannerShown_; }
  // The colours of the last paint (the window colour decides them).
  const ReportColours& colours() const { return colours_; }
  int lineHeight() const { return lineHeight_.value(); }

  // Draws the whole report and writes every drawn button's hitRect. Returns
  // true when the scroll extent grew (the view then sets its scroll sizes
  // again). A report of kind 0 draws nothing.
  bool Paint(ReportCanvas& canvas, ReportState& report, const std::string& webPageHint);

  // Draws `text` line by line at (x, y) (tabs expanded, lines cut at every
  // line end), grows the extent over it and moves y down past it.
  TextBlock DrawText(ReportCanvas& canvas, int x, int& y, std::string_view text);
  // Draws a button (caption, then picture) at (x, y), writes its hitRect,
  // grows the extent and moves y below it.
  void DrawButton(ReportCanvas& canvas, int x, int& y, ActionButton& button, int pictureId, Rgb backdrop = kWhite);

  // True when a click at window pixel (px, py) falls into what `step` tests
  // on `report` as it is now.
  bool Hits(const ReportState& report, const ClickStep& step, const DeviceMapping& mapping, int px, int py) const;

 private:
  int DrawTabbedLine(ReportCanvas& canvas, int x, int y, std::string_view line);
  bool Grow(int width, int height);
  void DrawBanner(ReportCanvas& canvas, ReportKind kind, const ReportColours& colours);

  LineHeight& lineHeight_;
  ScrollSizes sizes_;
  bool bannerShown_ = false;
  bool grew_ = false;
  ReportColours colours_;
};

// Runs `run` for every step of kClickOrder whose rectangle holds the click,
// testing each step against the report as it is at that moment (an action
// that rebuilds the report has repainted it, so later steps see the new
// rectangles).
template <class ReportFn, class RunFn>
void DispatchClick(const ReportLayout& layout, ReportFn&& currentReport, const DeviceMapping& mapping, int px,
                   int py, RunFn&& run) {
  for (const ClickStep& step : kClickOrder) {
    if (layout.Hits(currentReport(), step, mapping, px, py)) run(step);
  }
}

}  // namespace qlx
