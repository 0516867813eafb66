/*
 * Measures and draws a report on a wxWidgets device context, converting between logical units of
 * 0.01 inch and the context's pixels through ppi_. With draw_ false the drawing methods return
 * early while the measuring ones still answer, so a layout can be computed without painting. Text
 * is measured and drawn in the font the context holds at that moment. Pictures are first composed
 * in memory at the screen's own resolution, then copied in one step.
 */
#include "verifier/gui/wx_report_canvas.h"

#include <cmath>
#include <cstdlib>

#include <wx/settings.h>

#include "verifier/gui/pictures/pictures.h"
#include "platform/gui/wx_text.h"
#include "verifier/layout/report_colours.h"
#include "verifier/layout/report_layout.h"

namespace qlx {
namespace {

Rgb FromColour(const wxColour& c) { return Rgb{c.Red(), c.Green(), c.Blue()}; }
wxColour ToColour(Rgb c) { return wxColour(c.r, c.g, c.b); }

}  // namespace

int WxReportCanvas::X(int x) const { return LogicalToDevice(x, ppi_.x); }
// Logical y decreases down the page and pixel y increases, hence the sign: y = -100 at 96 pixels
// per inch lands 96 pixels down.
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
                                 Rgb fillColour, Rgb backdrop) {
  if (!draw_) return;
  const int left = X(dest.left), top = Y(dest.top);
  // The size is the difference of the converted edges, so the right and bottom edges round just as
  // anything else drawn at those coordinates does.
  const int width = X(dest.right) - left, height = Y(dest.bottom) - top;
  // The screen's pixels under the destination: where they are about twice
  // the picture's (a 2x screen, or 200 % where the toolkit's pixels are the
  // screen's own) the picture's 2x copy fills them one to one.
  const double scale = deviceScale_ > 1 ? deviceScale_ : 1;
  int deviceWidth = static_cast<int>(std::lround(width * scale));
  int deviceHeight = static_cast<int>(std::lround(height * scale));
  // On a dark backdrop the dark-theme copy, where the picture has one.
  const bool dark = IsDarkBackground(backdrop);
  const wxImage* source = &Pictures().Picture(resourceId, dark);
  const wxImage& twice = Pictures().Picture2x(resourceId, dark);
  // The 2x copy takes over from one and a half times the plain width: a picture 40 pixels wide
  // switches at 60 device pixels (120 >= 120) and stays plain at 59.
  if (source->IsOk() && twice.IsOk() && 2 * deviceWidth >= 3 * source->GetWidth()) source = &twice;
  if (!source->IsOk() || width <= 0 || height <= 0) return;
  // The round trip from pixels to 0.01 inch and back may add a logical
  // pixel (40 pixels are 42 units, 40.32 pixels): the picture is not
  // stretched by that little, so that it stays sharp.
  const int slack = static_cast<int>(std::ceil(scale));
  if (std::abs(deviceWidth - source->GetWidth()) <= slack && std::abs(deviceHeight - source->GetHeight()) <= slack) {
    deviceWidth = source->GetWidth();
    deviceHeight = source->GetHeight();
  }
  // A plain copy, pixel for pixel in both directions.
  const wxImage sized = source->GetSize() == wxSize(deviceWidth, deviceHeight)
                            ? *source
                            : source->Scale(deviceWidth, deviceHeight, wxIMAGE_QUALITY_NEAREST);
  const std::size_t pixels = static_cast<std::size_t>(deviceWidth) * static_cast<std::size_t>(deviceHeight);
  // Starting at 255 makes a picture without an alpha channel fully opaque.
  std::vector<std::uint8_t> rgba(pixels * 4, 255);
  const unsigned char* data = sized.GetData();
  const unsigned char* alpha = sized.HasAlpha() ? sized.GetAlpha() : nullptr;
  // wxImage keeps colour and alpha in separate arrays; they are interleaved here into four bytes
  // per pixel.
  for (std::size_t i = 0; i < pixels; ++i) {
    std::copy(data + i * 3, data + i * 3 + 3, rgba.begin() + static_cast<std::ptrdiff_t>(i * 4));
    if (alpha) rgba[i * 4 + 3] = alpha[i];
  }
  std::vector<std::uint8_t> rgb = LayOnBackdrop(rgba.data(), pixels, backdrop);
  // The fills work on the flattened pixels. Each seed is taken relative to the picture's corner
  // and then scaled: 10 pixels right of the left edge is column 20 at scale 2.
  for (const LogicalPoint& p : whiteFills) {
    FloodFillSurface(rgb, deviceWidth, deviceHeight, static_cast<int>(std::lround((X(p.x) - left) * scale)),
                     static_cast<int>(std::lround((Y(p.y) - top) * scale)), kWhite, fillColour);
  }
  wxImage image(deviceWidth, deviceHeight, false);
  std::copy(rgb.begin(), rgb.end(), image.GetData());
  // Passing the scale makes the bitmap's device pixels count as logical ones: 80 pixels at scale 2
  // cover 40 on the context.
  dc_.DrawBitmap(wxBitmap(image, wxBITMAP_SCREEN_DEPTH, scale), left, top, false);
}

void WxReportCanvas::DrawBannerWord(int x, int y, std::string_view word, int characterHeight, Rgb colour) {
  if (!draw_) return;
  // The context's font and colour are put back at the end, since BodyFont, TextWidth and DrawText
  // rely on whatever is selected.
  const wxFont previousFont = dc_.GetFont();
  const wxColour previousColour = dc_.GetTextForeground();
  wxFont font(wxFontInfo().Family(wxFONTFAMILY_SWISS).Underlined());
  // A width of 0 lets the toolkit choose the one that suits the height.
  font.SetPixelSize(wxSize(0, LogicalToDevice(characterHeight, ppi_.y)));
  dc_.SetFont(font);
  dc_.SetTextForeground(ToColour(colour));
  dc_.DrawText(ToWx(std::string(word)), X(x), Y(y));
  dc_.SetFont(previousFont);
  dc_.SetTextForeground(previousColour);
}

}  // namespace qlx
