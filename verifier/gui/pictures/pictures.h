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
  // With `dark`, its dark-theme copy where it has one (for a dark colour
  // under the picture).
  const wxImage& Picture(int resourceId, bool dark = false) const;
  // The same drawn at twice the size (for 2x screens); an invalid image when
  // there is none.
  const wxImage& Picture2x(int resourceId, bool dark = false) const;
  // The picture with its 2x copy, for a window that picks by its own scale;
  // an invalid bundle when the picture is missing.
  wxBitmapBundle PictureBundle(int resourceId) const;
  // Toolbar picture `index` (0 to 8), with its 2x copy when there is one.
  wxBitmapBundle ToolbarPicture(int index, bool dark = false) const;
  // Every size of the program icon, the 2x copies' sizes among them.
  wxIconBundle ProgramIcons() const { return icons_; }
  // The program icon of `size` pixels with its 2x copy.
  wxBitmapBundle ProgramIcon(int size) const;

 private:
  // A picture and its 2x copy (invalid when there is none).
  struct Sizes {
    wxImage one, two;
  };
  static const Sizes* Find(const std::map<int, Sizes>& in, int key);
  const Sizes* Choose(const std::map<int, Sizes>& normal, const std::map<int, Sizes>& darkCopies, int key,
                      bool dark) const;

  std::map<int, Sizes> images_, darkImages_;
  std::map<int, Sizes> toolbar_, darkToolbar_;
  std::map<int, Sizes> programIcons_;
  wxIconBundle icons_;
  wxImage none_;
};

PictureStore& Pictures();

}  // namespace qlx
