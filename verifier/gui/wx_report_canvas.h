// The report layout's canvas on a wxDC: logical units (0.01 inch, y upward)
// become device pixels with the screen's resolution. With `draw` false it
// only measures, so the view can lay a report out (and know its hit
// rectangles) before the paint.
#pragma once

#include <wx/dc.h>

#include "verifier/layout/report_canvas.h"

namespace qlx {

class WxReportCanvas : public ReportCanvas {
 public:
  WxReportCanvas(wxDC& dc, wxSize ppi, bool draw) : dc_(dc), ppi_(ppi), draw_(draw) {}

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
                   Rgb fillColour) override;
  void DrawBannerWord(int x, int y, std::string_view word, int characterHeight) override;

 private:
  int X(int x) const;
  int Y(int y) const;

  wxDC& dc_;
  wxSize ppi_;
  bool draw_;
};

}  // namespace qlx
