#include "verifier/gui/wx_report_canvas.h"

#include <wx/settings.h>

#include "verifier/gui/pictures.h"
#include "platform/gui/wx_text.h"
#include "verifier/layout/report_layout.h"

namespace qlx {
namespace {

Rgb FromColour(const wxColour& c) { return Rgb{c.Red(), c.Green(), c.Blue()}; }
wxColour ToColour(Rgb c) { return wxColour(c.r, c.g, c.b); }

}  // namespace

int WxReportCanvas::X(int x) const { return LogicalToDevice(x, ppi_.x); }
int WxReportCanvas::Y(int y) const { return LogicalToDevice(-y, ppi_.y); }

FontMeasures WxReportCanvas::BodyFont() {
  const wxFontMetrics m = dc_.GetFontMetrics();
  return FontMeasures{DeviceToLogical(m.height, ppi_.y), DeviceToLogical(m.externalLeading, ppi_.y)};
}

int WxReportCanvas::TextWidth(std::string_view text) {
  wxCoord w = 0, h = 0;
  dc_.GetTextExtent(ToWx(std::string(text)), &w, &h);
  return DeviceToLogical(w, ppi_.x);
}

void WxReportCanvas::DrawText(int x, int y, std::string_view text) {
  if (draw_) dc_.DrawText(ToWx(std::string(text)), X(x), Y(y));
}

void WxReportCanvas::SetTextColour(Rgb colour) { dc_.SetTextForeground(ToColour(colour)); }

Rgb WxReportCanvas::WindowTextColour() { return FromColour(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT)); }
Rgb WxReportCanvas::WindowColour() { return FromColour(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW)); }

PixelSize WxReportCanvas::PictureSize(int resourceId) {
  const wxImage& image = Pictures().Picture(resourceId);
  return image.IsOk() ? PixelSize{image.GetWidth(), image.GetHeight()} : PixelSize{};
}

void WxReportCanvas::DrawPicture(int resourceId, const LogicalRect& dest, const std::vector<LogicalPoint>& whiteFills,
                                 Rgb fillColour) {
  if (!draw_) return;
  const wxImage& source = Pictures().Picture(resourceId);
  const int left = X(dest.left), top = Y(dest.top);
  const int width = X(dest.right) - left, height = Y(dest.bottom) - top;
  if (!source.IsOk() || width <= 0 || height <= 0) return;
  // A plain copy, pixel for pixel in both directions.
  wxImage image = source.Scale(width, height, wxIMAGE_QUALITY_NEAREST);
  if (!whiteFills.empty()) {
    std::vector<std::uint8_t> rgb(image.GetData(), image.GetData() + static_cast<std::size_t>(width) * height * 3);
    for (const LogicalPoint& p : whiteFills) {
      FloodFillSurface(rgb, width, height, X(p.x) - left, Y(p.y) - top, kWhite, fillColour);
    }
    std::copy(rgb.begin(), rgb.end(), image.GetData());
  }
  dc_.DrawBitmap(wxBitmap(image), left, top, false);
}

void WxReportCanvas::DrawBannerWord(int x, int y, std::string_view word, int characterHeight) {
  if (!draw_) return;
  const wxFont previousFont = dc_.GetFont();
  const wxColour previousColour = dc_.GetTextForeground();
  wxFont font(wxFontInfo().Family(wxFONTFAMILY_SWISS).Underlined());
  font.SetPixelSize(wxSize(0, LogicalToDevice(characterHeight, ppi_.y)));
  dc_.SetFont(font);
  dc_.SetTextForeground(ToColour(kRed));
  dc_.DrawText(ToWx(std::string(word)), X(x), Y(y));
  dc_.SetFont(previousFont);
  dc_.SetTextForeground(previousColour);
}

}  // namespace qlx
