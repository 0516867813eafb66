// The verifier's pictures, read once from the res/ folder beside the program.
#pragma once

#include <map>
#include <string>

#include <wx/bitmap.h>
#include <wx/bmpbndl.h>
#include <wx/iconbndl.h>
#include <wx/image.h>

namespace qlx {

// The folder holding the program's res/ and help/ folders: the folder of
// the running executable, or its prefix's share folder (ProgramDataFolder).
std::string ProgramFilesFolder();

class PictureStore {
 public:
  // Reads every picture of the verifier from `folder` (ending in "/").
  void Load(const std::string& folder);
  bool loaded() const { return !images_.empty(); }

  // The bitmap resource `resourceId`; an invalid image when it is missing.
  const wxImage& Picture(int resourceId) const;
  // The same drawn at twice the size (for 2x screens); an invalid image when
  // there is none.
  const wxImage& Picture2x(int resourceId) const;
  // Toolbar picture `index` (0 to 8), with its 2x copy when there is one.
  wxBitmapBundle ToolbarPicture(int index) const;
  wxIconBundle ProgramIcons() const { return icons_; }
  wxIcon ProgramIcon(int size) const;

 private:
  std::map<int, wxImage> images_, images2x_;
  std::map<int, wxImage> toolbar_, toolbar2x_;
  wxIconBundle icons_;
  wxImage none_;
};

PictureStore& Pictures();

}  // namespace qlx
