// drag_source FILE...: a small window at the screen's bottom right that
// starts an XDND drag of FILE... when the mouse is pressed on it, so that a
// test can drop files on qlver with real pointer input (xdotool). Prints
// "ready" once it is shown and "dropped <result>" when the drag ends.
#include <cstdio>

#include <wx/app.h>
#include <wx/dataobj.h>
#include <wx/dnd.h>
#include <wx/frame.h>

namespace {

class SourceFrame : public wxFrame {
 public:
  explicit SourceFrame(const wxArrayString& files)
      : wxFrame(nullptr, wxID_ANY, "qlx drag source", wxPoint(824, 668), wxSize(200, 100)), files_(files) {
    Bind(wxEVT_LEFT_DOWN, &SourceFrame::OnDown, this);
    Bind(wxEVT_SHOW, [](wxShowEvent& e) {
      if (e.IsShown()) {
        std::printf("ready\n");
        std::fflush(stdout);
      }
    });
  }

 private:
  void OnDown(wxMouseEvent&) {
    wxFileDataObject data;
    for (const wxString& f : files_) data.AddFile(f);
    wxDropSource source(data, this);
    const wxDragResult result = source.DoDragDrop(wxDrag_CopyOnly);
    std::printf("dropped %d\n", static_cast<int>(result));
    std::fflush(stdout);
    Close(true);
  }
  wxArrayString files_;
};

class SourceApp : public wxApp {
 public:
  bool OnInit() override {
    wxArrayString files;
    for (int i = 1; i < argc; ++i) files.Add(argv[i]);
    auto* frame = new SourceFrame(files);
    frame->Show();
    return true;
  }
};

}  // namespace

wxIMPLEMENT_APP(SourceApp);
