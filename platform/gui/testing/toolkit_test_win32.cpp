// Pictures of the toolkit's windows on Windows.
#include "platform/gui/wx_win32_prologue.h"

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/dcclient.h>
#include <wx/window.h>
#include <wx/image.h>
#include <wx/imagpng.h>

#include "platform/gui/testing/toolkit_test.h"

namespace qlx::testing {

// What the window has drawn, frame and caption too, read from its own
// device context: the screen itself may not have been given the last of
// it yet.
bool ToolkitTest::WindowPicture(wxWindow& w, const std::filesystem::path& png) {
  const wxSize size = w.GetSize();
  if (size.x <= 0 || size.y <= 0) return false;
  wxBitmap bitmap(size.x, size.y, 24);
  {
    wxWindowDC window(&w);
    wxMemoryDC memory(bitmap);
    if (!memory.Blit(0, 0, size.x, size.y, &window, 0, 0)) return false;
  }
  if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
  return bitmap.ConvertToImage().SaveFile(wxString(png.wstring()), wxBITMAP_TYPE_PNG);
}

}  // namespace qlx::testing
