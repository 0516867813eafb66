// The report layout's canvas on a wxDC: logical units (0.01 inch, y upward)
// become the DC's pixels with the screen's resolution in those pixels (the
// toolkit's logical pixels: on a 2x screen GTK draws each as 2 x 2, so the
// resolution is half the screen's). `deviceScale` is that factor, at which
// the pictures are drawn from their 2x copies. With `draw` false it only
// measures, so the view can lay a report out (and know its hit rectangles)
// before the paint.
#pragma once

#include <wx/dc.h>

#include "verifier/layout/report_canvas.h"

namespace qlx {

class WxReportCanvas : public ReportCanvas {
 public:
  WxReportCanvas(wxDC& dc, wxSize ppi, double deviceScale, bool draw)
      : dc_(dc), ppi_(ppi), deviceScale_(deviceScale), draw_(draw) {}

  int PixelsPerInchX() const override { return ppi_.x; }
  int PixelsPerInchY() const override { return ppi_.y; }
  FontMeasures BodyFont() override;
  int TextWidth(std::string_view text) override;
  void DrawText(int x, int y, std::string_view text) override;
  void SetTextColour(Rgb colour) override;
  Rgb WindowTextColour() override;
  Rgb WindowColour() override;
  PixelSize PictureSize(int resourceId) override;
  void DrawPicture(int resourceId, const LogicalRect& dest, const std::vector<LogicalPoint>& whiteFills,
                   Rgb fillColour, Rgb backdrop) override;
  void DrawBannerWord(int x, int y, std::string_view word, int characterHeight, Rgb colour) override;

 private:
  int X(int x) const;
  int Y(int y) const;

  wxDC& dc_;
  wxSize ppi_;
  double deviceScale_;
  bool draw_;
};

}  // namespace qlx
