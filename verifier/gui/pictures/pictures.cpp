#include "verifier/gui/pictures/pictures.h"

#include <wx/log.h>

#include "platform/files.h"
#include "platform/gui/wx_text.h"
#include "platform/paths.h"
#include "platform/program_folder.h"
#include "verifier/app_folders.h"
#include "verifier/res/pictures.h"

namespace qlx {

std::string ProgramFilesFolder() {
  const std::string folder = platform::ProgramFolder();
  return ProgramDataFolder(folder.empty() ? platform::FolderOfPath(platform::FullPath(".") + "/x") : folder);
}

namespace {

wxImage Read(const std::string& path) {
  wxImage image;
  if (!platform::FileExists(path)) return image;
  wxLogNull quiet;  // a damaged picture is drawn as nothing, not as a box
  image.LoadFile(ToWx(path), wxBITMAP_TYPE_PNG);
  return image;
}

}  // namespace

void PictureStore::Load(const std::string& folder) {
  if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
  for (const PictureFile& p : kPictureFiles) {
    wxImage image = Read(folder + p.file);
    if (image.IsOk()) images_[p.resourceId] = image;
    if (!p.file2x) continue;
    // A 2x copy counts only beside its picture and at twice its size.
    wxImage image2x = Read(folder + p.file2x);
    if (image.IsOk() && image2x.IsOk() && image2x.GetSize() == image.GetSize() * 2) images2x_[p.resourceId] = image2x;
  }
  for (int i = 0; i < 9; ++i) {
    wxImage image = Read(folder + kToolbarPictures[i]);
    if (image.IsOk()) toolbar_[i] = image;
    wxImage image2x = Read(folder + kToolbarPictures2x[i]);
    if (image.IsOk() && image2x.IsOk() && image2x.GetSize() == image.GetSize() * 2) toolbar2x_[i] = image2x;
  }
  for (const PictureFile& p : kProgramIcons) {
    wxImage image = Read(folder + p.file);
    if (!image.IsOk()) continue;
    wxIcon icon;
    icon.CopyFromBitmap(wxBitmap(image));
    icons_.AddIcon(icon);
  }
}

const wxImage& PictureStore::Picture(int resourceId) const {
  auto it = images_.find(resourceId);
  return it != images_.end() ? it->second : none_;
}

const wxImage& PictureStore::Picture2x(int resourceId) const {
  auto it = images2x_.find(resourceId);
  return it != images2x_.end() ? it->second : none_;
}

wxBitmapBundle PictureStore::ToolbarPicture(int index) const {
  auto it = toolbar_.find(index);
  if (it != toolbar_.end()) {
    auto it2x = toolbar2x_.find(index);
    if (it2x == toolbar2x_.end()) return wxBitmapBundle(wxBitmap(it->second));
    return wxBitmapBundle::FromBitmaps(wxBitmap(it->second), wxBitmap(it2x->second));
  }
  // A missing file still gives the toolbar a button of the right size.
  wxImage blank(40, 36);
  blank.SetRGB(wxRect(0, 0, 40, 36), 220, 220, 220);
  return wxBitmap(blank);
}

wxIcon PictureStore::ProgramIcon(int size) const { return icons_.GetIcon(wxSize(size, size)); }

PictureStore& Pictures() {
  static PictureStore store;
  return store;
}

}  // namespace qlx
